#include "pet/ground.hpp"

#include <algorithm>

namespace velquin
{

namespace
{

/// Surfaces this far above the feet still hold them: positions are reals, window edges whole pixels.
constexpr double kStandTolerance = 0.5;

/// Whether a window hides what lies under it. Menus, tooltips and notifications come and go in a moment and
/// would drop the character for nothing; the pet's own windows (its bubble) must never drop it.
bool hides_below(const DesktopWindow& window)
{
    switch (window.kind) {
    case DesktopWindowKind::menu:
    case DesktopWindowKind::tooltip:
    case DesktopWindowKind::notification:
    case DesktopWindowKind::desktop:
        return false;
    default:
        return window.visible && !window.own && !window.frame.empty();
    }
}

/// The stretch of the row `row` inside [left, right) that holds `x` and that no window after `index` in the
/// stacking order covers; absent when one covers it at `x`.
std::optional<std::pair<double, double>> open_stretch(
    const DesktopWindowList& windows, std::size_t index, double left, double right, double x, int row)
{
    for (std::size_t above = index + 1; above < windows.size(); ++above) {
        const DesktopWindow& cover = windows[above];
        if (!hides_below(cover) || row < cover.frame.y || row >= cover.frame.bottom()) {
            continue;
        }
        if (x >= cover.frame.x && x < cover.frame.right()) {
            return std::nullopt;
        }
        if (cover.frame.right() <= x) {
            left = std::max(left, static_cast<double>(cover.frame.right()));
        } else {
            right = std::min(right, static_cast<double>(cover.frame.x));
        }
    }
    return std::pair{left, right};
}

const Monitor* monitor_holding(const std::vector<Monitor>& monitors, double x, double y)
{
    for (const Monitor& monitor : monitors) {
        if (monitor.available.contains(x, y)) {
            return &monitor;
        }
    }
    return nullptr;
}

/// The monitor whose floor the feet fall to: of the monitors whose columns hold `x` and which do not lie wholly
/// above the feet, the topmost (so a pet on the upper of two stacked monitors stands on that one's task bar).
const Monitor* floor_monitor(const std::vector<Monitor>& monitors, double x, double feet_y)
{
    const Monitor* best = nullptr;
    for (const Monitor& monitor : monitors) {
        const ScreenRect& g = monitor.geometry;
        if (x < g.x || x >= g.right() || g.bottom() <= feet_y - kStandTolerance) {
            continue;
        }
        if (!best || g.y < best->geometry.y) {
            best = &monitor;
        }
    }
    return best;
}

} // namespace

bool can_stand_on(const DesktopWindow& window)
{
    return window.visible && !window.own && !window.fullscreen && !window.frame.empty()
        && (window.kind == DesktopWindowKind::normal || window.kind == DesktopWindowKind::dialog);
}

std::optional<Ground> ground_below(
    const std::vector<Monitor>& monitors, const DesktopWindowList& windows, double feet_x, double feet_y)
{
    const Monitor* home = floor_monitor(monitors, feet_x, feet_y);
    if (!home) {
        return std::nullopt;
    }
    const ScreenRect& area = home->available.empty() ? home->geometry : home->available;
    const double floor = area.bottom();
    if (floor < feet_y - kStandTolerance) {
        // Already below the floor of its own monitor (in the task bar): no ground below that is not through it.
        return std::nullopt;
    }
    Ground best{floor, static_cast<double>(area.x), static_cast<double>(area.right()), std::nullopt};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const DesktopWindow& window = windows[i];
        const ScreenRect& frame = window.frame;
        const double top = frame.y;
        if (!can_stand_on(window) || feet_x < frame.x || feet_x >= frame.right() || top < feet_y - kStandTolerance
            || top > best.y) {
            continue;
        }
        const Monitor* monitor = monitor_holding(monitors, feet_x, top);
        if (!monitor) {
            continue; // the edge lies off every screen or on a task bar
        }
        const double left = std::max(frame.x, monitor->available.x);
        const double right = std::min(frame.right(), monitor->available.right());
        if (const auto stretch = open_stretch(windows, i, left, right, feet_x, frame.y)) {
            best = Ground{top, stretch->first, stretch->second, window.id};
        }
    }
    return best;
}

} // namespace velquin
