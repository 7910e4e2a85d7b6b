/*
 * Decides where the pet's window may stand on one or more monitors. A layout is built once from
 * the reported monitors, with the primary put first, and is then only read: the placement rules
 * test a footprint against the monitors and, where it must move, pick one monitor and clamp into a
 * rectangle. Resting positions are judged by the available area, while overlap and dragging use
 * the full geometry. The monitor list is never empty, and lookups of the primary or nearest
 * monitor depend on that.
 */
#include "pet/screen_layout.hpp"

#include "common/text.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace velquin
{

// On each axis at most one difference is positive, and 0.0 wins between the edges. For a 100 x 100
// rectangle at (0, 0) the point (103, 104) gives 3 and 4, so the distance is 5.
double ScreenRect::distance_to(double px, double py) const
{
    const double dx = std::max({static_cast<double>(x) - px, 0.0, px - right()});
    const double dy = std::max({static_cast<double>(y) - py, 0.0, py - bottom()});
    return std::hypot(dx, dy);
}

ScreensMode screens_mode_from_text(std::string_view value)
{
    return text::lower(text::trim(value)) == "primary" ? ScreensMode::primary : ScreensMode::all;
}

Position clamp_into(const ScreenRect& area, const Footprint& footprint)
{
    // The inner max keeps the upper limit from falling below the area's own corner. An area 1920
    // wide with a 200 px footprint at x 1900 gives 1720; an area 100 wide with a 150 px footprint
    // gives the left edge.
    const double max_x = std::max(area.x, area.right() - footprint.width);
    const double max_y = std::max(area.y, area.bottom() - footprint.height);
    return {std::max(static_cast<double>(area.x), std::min(max_x, footprint.x)),
        std::max(static_cast<double>(area.y), std::min(max_y, footprint.y))};
}

std::optional<ScreenLayout> ScreenLayout::from(std::vector<Monitor> monitors, ScreensMode mode)
{
    // Dropped before the primary is looked for, so an empty monitor marked primary can't be
    // chosen.
    std::erase_if(monitors, [](const Monitor& m) { return m.geometry.empty(); });
    if (monitors.empty()) {
        return std::nullopt;
    }
    for (Monitor& m : monitors) {
        if (m.available.empty()) {
            m.available = m.geometry;
        }
    }
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    if (primary == monitors.end()) {
        primary = monitors.begin();
    }
    // Primary first, the others in their order: the tie-breaks and `primary()` rely on it.
    std::rotate(monitors.begin(), primary, std::next(primary));
    // Several monitors may arrive marked primary, or none; afterwards exactly the first one is.
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        monitors[i].primary = i == 0;
    }
    if (mode == ScreensMode::primary) {
        monitors.resize(1);
    }
    return ScreenLayout(std::move(monitors), mode);
}

ScreenLayout ScreenLayout::single(int width, int height)
{
    const ScreenRect area{0, 0, width, height};
    return ScreenLayout({Monitor{area, area, true, 1.0}}, ScreensMode::all);
}

// Works on a copy. A layout already cut down to its primary monitor doesn't get the others back
// when asked for `all`.
ScreenLayout ScreenLayout::for_mode(ScreensMode mode) const
{
    std::vector<Monitor> kept = monitors_;
    if (mode == ScreensMode::primary) {
        kept.resize(1);
    }
    return ScreenLayout(std::move(kept), mode);
}

const Monitor& ScreenLayout::monitor_at(double px, double py) const
{
    // The first match wins, so where monitors overlap the primary, which stands first, is chosen.
    const auto holder =
        std::find_if(monitors_.begin(), monitors_.end(), [&](const Monitor& m) { return m.geometry.contains(px, py); });
    if (holder != monitors_.end()) {
        return *holder;
    }
    // min_element keeps the first of equal distances, so the primary monitor wins a tie.
    return *std::min_element(monitors_.begin(), monitors_.end(), [&](const Monitor& a, const Monitor& b) {
        return a.geometry.distance_to(px, py) < b.geometry.distance_to(px, py);
    });
}

bool ScreenLayout::fully_visible(const Footprint& f) const
{
    // One monitor has to hold the whole footprint: a window straddling two neighbours doesn't
    // count, even if every pixel of it is shown.
    return std::any_of(monitors_.begin(), monitors_.end(), [&](const Monitor& m) {
        const ScreenRect& a = m.available;
        return f.x >= a.x && f.y >= a.y && f.x + f.width <= a.right() && f.y + f.height <= a.bottom();
    });
}

bool ScreenLayout::touches(const Footprint& f) const
{
    return std::any_of(monitors_.begin(), monitors_.end(), [&](const Monitor& m) {
        const ScreenRect& g = m.geometry;
        // Strict comparisons: a window that only shares an edge with a monitor doesn't touch it.
        return f.x < g.right() && f.x + f.width > g.x && f.y < g.bottom() && f.y + f.height > g.y;
    });
}

bool ScreenLayout::valid(const Footprint& footprint, bool dragging) const
{
    if (fully_visible(footprint)) {
        return true;
    }
    return dragging && mode_ == ScreensMode::all && touches(footprint);
}

Position ScreenLayout::clamp_to_monitor(const Footprint& footprint) const
{
    return clamp_into(monitor_of(footprint).available, footprint);
}

Position ScreenLayout::place(const Footprint& footprint) const
{
    if (fully_visible(footprint)) {
        return {footprint.x, footprint.y};
    }
    if (touches(footprint)) {
        return clamp_to_monitor(footprint);
    }
    return clamp_into(primary().available, footprint);
}

Position ScreenLayout::drag(const Footprint& footprint) const
{
    if (mode_ == ScreensMode::primary) {
        return clamp_into(primary().available, footprint);
    }
    if (touches(footprint)) {
        return {footprint.x, footprint.y};
    }
    // One pixel of the footprint stays on the monitor, so a pointer dragged far off still has its pet in sight.
    const ScreenRect& g = monitor_of(footprint).geometry;
    // The monitor grown by the footprint's size less one pixel on every side. For 1920 x 1080 at
    // (0, 0) and a 200 px wide footprint, x starts at -199 and the width is 2318, so the clamp
    // allows -199 to 1919 and one pixel column stays on the monitor at either end.
    const ScreenRect reach{g.x - footprint.width + 1,
        g.y - footprint.height + 1,
        g.width + 2 * footprint.width - 2,
        g.height + 2 * footprint.height - 2};
    return clamp_into(reach, footprint);
}

std::optional<Position> ScreenLayout::rescue(const Footprint& footprint) const
{
    if (mode_ == ScreensMode::primary || fully_visible(footprint)) {
        return std::nullopt;
    }
    return clamp_to_monitor(footprint);
}

Position ScreenLayout::home(int margin_width, int margin_height, const Footprint& footprint) const
{
    const ScreenRect& area = primary().available;
    Footprint corner = footprint;
    // An area 1920 wide with a 200 px margin gives 1660 from its left edge. The max keeps the
    // corner from going left of a small area.
    corner.x = area.x + std::max(0, area.width - margin_width - 60);
    corner.y = area.y + std::max(0, area.height - margin_height - 120);
    return clamp_into(area, corner);
}

} // namespace velquin
