/*
 * Computes the bubble's corner and tail offset from the frame's numbers alone, keeping no state
 * between calls. The usual place is centred above the character, or below it when only that side
 * has room. If that covers the area to keep clear, candidates on both sides, centred and shifted,
 * are scored by covered pixels and the first that covers none wins. Each one is clamped to the
 * screen before it is scored.
 */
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

// Covered pixels, 0 when the rectangles only touch. Both spans must be positive: two negative
// ones, from a diagonal miss, would multiply to a false cover.
long long overlap(const BubblePlacement& p, int w, int h, const ClearArea& area)
{
    const long long across = std::min(p.left + w, area.x + area.width) - std::max(p.left, area.x);
    const long long down = std::min(p.top + h, area.y + area.height) - std::max(p.top, area.y);
    return across > 0 && down > 0 ? across * down : 0;
}

/// The bubble with its left edge at `bx`, above the character or `below` it.
BubblePlacement placed_at(const BubbleFrame& f, double bx, bool below)
{
    const int w = f.bubble_width;
    const int h = f.bubble_height;
    double by = below ? f.pet_y + f.pet_height + f.gap : f.pet_y - h - f.gap;
    if (f.cut_to_whole_pixels) {
        bx = static_cast<double>(truncate(bx));
        by = static_cast<double>(truncate(by));
    }
    // The inner max keeps the upper limit from going negative, so a bubble wider than the screen
    // starts at 0.
    bx = std::max(0.0, std::min(static_cast<double>(std::max(0, f.screen_width - w)), bx));
    by = std::max(0.0, std::min(static_cast<double>(std::max(0, f.screen_height - h)), by));
    BubblePlacement placement;
    placement.left = static_cast<int>(round_half_even(bx));
    placement.top = static_cast<int>(round_half_even(by));
    // Measured from the clamped edge: pet_x 0, pet_width 100 and w 200 move the bubble from -50 to
    // 0 and give a centre of 50.
    const int centre = static_cast<int>(std::floor(f.pet_x + f.pet_width / 2.0)) - placement.left;
    // Half the width caps the margin so that clamp gets ordered bounds: w 30 gives 15 and 15.
    const int corner = std::min(w / 2, BUBBLE_TAIL_CORNER);
    placement.tail_x = std::clamp(centre, corner, std::max(corner, w - corner));
    placement.below = below;
    return placement;
}

} // namespace

BubblePlacement place_bubble(const BubbleFrame& f)
{
    const int w = f.bubble_width;
    const int h = f.bubble_height;
    const double centred = f.pet_x + std::floor(f.pet_width / 2.0) - std::floor(w / 2.0);
    // Without room above, the bubble goes under the character rather than over its face.
    const bool room_above = f.pet_y - h - f.gap >= 0;
    const bool room_below = f.pet_y + f.pet_height + f.gap + h <= f.screen_height;
    const bool below = !room_above && room_below;
    const BubblePlacement usual = placed_at(f, centred, below);
    if (!f.keep_clear || overlap(usual, w, h, *f.keep_clear) == 0) {
        return usual;
    }
    const ClearArea& area = *f.keep_clear;
    // Sideways away from the area, as far as the tail still reaches the character's middle.
    const double middle = std::floor(f.pet_x + f.pet_width / 2.0);
    const int corner = std::min(w / 2, BUBBLE_TAIL_CORNER);
    const bool area_left = area.x + area.width / 2.0 < middle;
    const double wanted = area_left ? area.x + area.width + f.gap : area.x - f.gap - w;
    // These limits keep the tail off the corners: middle 500, w 200 and corner 20 allow left edges
    // from 320 to 480.
    const double shifted = std::clamp(wanted, middle + corner - w, middle - corner);
    BubblePlacement best = usual;
    long long best_cover = overlap(usual, w, h, area);
    for (const bool side : {below, !below}) {
        // The opposite side counts only if the bubble fits there; clamping would otherwise push it
        // back over the character.
        if (side != below && !(side ? room_below : room_above)) {
            continue;
        }
        for (const double bx : {centred, shifted}) {
            const BubblePlacement candidate = placed_at(f, bx, side);
            const long long cover = overlap(candidate, w, h, area);
            // Strictly less, so on a tie the earlier candidate stays, which favours the usual
            // place.
            if (cover < best_cover) {
                best = candidate;
                best_cover = cover;
            }
            if (cover == 0) {
                return candidate;
            }
        }
    }
    return best;
}

} // namespace velquin
