// The controller's side of the reminders and the focus timer: messages and commands about them, the one timer for
// the next due moment, and what the pet does when a reminder comes due (back on screen, an attention motion, a
// bubble that stays longer than usual).

#include "chat/reminder_request.hpp"
#include "common/console.hpp"
#include "common/text.hpp"
#include "pet/pet_controller.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velquin
{

namespace
{

/// A reminder's bubble outstays an ordinary one, so a user who was away from the desk for a moment still sees it.
constexpr double DUE_BUBBLE_MS = 20000;
/// The longest single wait of the reminder timer; a longer one is armed again when it ends.
constexpr double LONGEST_WAIT = 3600.0;
/// How often wall-clock reminders look at the time zone again.
constexpr double TIME_ZONE_CHECK = 60.0;

std::string reminder_list_text(const std::vector<Reminder>& reminders, double now)
{
    if (reminders.empty()) {
        return "现在没有提醒。";
    }
    std::vector<std::string> lines;
    for (const Reminder& reminder : reminders) {
        lines.push_back(reminder_line(reminder, now));
    }
    return "你的提醒：\n" + text::join(lines, "\n");
}

std::string texts_of(const std::vector<Reminder>& reminders)
{
    std::vector<std::string> texts;
    for (const Reminder& reminder : reminders) {
        texts.push_back(reminder.text.empty() ? when_words(reminder.when, reminder.when.due) : reminder.text);
    }
    return text::join(texts, "、");
}

} // namespace

void PetController::_start_reminders()
{
    time_zone_seen_at_ = now();
    reminders_started_at_ = now();
    reminders_.start(now());
    // Reminders missed while the pet was not running wait for the greeting's moment (`_startup_hello`).
}

void PetController::_check_reminders(double now_time)
{
    if (now_time - time_zone_seen_at_ >= TIME_ZONE_CHECK || now_time < time_zone_seen_at_) {
        time_zone_seen_at_ = now_time;
        if (reminders_.follow_time_zone(now_time)) {
            _arm_reminder_timer();
        }
    }
    if (reminders_.focus_until() && now_time >= *reminders_.focus_until()) {
        _end_focus();
    }
    // Until the greeting's moment the missed ones wait; while the pet steps aside they stay in the file.
    if (!missed_reminders_told_ || step_aside_.hidden()) {
        return;
    }
    const std::optional<double> next = reminders_.next_due();
    if (!next || *next > now_time) {
        return;
    }
    _show_due_reminders(reminders_.take_due(now_time));
    _arm_reminder_timer();
}

bool PetController::_show_missed_reminders()
{
    missed_reminders_told_ = true;
    // While the pet steps aside they stay in the file and are told when it comes back.
    const std::optional<double> first = reminders_.next_due();
    missed_waiting_ = first && *first <= reminders_started_at_;
    bool told = false;
    if (!step_aside_.hidden()) {
        // Those that were due when the pet started; any set since then that came due are ordinary ones.
        const std::vector<Reminder> missed = reminders_.take_due(reminders_started_at_);
        told = !missed.empty();
        _show_due_reminders(missed);
        missed_waiting_ = false;
        _check_reminders(now());
    }
    _arm_reminder_timer();
    return told;
}

void PetController::_show_due_reminders(const std::vector<Reminder>& due)
{
    const bool missed = std::exchange(missed_waiting_, false);
    if (due.empty()) {
        return;
    }
    std::string text;
    if (missed) {
        std::vector<std::string> lines;
        for (const Reminder& reminder : due) {
            // When it was due, not when it comes next.
            ReminderWhen at = reminder.when;
            at.repeat = ReminderRepeat::None;
            at.span_seconds = 0.0;
            at.due = reminder.when.due;
            lines.push_back(when_words(at, now()) + (reminder.text.empty() ? "" : " " + reminder.text));
        }
        text = "你不在的时候：" + text::join(lines, "；") + "。";
    } else {
        text = due.size() == 1 ? reminder_due_text(due.front().text) : "到时间啦：" + texts_of(due) + "。";
    }
    // Back where the user can see it: out of an edge peek, onto a monitor.
    motion_.end_edge_peek();
    motion_.rescue();
    bubble_.follow();
    schedule_.clear_queue();
    _show_chat(text, DUE_BUBBLE_MS);
    _hold_action("wave", 2.4);
    reminders_.shown(due.back());
}

void PetController::_arm_reminder_timer()
{
    if (reminder_timer_ != 0) {
        shell_.cancel_timer(reminder_timer_);
        reminder_timer_ = 0;
    }
    std::optional<double> next = reminders_.focus_until();
    // A due reminder waits for the pet to come back from stepping aside, which looks again itself.
    if (const std::optional<double> due = reminders_.next_due();
        due && missed_reminders_told_ && !step_aside_.hidden()) {
        next = next ? std::min(*next, *due) : *due;
    }
    if (!next) {
        return;
    }
    const double wait = std::clamp(*next - now(), 0.0, LONGEST_WAIT);
    reminder_timer_ = start_timer(static_cast<int>(std::ceil(wait * 1000.0)), [this] {
        reminder_timer_ = 0;
        _check_reminders(now());
        _arm_reminder_timer();
    });
}

std::optional<std::string> PetController::_answer_reminder_request(const std::string& message)
{
    const double now_time = now();
    const ReminderRequest request = recognise_reminder_request(message, now_time);
    std::string answer;
    double shown_ms = 4500;
    switch (request.intent) {
    case ReminderIntent::None:
        return std::nullopt;
    case ReminderIntent::Acknowledge:
        if (!reminders_.showing()) {
            return std::nullopt; // an ordinary "知道了"
        }
        reminders_.acknowledge();
        answer = "好。";
        shown_ms = 1800;
        break;
    case ReminderIntent::Add:
        try {
            reminders_.add(request.when, request.text, now_time);
            answer = reminder_confirmation(request.when, request.text, now_time);
        } catch (const std::exception& error) {
            answer = std::string("这个提醒没记下：") + error.what();
        }
        break;
    case ReminderIntent::Refused:
        answer = request.refusal;
        shown_ms = 9000;
        break;
    case ReminderIntent::Cancel:
        try {
            const std::vector<Reminder> removed = reminders_.remove_matching(request.all ? "" : request.text);
            if (removed.empty()) {
                answer = request.all ? "现在没有提醒。" : "没有找到“" + request.text + "”的提醒。";
            } else {
                answer = "好，取消了" + std::to_string(removed.size()) + "个提醒：" + texts_of(removed) + "。";
            }
        } catch (const std::exception& error) {
            answer = std::string("没取消成：") + error.what();
        }
        break;
    case ReminderIntent::CancelLatest: {
        const std::vector<Reminder>& kept = reminders_.reminders();
        std::optional<Reminder> target;
        if (const auto& shown = reminders_.showing()) {
            // The one just shown: a repeat stops repeating, a one-shot one is already done.
            const auto found =
                std::find_if(kept.begin(), kept.end(), [&](const Reminder& r) { return r.id == shown->id; });
            if (found == kept.end()) {
                reminders_.acknowledge();
                answer = "好，不提醒了。";
                break;
            }
            target = *found;
        } else if (kept.size() == 1) {
            target = kept.front();
        }
        if (!target) {
            answer = kept.empty() ? "现在没有提醒。" : "要取消哪一个？比如说“取消喝水的提醒”。";
            break;
        }
        try {
            reminders_.remove(target->id);
            reminders_.acknowledge();
            answer = "好，取消了提醒：" + reminder_line(*target, now_time) + "。";
        } catch (const std::exception& error) {
            answer = std::string("没取消成：") + error.what();
        }
        break;
    }
    case ReminderIntent::List:
        answer = reminder_list_text(reminders_.reminders(), now_time);
        shown_ms = 9000;
        break;
    case ReminderIntent::Snooze:
        try {
            answer = reminders_.snooze(now_time) ? "好，10分钟后再提醒你。" : "现在没有要稍后再提醒的事。";
        } catch (const std::exception& error) {
            answer = std::string("这个提醒没记下：") + error.what();
        }
        break;
    case ReminderIntent::FocusStart:
        _start_focus(request.focus_minutes);
        _arm_reminder_timer();
        return "好，专注" + std::to_string(request.focus_minutes) + "分钟，我安静陪你。";
    case ReminderIntent::FocusStop:
        if (!reminders_.focus_until()) {
            answer = "现在没有在专注。";
            break;
        }
        _stop_focus();
        return "好，专注结束。";
    }
    _arm_reminder_timer();
    _show_chat(answer, shown_ms);
    _hold_action("look", 2.4);
    return answer;
}

void PetController::_add_reminder(const std::string& when_text, const std::string& text)
{
    const double now_time = now();
    const TimeReading reading = read_time_text(when_text, now_time);
    std::string answer;
    if (!reading.when) {
        answer = reading.problem.empty() ? std::string(REMINDER_TIME_FORMS) : reading.problem;
    } else {
        try {
            const std::string what = text::trim(text);
            reminders_.add(*reading.when, what, now_time);
            answer = reminder_confirmation(*reading.when, what, now_time);
        } catch (const std::exception& error) {
            answer = std::string("这个提醒没记下：") + error.what();
        }
    }
    _arm_reminder_timer();
    _show_chat(answer, 4500);
}

void PetController::_delete_reminder(const std::string& id)
{
    try {
        const std::vector<Reminder>& kept = reminders_.reminders();
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const Reminder& r) { return r.id == id; });
        if (found == kept.end()) {
            return; // already gone (fired, or deleted twice)
        }
        const Reminder removed = *found;
        reminders_.remove(id);
        _show_chat("好，取消了提醒：" + reminder_line(removed, now()) + "。", 3000);
    } catch (const std::exception& error) {
        _show_chat(std::string("没取消成：") + error.what(), 4500);
    }
    _arm_reminder_timer();
}

void PetController::_list_reminders()
{
    _show_chat(reminder_list_text(reminders_.reminders(), now()), 9000);
}

void PetController::_start_focus(double minutes)
{
    if (!(minutes >= 1.0)) {
        minutes = DEFAULT_FOCUS_MINUTES;
    }
    minutes = std::min<double>(std::round(minutes), LONGEST_FOCUS_MINUTES);
    if (!reminders_.focus_until()) {
        mode_before_focus_ = schedule_.activity().mode;
        idle_talk_before_focus_ = schedule_.activity().idle_talk;
    }
    reminders_.start_focus(minutes, now());
    // Quiet for its length: no idle talk, no big actions; a reminder still comes.
    schedule_.quiet();
    _show_chat("好，专注" + std::to_string(static_cast<int>(minutes)) + "分钟，我安静陪你。", 3000);
    _hold_action("look", 2.0);
    _arm_reminder_timer();
}

void PetController::_stop_focus()
{
    if (!reminders_.focus_until()) {
        return;
    }
    _leave_focus();
    _show_chat("好，专注结束。", 2600);
}

void PetController::_end_focus()
{
    _leave_focus();
    motion_.end_edge_peek();
    _show_chat("休息5分钟吧。", DUE_BUBBLE_MS / 2);
    _hold_action("wave", 2.4);
}

void PetController::_leave_focus()
{
    reminders_.stop_focus();
    // The mode from before, unless the user chose one meanwhile.
    if (mode_before_focus_ != "quiet" && schedule_.activity().mode == "quiet") {
        schedule_.normal();
        if (!idle_talk_before_focus_) {
            schedule_.stop_idle_talk();
        }
    }
    _arm_reminder_timer();
}

void PetController::_snooze_reminder()
{
    try {
        if (reminders_.snooze(now())) {
            _show_chat("好，10分钟后再提醒你。", 2600);
        }
    } catch (const std::exception& error) {
        _show_chat(std::string("这个提醒没记下：") + error.what(), 4500);
    }
    _arm_reminder_timer();
}

void PetController::_acknowledge_reminder()
{
    reminders_.acknowledge();
    _hide_chat();
}

} // namespace velquin
