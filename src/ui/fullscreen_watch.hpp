#pragma once
// Noticing a fullscreen window in front (a video, a game, a presentation) on the monitor that holds the pet, so
// the pet can step aside while it lasts. On X11 it follows the window manager's _NET_ACTIVE_WINDOW and the active
// window's _NET_WM_STATE, map state and life through events on Qt's own connection: nothing is polled, and while
// nothing changes it costs nothing. Elsewhere it never reports fullscreen. The rule itself is in
// fullscreen_watch_rule.hpp.

#include "ui/fullscreen_watch_rule.hpp"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <functional>

namespace velquin::ui
{

/// Contract:
/// - Create it on the GUI thread after the QGuiApplication exists; it lives no longer than the application.
/// - `pet_monitor` gives the monitor that holds the pet now, in the X server's pixels (what QScreen::geometry()
///   gives while Qt does not scale for high DPI); an empty rectangle means "no monitor", never fullscreen. It is
///   asked on every look, so it must be cheap and must not call back into the watch.
/// - `changed(fullscreen)` is called on the GUI thread each time the answer flips, from the event loop or from
///   inside `reevaluate()`; never from the constructor. It may call `active()` and `reevaluate()`.
/// - The constructor looks once: a fullscreen window already in front shows in `active()` right away.
/// - Call `reevaluate()` when the answer may change for a reason the X server does not announce: the pet moved to
///   another monitor, or the monitors changed.
/// - A window that goes away or is minimised while fullscreen ends the answer even when the window manager keeps
///   naming it as active.
class FullscreenWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    FullscreenWatch(std::function<QRect()> pet_monitor, std::function<void(bool)> changed);
    ~FullscreenWatch() override;
    FullscreenWatch(const FullscreenWatch&) = delete;
    FullscreenWatch& operator=(const FullscreenWatch&) = delete;

    /// Whether a fullscreen window is in front on the pet's monitor now.
    bool active() const { return active_; }
    /// Looks again now; calls `changed` when the answer flips.
    void reevaluate();

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void look(bool announce);
    void look_soon();
    ActiveWindowFacts read_active_window();
    void follow(std::uint32_t window);

    std::function<QRect()> pet_monitor_;
    std::function<void(bool)> changed_;
    bool active_ = false;
    bool x11_ = false;
    bool look_queued_ = false;
    std::uint32_t root_ = 0;
    std::uint32_t root_mask_added_ = 0;
    /// The active window whose events this client selected, and the event bits it added there.
    std::uint32_t followed_ = 0;
    std::uint32_t followed_mask_added_ = 0;
    /// Whether the followed window's state said fullscreen at the last look: only then do its moves and resizes
    /// matter.
    bool followed_fullscreen_ = false;
    std::uint32_t active_atom_ = 0;
    std::uint32_t state_atom_ = 0;
    FullscreenAtoms atoms_;
};

} // namespace velquin::ui
