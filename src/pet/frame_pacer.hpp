#pragma once
// How the frame loop sleeps: ticks fall on a grid of whole frames, and while nothing can change the loop skips
// the frames in between instead of drawing the same picture again. The pacer owns that grid and the one frame
// timer; the controller tells it what the pet is doing (PaceFacts) and when something changed.

#include "pet/pace_facts.hpp"

#include <functional>
#include <optional>

namespace velquin
{

class Clock;

/// Whole frames of `frame_ms` from `anchor` to the first frame moment at or after `deadline`, at least one. A loop
/// that sleeps this long sees every change at the same frame moment as one that ticks every frame. A hair of
/// tolerance lets rounding noise wake it a frame early, which is harmless (nothing is due yet), never late.
long long frames_until(double anchor, double deadline, int frame_ms);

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
