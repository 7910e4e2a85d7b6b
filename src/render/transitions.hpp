#pragma once
// Visual transitions between actions: a masked cross-fade between calm foundation poses, a pose switch with a
// one-pixel hop for other changes, nothing for blinks and drags.

#include "render/renderer.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velquin::render
{

inline constexpr double BLINK_VISUAL_TRANSITION_SECONDS = 0.0;
inline constexpr double DEFAULT_VISUAL_TRANSITION_SECONDS = 0.2;
inline constexpr double FOUNDATION_POSE_VISUAL_TRANSITION_SECONDS = 0.14;
inline constexpr double LARGE_POSE_VISUAL_TRANSITION_SECONDS = 0.26;

bool is_large_pose_action(std::string_view action);
bool is_foundation_pose_action(std::string_view action);

/// Policy. An absent name counts as the empty text.
double _visual_transition_seconds(std::optional<std::string_view> previous, std::optional<std::string_view> next);
bool _use_masked_visual_transition(std::optional<std::string_view> previous, std::optional<std::string_view> next);
bool _use_pose_switch_transition(std::optional<std::string_view> previous, std::optional<std::string_view> next);

/// The controller's transition fields; changed only by `_render_with_transition` and the controller's drawing.
struct VisualTransitionState {
    std::string _visual_action;
    std::optional<std::string> _visual_prev_action;
    std::optional<RendererFrame> _visual_prev_frame;
    double _visual_transition_started = 0.0;
    double _visual_transition_duration = 0.0;
    bool _visual_transition_masked = false;
    std::optional<RendererFrame> _last_render_frame;

    VisualTransitionState(std::string first_action, double now)
        : _visual_action(std::move(first_action))
        , _visual_transition_started(now)
    {
    }
};

/// A cross-fade or pose switch is under way: every frame differs until the draw that finishes it.
inline bool transition_running(const VisualTransitionState& state)
{
    return state._visual_prev_action && !state._visual_prev_action->empty() && state._visual_transition_duration > 0;
}

/// The action the layer shows or fades toward; drawing another one starts a transition.
inline const std::string& visual_action(const VisualTransitionState& state)
{
    return state._visual_action;
}

/// Keeps `frame` as the picture the next transition fades from.
inline void keep_drawn_frame(VisualTransitionState& state, RendererFrame frame)
{
    state._last_render_frame = std::move(frame);
}

using RenderCall = std::function<RendererFrame(const std::string& action, double t, double delta)>;

/// One frame of `render_action` through the transition layer. `now` is the wall clock; `action_elapsed` is the
/// frame time since the current action began, replaced by `elapsed_override` when given (the blink passes its own).
/// Does not store the result in `_last_render_frame`: the caller does, after its own checks.
RendererFrame _render_with_transition(VisualTransitionState& state,
    const RenderCall& render,
    const std::string& render_action,
    double delta,
    std::optional<double> elapsed_override,
    double action_elapsed,
    double now);

} // namespace velquin::render
