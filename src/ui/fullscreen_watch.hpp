#pragma once
// Noticing a fullscreen window in front (a video, a game, a presentation) on the monitor that holds the pet, so
// the pet can step aside while it lasts. On X11 it follows the window manager's _NET_ACTIVE_WINDOW and the active
// window's _NET_WM_STATE through property-change events: nothing is polled. Elsewhere it never reports fullscreen.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <functional>

namespace velquin::ui
{

/// Whether a window at `window` (global coordinates) covers the monitor `monitor`: it is fullscreen there when the
/// middle of the monitor lies inside it and it covers at least nine tenths of the monitor's area.
bool covers_monitor(const QRect& window, const QRect& monitor);

class FullscreenWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    /// `pet_monitor` gives the geometry of the monitor that holds the pet now; `changed` is called on the event-loop
    /// thread whenever the answer flips.
    FullscreenWatch(std::function<QRect()> pet_monitor, std::function<void(bool)> changed);
    ~FullscreenWatch() override;

    /// Whether a fullscreen window is active on the pet's monitor now.
    bool active() const { return active_; }
    /// Looks again (also when the pet moved to another monitor).
    void reevaluate();

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void watch_properties(std::uint32_t window);

    std::function<QRect()> pet_monitor_;
    std::function<void(bool)> changed_;
    bool active_ = false;
    bool x11_ = false;
    std::uint32_t root_ = 0;
    std::uint32_t watched_ = 0;
    std::uint32_t active_atom_ = 0;
    std::uint32_t state_atom_ = 0;
    std::uint32_t fullscreen_atom_ = 0;
};

} // namespace velquin::ui
