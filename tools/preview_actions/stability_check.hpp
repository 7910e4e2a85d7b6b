#pragma once
// The stability check: whether a character's feet stay put while an action plays. Measured on the finished stage
// pictures, independently of how the renderer aligned them, so a pose that the alignment gets wrong shows up.

#include "render/image.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace velquin::preview
{

/// Where the character stands in one frame.
struct FootMeasure {
    /// The lowest row that holds a real run of visible pixels (stray specks do not count).
    int ground_y = 0;
    /// The alpha-weighted mean column of the legs: the band of 30 % of the figure height above the ground row.
    double leg_anchor_x = 0.0;
};

/// Absent when nothing of the character is visible. `figure_size` is the figure height in pixels (`--size`).
std::optional<FootMeasure> measure_feet(const render::Image& frame, int figure_size);

struct StabilityLimits {
    double horizontal_px = 0.0;
    double vertical_px = 0.0;
};

/// Drift allowed at a figure size: the 1-pixel hop of a pose switch and the small built-in sways and steps pass,
/// a visible slide or jump of the feet does not.
StabilityLimits stability_limits(int figure_size);

struct ActionStability {
    std::string action;
    int frames = 0;
    int empty_frames = 0; ///< frames where nothing of the character is visible
    double horizontal_drift = 0.0; ///< max - min of the leg anchor, pixels
    double vertical_drift = 0.0; ///< max - min of the ground row, pixels
    double min_anchor_x = 0.0;
    double max_anchor_x = 0.0;
    int min_ground_y = 0;
    int max_ground_y = 0;
    bool stable = true;
};

ActionStability check_frames(
    const std::string& action, const std::vector<render::Image>& frames, int figure_size, StabilityLimits limits);

/// "19 个动作全部平稳", or "2 个动作不稳: wave, walk".
std::string stability_summary(const std::vector<ActionStability>& results);

/// The content of the check file: limits, an overall verdict and one entry per action, keyed by action name.
nlohmann::ordered_json stability_report(const std::vector<ActionStability>& results,
    StabilityLimits limits,
    const std::string& renderer,
    int figure_size,
    double frames_per_second);

} // namespace velquin::preview
