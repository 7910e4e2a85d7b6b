#pragma once
// Whether the X desktop composites, and news when that changes. A compositing manager owns the selection
// _NET_WM_CM_S<screen> for as long as it runs; the translucent Qt window needs one (without it the see-through
// pixels show black), the plain shaped window does not. On X11 the owner is asked once and then followed through
// XFixes selection-owner events on a connection of its own: nothing is polled. Where Qt does not run on X11
// (Windows, macOS, Qt's Wayland or offscreen plugins) there is no X display to ask and no compositor is reported.

#include <QObject>
#include <functional>
#include <memory>

namespace velquin::ui
{

/// Whether a compositing manager runs on Qt's X display now (one question to the server). Needs the QApplication.
bool compositor_running();

class CompositorWatch : public QObject
{
public:
    /// Starts watching when Qt runs on X11 and the server has XFixes; otherwise stays inactive. `changed` runs on
    /// the event-loop thread each time a compositor comes or goes.
    explicit CompositorWatch(std::function<void(bool running)> changed);
    ~CompositorWatch() override;
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

    /// Whether an X display is being watched.
    bool active() const;
    /// Whether a compositing manager runs now (as of the last event read).
    bool running() const { return running_; }

private:
    struct X11;
    void read_events();

    std::function<void(bool)> changed_;
    std::unique_ptr<X11> x11_;
    bool running_ = false;
};

} // namespace velquin::ui
