/*
 * Keeps the window's corner, size and monitors as plain state; a running peek changes what
 * resting() reports, not the footprint itself.
 */
#include "pet/placement.hpp"

#include <algorithm>
#include <tuple>

namespace velquin
{

Placement::Placement(int width, int height, ScreensMode mode)
    : width_(width)
    , height_(height)
    , mode_(mode)
{
}

void Placement::glide_toward(Position target, double rate)
{
    // Each call covers a share of what is left: from 0 toward 100 at 0.25, x becomes 25, then
    // 43.75.
    x_ += (target.first - x_) * rate;
    y_ += (target.second - y_) * rate;
}

void Placement::resize_to_frame(int width, int height)
{
    width_ = std::max(60, width);
    height_ = std::max(60, height);
}

void Placement::set_screens(
    const std::optional<ScreenLayout>& monitors, const std::optional<std::pair<int, int>>& screen)
{
    if (screen) {
        std::tie(screen_w_, screen_h_) = *screen;
    }
    // Must follow the size update above, since the fallback screen is built from it.
    screens_ = (monitors ? *monitors : ScreenLayout::single(screen_w_, screen_h_)).for_mode(mode_);
}

Footprint Placement::resting() const
{
    return peek_ ? Footprint{peek_->home.first, peek_->home.second, width_, height_} : footprint();
}

bool Placement::take_drag_pose()
{
    if (!press_ || press_->drag_pose_held) {
        return false;
    }
    press_->drag_pose_held = true;
    return true;
}

} // namespace velquin
