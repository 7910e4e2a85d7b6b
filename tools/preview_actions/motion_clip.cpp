/*
 * Turns a list of steps into timestamped frames and finds frames by time. play_steps advances a
 * simulated clock, sends each tick through the transition layer and stores the results in time
 * order, which frame_at needs for its binary search. The transition state lives for one clip, so
 * no clip blends from an earlier one.
 */
#include "motion_clip.hpp"

#include "render/transitions.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquin::preview
{

MotionClip play_steps(
    render::PetRenderer& renderer, const std::string& start_action, const std::vector<Step>& steps, double fps)
{
    if (fps <= 0) {
        throw std::invalid_argument("frames per second must be positive");
    }
    const double frame_seconds = 1.0 / fps;
    const render::RenderCall render = [&renderer](const std::string& action, double t, double delta) {
        return renderer.render(action, t, delta);
    };
    // The picture on screen before the first step, so the first change blends from it as on the desktop.
    render::VisualTransitionState state(start_action, -frame_seconds);
    state._last_render_frame = renderer.render(start_action, 0.0, 0.0);

    MotionClip clip;
    clip.steps = steps;
    double step_start = 0.0;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        clip.step_starts.push_back(step_start);
        // Rounds up so a partial frame is still drawn; the 1e-9 keeps rounding noise from adding
        // another. At 10 fps, 0.25 s gives 3 frames (0, 0.1, 0.2) and a zero-length step gives 1.
        const int count = std::max(1, static_cast<int>(std::ceil(step.seconds * fps - 1e-9)));
        for (int i = 0; i < count; ++i) {
            const double step_time = i * frame_seconds;
            const double now = step_start + step_time;
            render::RendererFrame frame = render::_render_with_transition(
                state, render, step.action, frame_seconds, std::nullopt, step_time, now);
            // The next tick blends from this picture, so it is stored before the image is moved
            // into the clip.
            state._last_render_frame = frame;
            clip.frames.push_back({now, index, step_time, std::move(frame.image)});
        }
        step_start += std::max(step.seconds, 0.0);
    }
    return clip;
}

const ClipFrame& frame_at(const MotionClip& clip, double time)
{
    if (clip.frames.empty()) {
        throw std::logic_error("a clip without frames");
    }
    // Finds the first frame later than `time`; the one before it is on screen.
    const auto after =
        std::upper_bound(clip.frames.begin(), clip.frames.end(), time + 1e-9, [](double t, const ClipFrame& frame) {
            return t < frame.time;
        });
    return after == clip.frames.begin() ? clip.frames.front() : *std::prev(after);
}

} // namespace velquin::preview
