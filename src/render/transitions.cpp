/*
 * Decides how one action's picture gives way to the next and produces the frame to show while that
 * happens. Action names alone select the duration and the blending method, through fixed name
 * lists and an ordered set of checks. The render step keeps its progress in the caller's
 * VisualTransitionState: a changed action name starts a transition, later calls advance it by the
 * clock, and its end clears the previous action and frame. It reads the last shown frame from that
 * state without storing the new one, so the caller has to record each result before the next call.
 */
#include "render/transitions.hpp"

#include "common/numbers.hpp"
#include "render/image_transition.hpp"

#include <algorithm>
#include <array>

namespace velquin::render
{

namespace
{

bool either_is(std::string_view a, std::string_view b, std::string_view name)
{
    return a == name || b == name;
}

} // namespace

bool is_large_pose_action(std::string_view action)
{
    static constexpr std::array<std::string_view, 8> large = {
        "wave", "sleep", "listen", "typing", "stretch", "edge_peek", "wake_soft", "mouse_watch"};
    return std::find(large.begin(), large.end(), action) != large.end();
}

bool is_foundation_pose_action(std::string_view action)
{
    static constexpr std::array<std::string_view, 7> foundation = {
        "nod", "look", "rest", "shake", "glance", "breathe", "curious"};
    return std::find(foundation.begin(), foundation.end(), action) != foundation.end();
}

// The order of the checks settles mixed pairs: "blink" to "drag" gives 0, and "wave" to "blink"
// gets the blink time although "wave" is a large pose. An empty previous name counts as neither
// large nor foundation.
double _visual_transition_seconds(
    std::optional<std::string_view> previous_name, std::optional<std::string_view> next_name)
{
    const std::string_view previous = previous_name.value_or("");
    const std::string_view next = next_name.value_or("");
    if (next.empty() || previous == next) {
        return 0.0;
    }
    if (either_is(previous, next, "drag")) {
        return 0.0;
    }
    if (either_is(previous, next, "blink")) {
        return BLINK_VISUAL_TRANSITION_SECONDS;
    }
    if (is_large_pose_action(previous) || is_large_pose_action(next)) {
        return LARGE_POSE_VISUAL_TRANSITION_SECONDS;
    }
    if (is_foundation_pose_action(previous) && is_foundation_pose_action(next)) {
        return FOUNDATION_POSE_VISUAL_TRANSITION_SECONDS;
    }
    return DEFAULT_VISUAL_TRANSITION_SECONDS;
}

bool _use_masked_visual_transition(
    std::optional<std::string_view> previous_name, std::optional<std::string_view> next_name)
{
    const std::string_view previous = previous_name.value_or("");
    const std::string_view next = next_name.value_or("");
    return !either_is(previous, next, "blink") && !either_is(previous, next, "drag");
}

// Only a pair with foundation poses on both sides is blended instead of switched: "nod" to "look"
// gives false, "nod" to "wave" gives true.
bool _use_pose_switch_transition(
    std::optional<std::string_view> previous_name, std::optional<std::string_view> next_name)
{
    const std::string_view previous = previous_name.value_or("");
    const std::string_view next = next_name.value_or("");
    if (either_is(previous, next, "blink") || either_is(previous, next, "drag")) {
        return false;
    }
    return !(is_foundation_pose_action(previous) && is_foundation_pose_action(next));
}

RendererFrame _render_with_transition(VisualTransitionState& state,
    const RenderCall& render,
    const std::string& render_action,
    double delta,
    std::optional<double> elapsed_override,
    double action_elapsed,
    double now)
{
    if (render_action != state._visual_action) {
        // Start from whatever is on screen, possibly itself a transition picture, so quick chains never jump.
        state._visual_prev_frame = state._last_render_frame;
        // Must come before the next assignment, which overwrites the outgoing name.
        state._visual_prev_action = state._visual_action;
        state._visual_action = render_action;
        state._visual_transition_started = now;
        state._visual_transition_duration = _visual_transition_seconds(*state._visual_prev_action, render_action);
        state._visual_transition_masked = _use_masked_visual_transition(*state._visual_prev_action, render_action);
    }
    // An override replaces the action's own elapsed time, and negative values become 0.
    const double action_time = std::max(0.0, elapsed_override ? *elapsed_override : action_elapsed);
    RendererFrame frame = render(render_action, action_time, delta);

    if (!state._visual_prev_action || state._visual_prev_action->empty() || state._visual_transition_duration <= 0) {
        return frame;
    }
    // Started at 10.0 with a duration of 0.2, a call at 10.1 gives 0.5. The 0.01 floor bounds the
    // divisor.
    const double progress =
        (now - state._visual_transition_started) / std::max(0.01, state._visual_transition_duration);
    // With the previous action cleared, later calls return the plain frame early until the name
    // changes again.
    if (progress >= 1.0) {
        state._visual_prev_action.reset();
        state._visual_prev_frame.reset();
        return frame;
    }
    if (render_action == "drag" || *state._visual_prev_action == "drag") {
        return frame;
    }
    // Without a stored frame, the outgoing action is rendered afresh, at the new action's time.
    const Image previous = state._visual_prev_frame ? state._visual_prev_frame->image
                                                    : render(*state._visual_prev_action, action_time, delta).image;
    // Pictures of different sizes are not blended; the transition clock keeps running meanwhile.
    if (previous.width() != frame.image.width() || previous.height() != frame.image.height()) {
        return frame;
    }
    // The clamp holds alpha at its start if `now` lies before the start time.
    const double alpha = smoothstep(clamp(progress, 0.0, 1.0));
    // The masked flag matters only in the second branch, where it is true for foundation pairs and
    // false for "blink".
    Image picture = _use_pose_switch_transition(*state._visual_prev_action, render_action)
        ? _pose_switch_transition_images(previous, frame.image, alpha, *state._visual_prev_action, render_action)
        : _blend_transition_images(previous, frame.image, alpha, state._visual_transition_masked);
    // Only the picture is blended; offsets and pixel ratio come from the new frame at once.
    return RendererFrame{std::move(picture), frame.offset_y, frame.offset_x, frame.pixel_ratio};
}

} // namespace velquin::render
