/*
 * Judges facts already gathered about the active window, testing its flags and atoms before its
 * geometry, and keeps no state.
 */
#include "ui/fullscreen_watch_rule.hpp"

#include <algorithm>

namespace velquin::ui
{

namespace
{

bool has_state(const ActiveWindowFacts& window, std::uint32_t atom)
{
    // A zero atom matches nothing: without a fullscreen atom the rule stays false, without a
    // hidden atom nothing is ruled out.
    return atom != 0 && std::find(window.states.begin(), window.states.end(), atom) != window.states.end();
}

long long area_of(int width, int height)
{
    // Negative sides count as zero, otherwise two of them would multiply into a positive area.
    return static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
}

} // namespace

bool covers_monitor(const ScreenArea& window, const ScreenArea& monitor)
{
    if (monitor.width <= 0 || monitor.height <= 0) {
        return false;
    }
    // Doubling keeps the middle exact for odd sizes: x 0 and width 1367 give 1367, standing for
    // 683.5.
    const long long mid_x2 = 2LL * monitor.x + monitor.width;
    const long long mid_y2 = 2LL * monitor.y + monitor.height;
    const bool holds_middle = 2LL * window.x <= mid_x2 && mid_x2 < 2LL * (window.x + window.width)
        && 2LL * window.y <= mid_y2 && mid_y2 < 2LL * (window.y + window.height);
    if (!holds_middle) {
        return false;
    }
    const int left = std::max(window.x, monitor.x);
    const int top = std::max(window.y, monitor.y);
    const int right = std::min(window.x + window.width, monitor.x + monitor.width);
    const int bottom = std::min(window.y + window.height, monitor.y + monitor.height);
    // On a 1920x1080 monitor, 1920x972 is exactly nine tenths and passes.
    return area_of(right - left, bottom - top) * 10 >= area_of(monitor.width, monitor.height) * 9;
}

bool fullscreen_in_front(const ActiveWindowFacts& active, const FullscreenAtoms& atoms, const ScreenArea& monitor)
{
    return active.exists && active.viewable && has_state(active, atoms.fullscreen) && !has_state(active, atoms.hidden)
        && covers_monitor(active.area, monitor);
}

} // namespace velquin::ui
