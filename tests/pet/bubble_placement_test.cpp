// The bubble beside the conversation window: it leaves the window free by moving sideways (its tail still on the
// character), else to the character's other side, else it covers as little as it can.

#include "pet/bubble_placement.hpp"

#include <gtest/gtest.h>

namespace velquin
{
namespace
{

TEST(BubblePlacementClearOfTheConversationWindow, MovesAsideOrToTheOtherSide)
{
    // A 120x180 character at (600, 400) on a 1280x800 monitor; a 300x60 bubble, 8 px from it.
    const BubbleFrame base{600.0, 400.0, 120, 180, 1280, 800, 300, 60, 8, false, std::nullopt};
    const struct {
        const char* name;
        std::optional<ClearArea> window;
        BubblePlacement expected;
    } rows[] = {
        {"no window: centred above", std::nullopt, {510, 332, 150, false}},
        {"window far away: unchanged", ClearArea{0, 0, 300, 300}, {510, 332, 150, false}},
        // Left of the character and pushed up by the screen's bottom, as the window opens beside a low character.
        {"window on the left: the bubble moves right", ClearArea{22, 180, 560, 620}, {590, 332, 70, false}},
        {"window on the right: the bubble moves left", ClearArea{738, 180, 560, 620}, {430, 332, 230, false}},
        {"no room beside it: under the character", ClearArea{0, 0, 1280, 395}, {510, 588, 150, true}},
        {"nowhere free: stays where it covers least", ClearArea{0, 0, 1280, 800}, {510, 332, 150, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BubbleFrame frame = base;
        frame.keep_clear = row.window;
        EXPECT_EQ(place_bubble(frame), row.expected);
    }
}

TEST(BubblePlacementClearOfTheConversationWindow, TheTailKeepsPointingAtTheCharacter)
{
    // The window reaches past the character's middle: the bubble moves only as far as its tail still reaches the
    // middle, and goes under the character instead when that is free.
    BubbleFrame frame{600.0, 300.0, 120, 180, 1280, 800, 300, 60, 8, false, ClearArea{0, 0, 700, 480}};
    const BubblePlacement placed = place_bubble(frame);
    EXPECT_TRUE(placed.below);
    EXPECT_EQ(placed.top, 488);
    EXPECT_EQ(placed.left + placed.tail_x, 660) << "the tail points at the character's middle";
}

} // namespace
} // namespace velquin
