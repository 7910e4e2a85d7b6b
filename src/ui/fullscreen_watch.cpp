/*
 * Tests whether a window rectangle covers a monitor, by centre point and overlap.
 */
#include "ui/fullscreen_watch.hpp"

namespace velquin::ui
{

bool covers_monitor(const QRect& window, const QRect& monitor)
{
    if (!monitor.isValid() || !window.contains(monitor.center())) {
        return false;
    }
    const QRect covered = window.intersected(monitor);
    // Widened before multiplying, so the area of large rectangles cannot overflow int.
    const long long covered_area = static_cast<long long>(covered.width()) * covered.height();
    const long long monitor_area = static_cast<long long>(monitor.width()) * monitor.height();
    return covered_area * 10 >= monitor_area * 9;
}

} // namespace velquin::ui
