#pragma once
// What the character does and what it does next: the current action and its end, the queue of steps, the calm
// window after interactions, idle picks, the activity mode with what follows from it, and the idle-talk wait.
// Toolkit-free and clock-free: every rule takes the times it needs, so the controller conducts and this decides.

#include "common/motion_types.hpp"
#include "common/random.hpp"
#include "pet/motions.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin
{

/// Idle-talk interval raised to the activity mode's floors; the maximum stays at least 60 s above the minimum.
std::pair<int, int> _auto_chat_bounds(const std::string& mode, long long minimum, long long maximum);

/// The activity mode and what follows from it. The mode operations of `ActionSchedule` keep these consistent;
/// a schedule may be built from any combination (tests start from odd ones on purpose).
struct ActivitySettings {
    std::string mode = "normal"; ///< quiet, normal or lively
    std::string motion_detail = "stable"; ///< stable, natural or expressive
    bool big_actions = false;
    bool idle_breathe = true;
    bool idle_talk = true;
    /// When a temporary lively mode ends; 0 when none runs (a lively mode from the configuration never ends).
    double lively_until = 0.0;
    int talk_min = 420; ///< idle-talk wait bounds in seconds
    int talk_max = 900;
    MovementProfile movement;
};

class ActionSchedule
{
public:
    /// Starts at `now` holding `look` for two seconds, the idle-talk wait starting too (its length comes later).
    ActionSchedule(ActivitySettings settings, double now);

    // ---- the current action ---------------------------------------------------------------------------------
    const std::string& action() const { return action_; }
    double action_end() const { return action_end_; }
    /// When the action was set, as time since the frame loop's start (the picture's action time counts from it).
    double action_started_elapsed() const { return action_started_elapsed_; }
    /// Sets the action; its time restarts only when the name changes.
    void set_action(const std::string& name, double elapsed);
    void set_action_end(double when) { action_end_ = when; }
    /// The action for at least half a second.
    void hold(const std::string& name, double seconds, double now, double elapsed);

    // ---- steps ----------------------------------------------------------------------------------------------
    const std::vector<Step>& queue() const { return queue_; }
    /// The label of the running sequence (kept through its last step) and the caption of the current step.
    const std::string& sequence_label() const { return sequence_label_; }
    const std::string& sequence_caption() const { return sequence_caption_; }
    /// Replaces whatever was queued; the caption waits for the first step.
    void start_sequence(std::vector<Step> steps, std::string label);
    void clear_queue() { queue_.clear(); }
    /// A label with no caption (the wait motion while a reply is pending).
    void set_sequence_label(std::string label)
    {
        sequence_label_ = std::move(label);
        sequence_caption_.clear();
    }
    /// The next step, its trimmed caption now current; at the end of the queue the label and caption go.
    std::optional<Step> take_step();
    /// The action just held was played directly: it runs while its end is unchanged.
    void mark_direct_play() { direct_play_end_ = action_end_; }
    /// A sequence step or a directly played action is still running (the after-bubble rest must not cut it).
    bool manual_play_running(double now) const;

    // ---- idle picks and the calm window -------------------------------------------------------------------
    const std::string& last_idle_action() const { return last_idle_action_; }
    double calm_until() const { return calm_until_; }
    /// The calm window lasts at least until `now + seconds` (never less than a second); it never shrinks.
    void settle(double now, double seconds);
    /// The next action once the current one ends: inside the calm window a long `look` while `speaking`, else
    /// `rest`; otherwise an idle pick for the mode, never a big action unless allowed and never a repeat of the
    /// last pick but `look` and `rest`.
    void pick_next(Random& random, double now, double elapsed, bool speaking);

    // ---- activity modes -------------------------------------------------------------------------------------
    const ActivitySettings& activity() const { return activity_; }
    /// Quiet, normal, lively for `seconds` and standing still clear the queue; the restore after a lively mode
    /// does not.
    void quiet();
    void normal();
    /// `seconds` is kept within 2..600 (not a number: the default length).
    void lively(double now, double seconds);
    void stand_still();
    void restore_after_lively();
    /// Settings saved while the pet runs take over; what plays now and the queue stay (a temporary lively mode
    /// ends, as the saved mode replaces it).
    void adopt_settings(ActivitySettings settings) { activity_ = std::move(settings); }
    /// A temporary lively mode ran out.
    bool lively_over(double now) const;
    /// Idle talk off for the rest of the run (until a mode turns it on again).
    void stop_idle_talk() { activity_.idle_talk = false; }
    /// Breathing may replace `rest` (the controller adds what else must be calm).
    bool idle_breathe_allowed() const;

    // ---- pointer watch, clicks and head pats ----------------------------------------------------------------
    /// The lively mode may turn to watch the pointer.
    bool pointer_watch_possible() const;
    double next_pointer_watch() const { return next_pointer_watch_; }
    bool pointer_watch_ready(double now) const;
    /// Turns from a calm pose to watch the pointer for at least 1.6 s; the next watch waits 16-28 s (scaled).
    /// False when the pose is busy.
    bool watch_pointer(Random& random, double now, double elapsed);
    /// A click or a head pat gets its full answer only this long after the last one; true (and counted) when due.
    bool take_click_answer(double now);
    bool take_head_pat(double now);

    // ---- idle talk --------------------------------------------------------------------------------------------
    double idle_talk_since() const { return idle_talk_since_; }
    long long idle_talk_wait() const { return idle_talk_wait_; }
    /// The wait restarts at `now` with `wait` seconds.
    void restart_idle_talk(double now, long long wait);
    /// Idle talk is on, the calm window over, no bubble shows and the wait ran out: the wait restarts at `now`.
    bool take_idle_talk_turn(double now, bool speaking);

private:
    /// The modes use fixed idle-talk pairs, not the configured ones; quiet keeps whatever bounds it had.
    void apply_mode(const std::string& mode, bool big_actions);

    std::string action_ = "look";
    double action_end_;
    double action_started_elapsed_ = 0.0;
    std::vector<Step> queue_;
    std::string sequence_label_;
    std::string sequence_caption_;
    /// The end time a direct play gave its held action.
    std::optional<double> direct_play_end_;
    std::string last_idle_action_ = "look";
    double calm_until_ = 0.0;
    ActivitySettings activity_;
    double next_pointer_watch_ = 0.0;
    double last_click_answer_ = 0.0;
    double last_head_pat_ = 0.0;
    double idle_talk_since_ = 0.0;
    long long idle_talk_wait_ = 0;
};

} // namespace velquin
