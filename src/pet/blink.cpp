/*
 * Moves the blink schedule on by one tick: nothing happens while a blink runs or before the next
 * is due, and each due moment either starts a blink or draws a new time.
 */
#include "pet/blink.hpp"

namespace velquin
{

void Blink::update(double now, double elapsed, bool calm_pose, bool held_off, Random& random)
{
    if (now < until_ || now < next_at_) {
        return;
    }
    if (held_off) {
        next_at_ = now + random.uniform(12.0, 22.0);
        return;
    }
    if (calm_pose) {
        started_elapsed_ = elapsed;
        until_ = now + random.uniform(0.22, 0.30);
        if (random.unit() < 0.06) {
            // Even the shortest gap, 0.45 s from the start, outlasts the longest blink of 0.30 s,
            // so the eyes open in between.
            next_at_ = now + random.uniform(0.45, 0.85); // a double blink
        } else {
            next_at_ = now + random.uniform(24.0, 46.0);
        }
        return;
    }
    next_at_ = now + random.uniform(18.0, 32.0);
}

} // namespace velquin
