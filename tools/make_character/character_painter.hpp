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

/// Groups of the drawing that can be painted on their own, for the layered pack. Each keeps its place on the canvas,
/// so layers painted from one pose stack back into the whole figure.
enum PaintPart : unsigned {
    part_legs = 1u << 0, ///< only what shows below the tunic when the torso is not painted with them
    part_wings = 1u << 1,
    part_torso = 1u << 2,
    part_scarf = 1u << 3,
    part_hair_back = 1u << 4,
    part_face = 1u << 5,
    part_cheeks = 1u << 6,
    part_eyes = 1u << 7,
    part_mouth = 1u << 8,
    part_hair_front = 1u << 9, ///< fringe, curl, shine and hair clip
    part_left_sleeve = 1u << 10,
    part_right_sleeve = 1u << 11,
    part_left_hand = 1u << 12,
    part_right_hand = 1u << 13,
    part_bubble = 1u << 14,
    all_parts = (1u << 15) - 1,
};

/// Paints one pose of the character onto a transparent canvas of `frame`'s size: straight-alpha ARGB, fully opaque
/// inside the figure, anti-aliased at its outline. Deterministic: the same pose always gives the same pixels.
/// `parts` limits the drawing to some groups; `rim` adds the dark silhouette outline around what was painted (small
/// details such as eyes that sit inside another layer leave it off).
QImage paint_character(
    const CharacterPose& pose, const DrawingFrame& frame = {}, unsigned parts = all_parts, bool rim = true);

} // namespace velquin::art
