#pragma once
// When the character blinks: a short closed-eye moment every 24-46 s while it stands calmly, now and then twice in
// a row; put off while it is dragged or speaks, and sooner again after a busier action. Owns its schedule; the
// frame loop asks whether a blink is running and how far into it.

#include "common/random.hpp"

#include <algorithm>

namespace velquin
{

class Blink
{
public:
    /// The first blink comes 8-16 s after `now`.
    Blink(double now, Random& random)
        : next_at_(now + random.uniform(8.0, 16.0))
    {
    }

    /// One tick: starts a blink when one is due. `calm_pose`: the current action shows the open eyes still (look,
    /// rest, glance, the pointer watch); `held_off`: the character is dragged or speaks.
    void update(double now, double elapsed, bool calm_pose, bool held_off, Random& random);

    bool active(double now) const { return now < until_; }
    /// Seconds of the frame loop's clock since the running blink began.
    double phase(double elapsed) const { return std::max(0.0, elapsed - started_elapsed_); }
    /// When the schedule next acts by itself (a blink starts, or is put off): the frame loop sleeps until then.
    double next_at() const { return next_at_; }
    /// No blink starts before `time` (tests that script every random value use it to keep blinks out).
    void postpone_until(double time) { next_at_ = time; }

private:
    double next_at_;
    double until_ = 0.0;
    double started_elapsed_ = 0.0;
};

} // namespace velquin
