#include "pet/bubble_placement.hpp"

#include "common/numbers.hpp"

#include <algorithm>
#include <cmath>

namespace velquin
{

namespace
{

/// How close the tail may come to the bubble's left or right edge.
constexpr int BUBBLE_TAIL_CORNER = 20;

} // namespace

BubblePlacement place_bubble(const BubbleFrame& f)
{
    const int w = f.bubble_width;
    const int h = f.bubble_height;
    double bx = f.pet_x + std::floor(f.pet_width / 2.0) - std::floor(w / 2.0);
    double by = f.pet_y - h - f.gap;
    // Without room above, the bubble goes under the character rather than over its face.
    const double below_y = f.pet_y + f.pet_height + f.gap;
    const bool below = by < 0 && below_y + h <= f.screen_height;
    if (below) {
        by = below_y;
    }
    if (f.cut_to_whole_pixels) {
        bx = static_cast<double>(truncate(bx));
        by = static_cast<double>(truncate(by));
    }
    bx = std::max(0.0, std::min(static_cast<double>(std::max(0, f.screen_width - w)), bx));
    by = std::max(0.0, std::min(static_cast<double>(std::max(0, f.screen_height - h)), by));
    BubblePlacement placement;
    placement.left = static_cast<int>(round_half_even(bx));
    placement.top = static_cast<int>(round_half_even(by));
    const int centre = static_cast<int>(std::floor(f.pet_x + f.pet_width / 2.0)) - placement.left;
    const int corner = std::min(w / 2, BUBBLE_TAIL_CORNER);
    placement.tail_x = std::clamp(centre, corner, std::max(corner, w - corner));
    placement.below = below;
    return placement;
}

} // namespace velquin
