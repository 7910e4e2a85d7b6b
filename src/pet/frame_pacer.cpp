/*
 * Turns the moment of the next possible change into one armed timer, counted in whole frames from
 * the anchor. A tick clears the old timer with fired(), and plan then moves the anchor and arms
 * for the deadline from next_change_at. Between ticks, wake and replan can only bring that timer
 * forward.
 */
#include "pet/frame_pacer.hpp"

#include "common/clock.hpp"

#include <algorithm>
#include <cmath>

namespace velquin
{

long long frames_until(double anchor, double deadline, int frame_ms)
{
    const double frame_seconds = std::max(1, frame_ms) / 1000.0;
    // With 16 ms frames, a deadline 40 ms away is 2.5 frames, so the result is 3.
    const double frames = (deadline - anchor) / frame_seconds;
    if (!(frames > 1.0)) {
        return 1; // due now or within a frame (NaN included)
    }
    // No sleep is longer than a day of frames; the status write comes every second anyway.
    return static_cast<long long>(std::ceil(std::min(frames, 86'400'000.0) - 1e-3));
}

FramePacer::FramePacer(const Clock& clock, int frame_ms, std::function<void(int)> arm)
    : clock_(clock)
    , frame_ms_(frame_ms)
    , arm_(std::move(arm))
    , anchor_(clock.now())
{
}

double FramePacer::next_change_at(double now, const PaceFacts& facts)
{
    if (facts.changes_every_frame) {
        return now;
    }
    double next = std::min({facts.status_due, facts.action_end, facts.next_blink});
    if (facts.lively_until) {
        next = std::min(next, *facts.lively_until);
    }
    if (facts.idle_talk_at) {
        next = std::min(next, *facts.idle_talk_at);
    }
    if (facts.picture_switching) {
        return now;
    }
    if (facts.picture_change) {
        if (const std::optional<double> change = facts.picture_change()) {
            next = std::min(next, *change);
        }
    }
    return next;
}

void FramePacer::start(double anchor)
{
    anchor_ = anchor;
    arm_at(anchor_ + frame_seconds());
}

void FramePacer::plan(double anchor, double next_change)
{
    if (stopped_) {
        return;
    }
    anchor_ = anchor;
    arm_at(anchor_ + frames_until(anchor_, next_change, frame_ms_) * frame_seconds());
}

// With the anchor at 10.0 s and 20 ms frames, a wake at 10.005 arms for 10.020; one at 10.5 arms
// for 10.5 itself, off the grid.
void FramePacer::wake()
{
    // Never faster than the frame rate: while something moves the next frame is near anyway.
    arm_by(std::max(clock_.now(), anchor_ + frame_seconds()));
}

void FramePacer::replan()
{
    arm_by(anchor_ + frames_until(anchor_, clock_.now(), frame_ms_) * frame_seconds());
}

void FramePacer::arm_by(double when)
{
    // A past moment left in armed_for_ would turn away every later request here, so fired() must
    // clear it first.
    if (stopped_ || (armed_for_ && *armed_for_ <= when)) {
        return;
    }
    arm_at(when);
}

void FramePacer::arm_at(double when)
{
    armed_for_ = when;
    arm_(static_cast<int>(std::max(0.0, std::round((when - clock_.now()) * 1000.0))));
}

} // namespace velquin
