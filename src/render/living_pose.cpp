/*
 * Builds the breathing, pointer-following rest picture by copying spans of pixels from a still
 * pose. figure_rows finds the character's vertical extent, and living_pose turns each output row
 * into a fraction of that extent, from which two ramps decide how much of the rise and of the head
 * movement applies.
 */
#include "render/living_pose.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velquin::render
{

namespace
{

/// 1 above `full`, 0 below `none`, linear between (positions as fractions of the figure's height).
double ramp(double position, double full, double none)
{
    if (position <= full) {
        return 1.0;
    }
    if (position >= none) {
        return 0.0;
    }
    // For example, the chest ramp from 0.40 to 0.72 gives (0.72 - 0.56) / 0.32 = 0.5 at position
    // 0.56.
    return (none - position) / (none - full);
}

int whole(double value)
{
    // Halves round upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::floor(value + 0.5));
}

} // namespace

FigureRows figure_rows(const Image& pose)
{
    FigureRows rows;
    bool found = false;
    for (int y = 0; y < pose.height(); ++y) {
        const std::uint8_t* row = pose.row(y);
        bool opaque = false;
        for (int x = 0; x < pose.width() && !opaque; ++x) {
            opaque = row[x * 4 + 3] != 0;
        }
        if (opaque) {
            if (!found) {
                rows.top = y;
                found = true;
            }
            rows.bottom = y + 1;
        }
    }
    return rows;
}

Image living_pose(const Image& pose, const FigureRows& rows, const LivingOffsets& offsets)
{
    // Leaving early on an empty figure also keeps figure_height from being a zero divisor below.
    if (offsets.none() || rows.bottom <= rows.top) {
        return pose;
    }
    const int width = pose.width();
    const int height = pose.height();
    const double figure_height = rows.bottom - rows.top;
    // Transparent pixels keep the colour the pose uses for its background, so colour keys see no new colour.
    std::uint8_t clear[4] = {0, 0, 0, 0};
    if (pose.row(0)[3] == 0) {
        std::memcpy(clear, pose.row(0), 4);
    }
    Image out(width, height, Rgba{clear[0], clear[1], clear[2], clear[3]});
    std::uint8_t* pixels = out.mutable_data();
    for (int y = 0; y < height; ++y) {
        const double position = (y - rows.top) / figure_height;
        // Breathing lifts head, shoulders and chest; the head also turns toward the pointer.
        const double chest = ramp(position, 0.40, 0.72);
        const double head = ramp(position, 0.26, 0.40);
        // This looks up the source for a target row, so signs are reversed: with a rise of 2 at
        // full weight, row 100 reads row 102 and the content moves up.
        const int source_y = y + whole(offsets.rise * chest) - whole(offsets.head_y * head);
        if (source_y < 0 || source_y >= height) {
            continue;
        }
        const int shift = whole(offsets.head_x * head);
        // The span is in source columns: a shift of 3 copies 0 to width - 3 onto column 3, and a
        // shift of -3 copies 3 to width onto column 0.
        const int from = std::max(0, -shift);
        const int to = std::min(width, width - shift);
        if (to <= from) {
            continue;
        }
        std::uint8_t* target = pixels + (static_cast<std::size_t>(y) * width + from + shift) * 4;
        std::memcpy(
            target, pose.row(source_y) + static_cast<std::size_t>(from) * 4, static_cast<std::size_t>(to - from) * 4);
    }
    return out;
}

} // namespace velquin::render
