#pragma once
// The two image-level transition effects between consecutive poses: a snap with a one-pixel hop and a
// cross-fade that only fades where the poses overlap.

#include "render/image.hpp"

#include <optional>
#include <string_view>

namespace velquin::render
{

/// Shows `previous` while progress < 0.5 and `next` from 0.5 on, lifted by one pixel while sin(pi * progress)
/// rounds to 1 (lowered instead when either action is `sleep`). Progress is clamped to [0, 1].
Image _pose_switch_transition_images(const Image& previous,
    const Image& next,
    double progress,
    std::optional<std::string_view> previous_action = std::nullopt,
    std::optional<std::string_view> next_action = std::nullopt);

/// Cross-fade at `alpha` (clamped to [0, 1]; 0 gives `previous`, 1 gives `next`, both returned as they are).
/// Plain: a straight blend. Masked: only regions where the two poses differ fade, and silhouette parts that only
/// one pose covers switch at the midpoint, so no ghost outline shows. The result passes through
/// `_remove_dark_alpha_fringe`. Both images must have the same size (std::invalid_argument otherwise).
Image _blend_transition_images(const Image& previous, const Image& next, double alpha, bool masked);

} // namespace velquin::render
