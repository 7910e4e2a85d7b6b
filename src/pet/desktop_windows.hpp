#pragma once
// The other programs' windows on the desktop as the pet's ground rule needs them, and the interface of whatever
// reports them (the window manager's lists on X11, the system's window lists on Windows and macOS). Toolkit-free:
// the sources live with the shells, the rules that read these records do not care where they came from.

#include "pet/screen_layout.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace velquin
{

/// What a window is for, as the window manager names it. Only `normal` and `dialog` windows are ground.
enum class DesktopWindowKind {
    normal,
    dialog,
    utility,
    toolbar,
    splash,
    dock,
    desktop,
    menu,
    tooltip,
    notification,
    other
};

/// One top-level window of the desktop.
struct DesktopWindow {
    /// The system's own id (an X window id, an HWND, a CGWindowID); stable while the window lives.
    std::uint64_t id = 0;
    /// The whole window with the window manager's decoration (title bar, borders), in global logical pixels.
    ScreenRect frame;
    DesktopWindowKind kind = DesktopWindowKind::normal;
    /// Shown on screen now (mapped and not minimised or otherwise hidden by the manager).
    bool visible = true;
    bool fullscreen = false;
    /// One of the pet's own windows (the character, its bubble, the conversation window).
    bool own = false;
    bool operator==(const DesktopWindow&) const = default;
};

/// Windows in stacking order, bottom first: a later window is drawn over an earlier one.
using DesktopWindowList = std::vector<DesktopWindow>;

/// A source of the desktop's window list.
///
/// Contract:
/// - `watch` reports the whole list once soon after it is called, then again each time something in it changed
///   (a window opened, closed, moved, resized, was minimised or restored, or changed its stacking). It reports from
///   the shell's event loop, never from inside `watch` itself and never after `stop`.
/// - While nothing changes it costs nothing: changes come as events, never from polling.
/// - `is_own(id)` tells the pet's own windows; those are reported with `own` set. It is asked on the event loop.
/// - A source that cannot see the desktop (no window manager list, Wayland) never reports; `available()` says so.
/// - Not thread-safe: create, use and destroy it on the GUI thread.
class DesktopWindowSource
{
public:
    using Callback = std::function<void(const DesktopWindowList&)>;
    using OwnTest = std::function<bool(std::uint64_t id)>;

    virtual ~DesktopWindowSource() = default;
    /// Whether this source can report the desktop's windows at all.
    virtual bool available() const = 0;
    /// Starts reporting to `changed`; a second call replaces the callback and reports again.
    virtual void watch(Callback changed, OwnTest is_own) = 0;
    /// Stops reporting; the source may be watched again later.
    virtual void stop() = 0;
};

} // namespace velquin
