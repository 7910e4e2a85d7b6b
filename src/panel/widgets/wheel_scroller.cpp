/*
 * Filters the events of the whole application and turns wheel events over one window into movement
 * of its scroll area's vertical bar. The filter is installed on construction and removed on
 * destruction; the window and the area are plain pointers and must outlive any wheel event handled
 * here.
 */
#include "panel/widgets/wheel_scroller.hpp"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace velquin::panel
{

WheelScroller::WheelScroller(QWidget* window, QScrollArea* area)
    : window_(window)
    , area_(area)
{
    qApp->installEventFilter(this);
}

WheelScroller::~WheelScroller()
{
    qApp->removeEventFilter(this);
}

void WheelScroller::_on_mousewheel(int delta)
{
    pending_delta_ += delta;
    // With three deltas of 50 the sum reaches 150 on the third: one unit down the bar's value, and
    // 30 stays pending. Division and remainder both truncate toward zero, so this works alike in
    // both directions.
    const int units = -(pending_delta_ / 120); // truncated toward zero
    pending_delta_ %= 120;
    if (units == 0) {
        return;
    }
    QScrollBar* bar = area_->verticalScrollBar();
    const int unit = std::max(1, area_->viewport()->height() / 10);
    bar->setValue(bar->value() + units * unit);
}

bool WheelScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) {
        return false;
    }
    const auto* wheel = static_cast<QWheelEvent*>(event);
    _on_mousewheel(wheel->angleDelta().y());
    // Returning true stops the event here, so the widget under the pointer never sees it.
    return true;
}

} // namespace velquin::panel
