/*
 * Turns the reminder document into sorted rows of words, checks a typed time before it is sent,
 * and pairs reminder and focus commands with the texts the panel shows for them. The command
 * functions only build a value; nothing reaches the pet until that value is sent. The current time
 * comes in as `now`, so one list is worded from a single moment.
 */
#include "panel/reminder_rows.hpp"

#include "chat/reminder_store.hpp"
#include "common/json_io.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <cmath>

namespace velquin::panel
{

namespace
{

// 8 MiB; the reader is given this bound so that an oversized file ends up as a problem text
// instead of in memory.
constexpr std::size_t FILE_LIMIT = std::size_t{8} << 20;

std::string repeat_words(const ReminderWhen& when)
{
    static const char* const weekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    switch (when.repeat) {
    case ReminderRepeat::Daily:
        return "每天";
    case ReminderRepeat::Weekly:
        // The clamp keeps the index inside the seven entries whatever the file holds; 0 is Sunday,
        // and 5 gives "每周五".
        return std::string("每周") + weekdays[std::clamp(when.weekday, 0, 6)];
    case ReminderRepeat::Workdays:
        return "工作日";
    case ReminderRepeat::None:
        break;
    }
    return "一次";
}

} // namespace

ReminderList reminder_list(const std::string& path, double now)
{
    ReminderList list;
    std::vector<Reminder> reminders;
    try {
        int dropped = 0;
        // Unreadable entries are only counted, so the remaining reminders are still listed beside
        // the problem text.
        reminders = reminders_from_document(json_io::parse(read_regular_file(path, FILE_LIMIT)), &dropped);
        if (dropped > 0) {
            list.problem = "提醒文件里有 " + std::to_string(dropped) + " 条读不出来。";
        }
    } catch (const FileReadError& error) {
        // No file simply means no reminders yet: the list is empty and no problem is shown.
        if (error.problem() != FileReadProblem::Missing) {
            list.problem = std::string("提醒文件读不出来：") + error.what();
        }
        return list;
    } catch (const std::exception& error) {
        list.problem = std::string("提醒文件读不出来：") + error.what();
        return list;
    }
    // A stable sort keeps reminders due at the same moment in file order, so their rows do not
    // swap between reads.
    std::stable_sort(reminders.begin(), reminders.end(), [](const Reminder& a, const Reminder& b) {
        return a.when.due < b.when.due;
    });
    for (const Reminder& reminder : reminders) {
        // A copy, because the span is cleared for the wording only.
        ReminderWhen shown = reminder.when;
        if (shown.repeat == ReminderRepeat::None) {
            // A span is listed by its moment: "10分钟后" would be wrong a minute later.
            shown.span_seconds = 0.0;
        }
        list.rows.push_back({reminder.id,
            when_words(shown, now),
            reminder.text.empty() ? std::string("（到时间叫你）") : reminder.text,
            repeat_words(reminder.when)});
    }
    return list;
}

std::optional<std::string> reminder_time_problem(const std::string& when, double now)
{
    if (text::trim(when).empty()) {
        return std::string("先写上时间，比如“明天早上8点”“每天晚上11点”“十分钟后”。");
    }
    const TimeReading reading = read_time_text(when, now);
    if (reading.when) {
        return std::nullopt;
    }
    return reading.problem.empty() ? std::string("这个时间我没听懂。可以写：十分钟后、半小时后、下午3点、明天早上8点、"
                                                 "周五9点半、下周一10点、每天晚上11点、每周一9点、工作日早上8点。")
                                   : reading.problem;
}

RemoteCommand add_reminder_command(const std::string& when, const std::string& text)
{
    return {pet_commands::add_reminder(text::trim(when), text::trim(text)),
        "已让Velquin记下提醒：" + text::trim(when) + (text::trim(text).empty() ? "" : " " + text::trim(text)),
        "提醒没记下"};
}

RemoteCommand delete_reminder_command(const ReminderRow& row)
{
    return {pet_commands::delete_reminder(row.id), "已让Velquin取消提醒：" + row.when + " " + row.text, "提醒没取消"};
}

RemoteCommand start_focus_command(int minutes)
{
    return {pet_commands::start_focus(minutes),
        "已开始专注 " + std::to_string(minutes) + " 分钟，Velquin会安静陪你。",
        "专注没开始"};
}

RemoteCommand stop_focus_command()
{
    return {pet_commands::stop_focus(), "已结束专注。", "专注没结束"};
}

std::string focus_text(double focus_until, double now)
{
    // Written as a negation so that a NaN end time also counts as no focus period.
    if (!(focus_until > now)) {
        return {};
    }
    // Rounded up, so 61 s left reads as 2 minutes and the last second still as 1, never 0.
    const long long minutes = static_cast<long long>(std::ceil((focus_until - now) / 60.0));
    return "专注中，还剩 " + std::to_string(minutes) + " 分钟";
}

} // namespace velquin::panel
