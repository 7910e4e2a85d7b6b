// When the next tick is needed: the frame grid, and the earliest moment anything about the pet can change by
// itself.

#include "pet/frame_pacing.hpp"

#include "pet/pet_controller.hpp"

#include <algorithm>
#include <cmath>

namespace velquin
{

long long frames_until(double anchor, double deadline, int frame_ms)
{
    const double frame_seconds = std::max(1, frame_ms) / 1000.0;
    const double frames = (deadline - anchor) / frame_seconds;
    if (!(frames > 1.0)) {
        return 1; // due now or within a frame (NaN included)
    }
    // No sleep is longer than a day of frames; the status write comes every second anyway.
    return static_cast<long long>(std::ceil(std::min(frames, 86'400'000.0) - 1e-3));
}

double PetController::_next_change_at(double now_time) const
{
    // Every frame while something moves: a reply on its way (its wait motions), a drag, an edge peek, drifting,
    // a cross-fade between actions, a blink, or the pointer read for the gaze or the lively pointer watch.
    const ActivitySettings& activity = schedule_.activity();
    const bool drifting = activity.movement.drift_x_chance > 0.0 || activity.movement.drift_y_chance > 0.0;
    const bool pointer_read = renderer.follows_pointer() || schedule_.pointer_watch_possible();
    if (reply_.pending() || place_.dragging() || place_.edge_peek() || drifting || pointer_read
        || render::transition_running(visual) || blink_.active(now_time)) {
        return now_time;
    }
    double next = std::min({status_channel_.next_status_at(), schedule_.action_end(), blink_.next_at()});
    if (activity.mode == "lively" && activity.lively_until != 0.0) {
        next = std::min(next, activity.lively_until);
    }
    if (activity.idle_talk && !bubble_.visible()) {
        const double talk_at = schedule_.idle_talk_since() + static_cast<double>(schedule_.idle_talk_wait());
        next = std::min(next, std::max(schedule_.calm_until(), talk_at));
    }
    // The picture itself: a new action starts its cross-fade at the next frame; otherwise the next frame of the
    // action's sequence, if it has one.
    const std::string render_action = drawn_action();
    if (render_action != render::visual_action(visual)) {
        return now_time;
    }
    const double action_time = std::max(0.0, (now_time - origin_) - schedule_.action_started_elapsed());
    if (const std::optional<double> change = renderer.next_change(render_action, action_time)) {
        next = std::min(next, now_time + (*change - action_time));
    }
    return next;
}

} // namespace velquin
