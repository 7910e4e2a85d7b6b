#pragma once

#include "character_pose.hpp"

#include <QImage>

namespace velquin::art
{

/// The drawing frame shared by every picture of the character: all poses of a pack are painted on the same canvas with
/// the feet on `ground_y` and the legs centred on `centre_x`, so the loaders can align frames without guessing.
struct DrawingFrame {
    int width = 480;
    int height = 660;
    double centre_x = 240.0;
    double ground_y = 616.0;
    /// Output pixels per drawing unit. The pet shows the figure at 100 to 320 px, so pictures about 360 px tall
    /// keep every size sharp while loading (decode and resample of ~70 pictures) stays quick.
    double scale = 0.7;
};

/// Height of the neutral figure (top of the hair curl to the soles) in canvas pixels.
inline constexpr double figure_height = 512.0;

/// Paints one pose of the character onto a transparent canvas of `frame`'s size: straight-alpha ARGB, fully opaque
/// inside the figure, anti-aliased at its outline. Deterministic: the same pose always gives the same pixels.
QImage paint_character(const CharacterPose& pose, const DrawingFrame& frame = {});

} // namespace velquin::art
