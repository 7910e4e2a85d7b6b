#pragma once
// How the frame loop sleeps: ticks fall on a grid of whole frames, and while nothing can change the loop skips
// the frames in between instead of drawing the same picture again. The pacer owns that grid and the one frame
// timer; the controller tells it what the pet is doing (PaceFacts) and when something changed.

#include <functional>
#include <optional>

namespace velquin
{

class Clock;

/// Whole frames of `frame_ms` from `anchor` to the first frame moment at or after `deadline`, at least one. A loop
/// that sleeps this long sees every change at the same frame moment as one that ticks every frame. A hair of
/// tolerance lets rounding noise wake it a frame early, which is harmless (nothing is due yet), never late.
long long frames_until(double anchor, double deadline, int frame_ms);

/// What the pet is doing now, as far as the next moment it can change by itself is concerned.
struct PaceFacts {
    /// Something changes every frame: a reply's wait motions, a drag, an edge peek, drifting, the pointer read, a
    /// cross-fade or a blink.
    bool changes_every_frame = false;
    /// The next status write, the end of the current action and the next blink.
    double status_due = 0.0;
    double action_end = 0.0;
    double next_blink = 0.0;
    /// When lively mode runs out, if it does.
    std::optional<double> lively_until;
    /// When idle talk may speak, if it can.
    std::optional<double> idle_talk_at;
    /// The drawn action is not yet the one on screen: its cross-fade starts at the next frame.
    bool picture_switching = false;
    /// When the drawn action's picture changes next (its next sequence frame), if ever; asked only when no
    /// earlier rule decided.
    std::function<std::optional<double>()> picture_change;
};

/// The frame timer: arms the shell's one-shot timer for frame moments on the grid that starts at the last tick.
class FramePacer
{
public:
    /// `arm` starts (or restarts) the shell's frame timer in whole milliseconds. `frame_ms` is the refresh interval.
    FramePacer(const Clock& clock, int frame_ms, std::function<void(int)> arm);

    int frame_ms() const { return frame_ms_; }
    double frame_seconds() const { return frame_ms_ / 1000.0; }
    /// When the armed timer fires, if armed.
    std::optional<double> armed_for() const { return armed_for_; }

    /// The earliest moment at which the pet's picture or state can change by itself: `now` while something moves.
    static double next_change_at(double now, const PaceFacts& facts);

    /// The frame loop's first tick: one frame after `anchor` (a shell whose frame timer repeats by itself).
    void start(double anchor);
    /// A tick began: the armed timer fired.
    void fired() { armed_for_.reset(); }
    /// A tick planned from `anchor` ends: sleep until the first frame moment at or after `next_change`.
    void plan(double anchor, double next_change);
    /// Something from outside changed the state (input, the menu, a command file): tick as soon as the frame
    /// rate allows.
    void wake();
    /// A timer of the pet's own changed the state: the change shows at the next frame moment, as it would with a
    /// tick every frame.
    void replan();
    /// The pet quits: no timer is armed again.
    void stop() { stopped_ = true; }

private:
    /// Arms for `when` unless the timer already fires no later.
    void arm_by(double when);
    void arm_at(double when);

    const Clock& clock_;
    int frame_ms_;
    std::function<void(int)> arm_;
    /// The frame moment the last tick was planned from; every later tick falls on a whole frame after it.
    double anchor_;
    std::optional<double> armed_for_;
    bool stopped_ = false;
};

} // namespace velquin
