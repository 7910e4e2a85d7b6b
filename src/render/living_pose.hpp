#pragma once
// The living rest picture: a rest pose with its upper body raised a little (breathing) and its head moved toward
// the pointer, by whole pixels only. Rows and columns are moved, never resampled, so the picture stays exactly as
// crisp as the pose and cannot shimmer while it breathes.

#include "render/image.hpp"

namespace velquin::render
{

/// Whole-pixel offsets of one living rest picture.
struct LivingOffsets {
    /// How far the upper body rises, in pixels (0 = the pose as drawn).
    int rise = 0;
    /// How far the head moves right (negative: left) and down (negative: up), in pixels.
    int head_x = 0;
    int head_y = 0;
    bool none() const { return rise == 0 && head_x == 0 && head_y == 0; }
    friend bool operator==(const LivingOffsets&, const LivingOffsets&) = default;
};

/// The character's rows in `pose`: from its first to past its last row with any opaque pixel (top == bottom for an
/// empty picture).
struct FigureRows {
    int top = 0;
    int bottom = 0;
};
FigureRows figure_rows(const Image& pose);

/// `pose` with `offsets` applied. The head (the top quarter of the figure) moves as a whole, the neck and chest
/// follow in a short ramp and the body below the waist stays where it is, so the feet never leave the ground
/// line. Pixels moved in from outside the picture are transparent. `rows` are `figure_rows(pose)`.
Image living_pose(const Image& pose, const FigureRows& rows, const LivingOffsets& offsets);

} // namespace velquin::render
