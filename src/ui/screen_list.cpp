/*
 * Reads Qt's screens into a ScreenLayout on request and, separately, reports that they changed.
 * ScreenWatch connects to the application and to each screen, and these signals all end in
 * note_change(), where one zero-delay timer stands for a whole burst. The callback gets no data,
 * so a receiver has to read the layout anew.
 */
#include "ui/screen_list.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <vector>

namespace velquin::ui
{

namespace
{

ScreenRect to_rect(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

std::optional<ScreenLayout> qt_screen_layout(UsableArea area)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    std::vector<Monitor> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        Monitor monitor;
        monitor.geometry = to_rect(screen->geometry());
        // With a 40-pixel bar on a 1920x1080 screen, `available` gives 1920x1040 and `whole`
        // 1920x1080.
        monitor.available = area == UsableArea::available ? to_rect(screen->availableGeometry()) : monitor.geometry;
        monitor.primary = screen == primary;
        monitor.device_pixel_ratio = screen->devicePixelRatio();
        monitors.push_back(monitor);
    }
    return ScreenLayout::from(std::move(monitors));
}

void ScreenWatch::start(std::function<void()> changed)
{
    changed_ = std::move(changed);
    // Connecting again would double every connection, so a second start() only swaps the callback.
    if (started_) {
        return;
    }
    started_ = true;
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        follow(screen);
        note_change();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { note_change(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { note_change(); });
    for (QScreen* screen : QGuiApplication::screens()) {
        follow(screen);
    }
}

void ScreenWatch::follow(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { note_change(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { note_change(); });
}

void ScreenWatch::note_change()
{
    // Qt may still be moving the other screens when the first signal arrives; read them once it is done.
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the callback runs, so a change signalled during it schedules another
        // call.
        pending_ = false;
        if (changed_) {
            changed_();
        }
    });
}

} // namespace velquin::ui
