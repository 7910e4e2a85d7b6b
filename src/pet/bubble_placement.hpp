#pragma once
// Where the speech bubble stands beside the character: a pure function of the character's footprint, the screen
// and the bubble's size, so the rule is one place and testable without a window.

#include <optional>

namespace velquin
{

/// A rectangle the bubble must leave free, in the same pixels as the frame.
struct ClearArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct BubbleFrame {
    /// The character's window corner and footprint, and the screen, in global pixels.
    double pet_x = 0.0;
    double pet_y = 0.0;
    int pet_width = 0;
    int pet_height = 0;
    int screen_width = 0;
    int screen_height = 0;
    /// The bubble's settled size and its gap to the character.
    int bubble_width = 0;
    int bubble_height = 0;
    int gap = 0;
    /// Cut the corner to whole pixels before keeping it on the screen (see ShellCapabilities).
    bool cut_to_whole_pixels = false;
    /// The conversation window while it shows: the bubble never covers it.
    std::optional<ClearArea> keep_clear;
};

struct BubblePlacement {
    int left = 0;
    int top = 0;
    /// The tail's x from the bubble's left edge, and whether it points up from a bubble under the character.
    int tail_x = 0;
    bool below = false;
    bool operator==(const BubblePlacement&) const = default;
};

/// Centred over the character, `gap` pixels above it; under it when there is no room above but room below; kept
/// on the screen. A bubble pushed sideways by a screen edge still points at the character's middle, its tail clear
/// of the rounded corners. With `keep_clear`, a bubble that would cover that area moves sideways away from it (as
/// far as its tail can still point at the character), else to the character's other side (under or over it);
/// where no place is free it takes the one that covers least.
BubblePlacement place_bubble(const BubbleFrame& frame);

} // namespace velquin
