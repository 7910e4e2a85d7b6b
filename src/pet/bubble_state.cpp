/*
 * Limits how often a dragged bubble moves by comparing the caller's clock with the last accepted
 * move.
 */
#include "pet/bubble_state.hpp"

namespace velquin
{

namespace
{

constexpr double kDragFollowSeconds = 0.035;

} // namespace

bool BubbleState::take_drag_follow(double now)
{
    if (!visible_ || now - last_drag_follow_ <= kDragFollowSeconds) {
        return false;
    }
    last_drag_follow_ = now;
    return true;
}

} // namespace velquin
