#pragma once
// Plays a list of steps the way the pet draws them: the real renderer behind the real transition layer, on a
// simulated clock so every run gives the same pictures.

#include "common/motion_types.hpp"
#include "render/pet_renderer.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace velquin::preview
{

struct ClipFrame {
    double time = 0.0; ///< seconds since the clip started
    std::size_t step = 0; ///< index of the step being played
    double step_time = 0.0; ///< seconds since that step began
    render::Image image;
};

struct MotionClip {
    std::vector<Step> steps;
    std::vector<double> step_starts; ///< clip time at which each step begins
    std::vector<ClipFrame> frames;
};

/// Plays `steps` after a picture of `start_action`, `fps` frames per second; every step gets at least one frame.
MotionClip play_steps(
    render::PetRenderer& renderer, const std::string& start_action, const std::vector<Step>& steps, double fps);

/// The frame on screen at clip time `time` (the last one at or before it).
const ClipFrame& frame_at(const MotionClip& clip, double time);

} // namespace velquin::preview
