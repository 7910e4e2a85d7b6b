#pragma once
// Mouse-wheel scrolling of the main window's content from anywhere over that window (also over its spin boxes and
// option menus, which would otherwise change their values), and only there: other windows keep their own wheel.

#include <QObject>

class QScrollArea;
class QWidget;

namespace velquin::panel
{

class WheelScroller : public QObject
{
public:
    /// Watches every wheel event of the application.
    WheelScroller(QWidget* window, QScrollArea* area);
    ~WheelScroller() override;

    /// Scrolls by minus the wheel delta over 120 units (one unit = a tenth of the visible height). Deltas that
    /// do not make a whole unit add up until they do, so a touchpad's small steps still scroll.
    void _on_mousewheel(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QScrollArea* area_;
    int pending_delta_ = 0;
};

} // namespace velquin::panel
