/*
 * Decides which action runs, until when, and what may interrupt it. Two clocks run through it:
 * `now` for ends and deadlines, `elapsed` only for the moment an action started. `start_sequence`
 * fills the queue and `take_step` hands out one step at a time, but the caller has to hold that
 * step's action itself; `pick_next` supplies an idle action instead. The mode operations all go
 * through `apply_mode`, and the calm window set by `settle` holds back idle picks, pointer
 * watching and idle talk alike.
 */
#include "pet/action_schedule.hpp"

#include "common/numbers.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <cmath>

namespace velquin
{

// A mode other than quiet or lively gets the normal floors. Normal with 100 and 200 gives 420 and
// 900; normal with 2000 and 900 gives 2000 and 2060, as the maximum follows the minimum up.
std::pair<int, int> _auto_chat_bounds(const std::string& mode, long long minimum, long long maximum)
{
    long long floor_min = 420;
    long long floor_max = 900;
    if (mode == "quiet") {
        floor_min = 900;
        floor_max = 1800;
    } else if (mode == "lively") {
        floor_min = 180;
        floor_max = 420;
    }
    const long long low = std::max(minimum, floor_min);
    const long long high = std::max({maximum, floor_max, low + 60});
    // A day is a generous ceiling for an idle wait; it keeps absurd settings inside int range.
    constexpr long long ceiling = 86'400LL * 365;
    return {static_cast<int>(std::min(low, ceiling)), static_cast<int>(std::min(high, ceiling + 60))};
}

// The idle-talk wait is still 0 here, so it holds nothing back until `restart_idle_talk` gives it
// a length.
ActionSchedule::ActionSchedule(ActivitySettings settings, double now)
    : action_end_(now + 2.0)
    , activity_(std::move(settings))
    , idle_talk_since_(now)
{
}

void ActionSchedule::set_action(const std::string& name, double elapsed)
{
    if (name != action_) {
        // Action time counts from the moment the action is set, whenever the last frame was drawn.
        action_started_elapsed_ = elapsed;
    }
    action_ = name;
}

// Replaces the end time even when that cuts the running action short.
void ActionSchedule::hold(const std::string& name, double seconds, double now, double elapsed)
{
    set_action(name, elapsed);
    action_end_ = now + std::max(0.5, seconds);
}

void ActionSchedule::start_sequence(std::vector<Step> steps, std::string label)
{
    queue_ = std::move(steps);
    sequence_label_ = std::move(label);
    sequence_caption_.clear();
}

// Taking the last step empties the queue but leaves the label; only the next call, finding
// nothing, clears it. `manual_play_running` relies on this to recognise the last step.
std::optional<Step> ActionSchedule::take_step()
{
    if (queue_.empty()) {
        sequence_label_.clear();
        sequence_caption_.clear();
        return std::nullopt;
    }
    Step step = queue_.front();
    queue_.erase(queue_.begin());
    sequence_caption_ = text::trim(step.caption.value_or(""));
    return step;
}

bool ActionSchedule::manual_play_running(double now) const
{
    if (!queue_.empty()) {
        return true;
    }
    // The last step of a sequence keeps its label until the next advance; a direct play is known by its end time.
    const bool commanded = !sequence_label_.empty() || (direct_play_end_ && *direct_play_end_ == action_end_);
    // The exact comparison of doubles is sound because `mark_direct_play` copied the very value. A
    // later hold that moves the end breaks the match, so the new action does not count as a direct
    // play.
    return commanded && now < action_end_;
}

// With the window open until 20, a call at 10 for 3 seconds leaves it at 20.
void ActionSchedule::settle(double now, double seconds)
{
    calm_until_ = std::max(calm_until_, now + std::max(1.0, seconds));
}

// Outside the calm window, ten rejected picks in a row leave `rest` for the 22-38 s drawn up
// front. That draw happens even when a pick succeeds, so moving it changes the order in which
// random values are used. The calm branch leaves `last_idle_action_` alone, so the rule against
// repeats still refers to the last real pick.
void ActionSchedule::pick_next(Random& random, double now, double elapsed, bool speaking)
{
    if (now < calm_until_) {
        // Right after an interaction the character only stands: attentive while it speaks, resting otherwise.
        set_action(speaking ? "look" : "rest", elapsed);
        action_end_ = now + random.uniform(8.0, 14.0);
        return;
    }
    std::string chosen = "rest";
    double base_seconds = random.uniform(22.0, 38.0);
    for (int attempt = 0; attempt < 10; ++attempt) {
        IdlePick pick = _idle_action_for_mode(random, activity_.mode, activity_.motion_detail);
        if (!activity_.big_actions && is_major_idle_action(pick.action)) {
            continue;
        }
        if (pick.action == last_idle_action_ && pick.action != "look" && pick.action != "rest") {
            continue;
        }
        chosen = std::move(pick.action);
        base_seconds = pick.seconds;
        break;
    }
    set_action(chosen, elapsed);
    last_idle_action_ = chosen;
    action_end_ = now + std::max(1.5, base_seconds * _motion_duration_scale(activity_.motion_detail));
}

// Leaves `lively_until` and `idle_talk` to the callers. The movement profile depends on the mode
// as well as on the motion detail, so it is worked out again on each change.
void ActionSchedule::apply_mode(const std::string& mode, bool big_actions)
{
    activity_.mode = mode;
    activity_.big_actions = big_actions;
    if (mode == "normal" || mode == "lively") {
        const auto [low, high] =
            mode == "lively" ? _auto_chat_bounds(mode, 180, 420) : _auto_chat_bounds(mode, 420, 900);
        activity_.talk_min = low;
        activity_.talk_max = high;
    }
    activity_.movement = _movement_profile(mode, activity_.motion_detail);
}

void ActionSchedule::quiet()
{
    queue_.clear();
    activity_.lively_until = 0.0;
    activity_.idle_talk = false;
    apply_mode("quiet", false);
}

void ActionSchedule::normal()
{
    queue_.clear();
    activity_.lively_until = 0.0;
    activity_.idle_talk = true;
    apply_mode("normal", false);
}

// 1 second becomes 2, and 900 become 600. The first pointer watch is set to come soon, replacing
// any longer wait left from before.
void ActionSchedule::lively(double now, double seconds)
{
    // A duration that is not a number (NaN from a hand-written command) would never end; use the default.
    const double length = std::isnan(seconds) ? TEMP_LIVELY_SECONDS : clamp(seconds, 2.0, 600.0);
    queue_.clear();
    activity_.lively_until = now + length;
    activity_.idle_talk = true;
    apply_mode("lively", true);
    next_pointer_watch_ = now + 2.0 * _motion_cooldown_scale(activity_.motion_detail);
}

// Unlike `normal`, this leaves idle talk as it was, so a character told to be silent stays silent.
void ActionSchedule::stand_still()
{
    queue_.clear();
    activity_.lively_until = 0.0;
    apply_mode("normal", false);
}

// The queue is kept so that a sequence still under way when the time runs out can finish.
void ActionSchedule::restore_after_lively()
{
    activity_.lively_until = 0.0;
    apply_mode("normal", false);
}

bool ActionSchedule::lively_over(double now) const
{
    // A lively mode from the configuration has no end time and stays.
    return activity_.mode == "lively" && activity_.lively_until != 0.0 && now >= activity_.lively_until;
}

bool ActionSchedule::idle_breathe_allowed() const
{
    return activity_.idle_breathe && activity_.mode != "quiet" && action_ == "rest" && queue_.empty();
}

// A lively mode with stable motion qualifies only with big actions on, which `lively` always sets.
bool ActionSchedule::pointer_watch_possible() const
{
    return activity_.mode == "lively" && (activity_.motion_detail != "stable" || activity_.big_actions);
}

bool ActionSchedule::pointer_watch_ready(double now) const
{
    return now >= calm_until_ && now >= next_pointer_watch_;
}

// Checks the pose alone; the mode and the waiting time are for `pointer_watch_possible` and
// `pointer_watch_ready`. A watch already running is not among the accepted poses, so it is not
// restarted. The end is only ever pushed out: at 10, an end of 11 becomes 11.6 and one of 15
// stays.
bool ActionSchedule::watch_pointer(Random& random, double now, double elapsed)
{
    if (action_ != "look" && action_ != "rest" && action_ != "glance") {
        return false;
    }
    set_action("mouse_watch", elapsed);
    action_end_ = std::max(action_end_, now + 1.6);
    next_pointer_watch_ = now + random.uniform(16.0, 28.0) * _motion_cooldown_scale(activity_.motion_detail);
    return true;
}

// A refused click does not move the time, so steady clicking still gets answers: after one at 10,
// a click at 11 is refused and one at 12 answered.
bool ActionSchedule::take_click_answer(double now)
{
    if (now - last_click_answer_ < 2.0) {
        return false;
    }
    last_click_answer_ = now;
    return true;
}

bool ActionSchedule::take_head_pat(double now)
{
    // Repeated pats in quick succession get a glance, not the whole routine again.
    if (now - last_head_pat_ < 3.0) {
        return false;
    }
    last_head_pat_ = now;
    return true;
}

void ActionSchedule::restart_idle_talk(double now, long long wait)
{
    idle_talk_since_ = now;
    idle_talk_wait_ = wait;
}

// The wait keeps running during speech and the calm window, so an overdue turn comes as soon as
// both are over. The length stays the same for the next round unless `restart_idle_talk` changes
// it.
bool ActionSchedule::take_idle_talk_turn(double now, bool speaking)
{
    if (!activity_.idle_talk || now < calm_until_ || speaking) {
        return false;
    }
    if (now - idle_talk_since_ < static_cast<double>(idle_talk_wait_)) {
        return false;
    }
    idle_talk_since_ = now;
    return true;
}

} // namespace velquin
