#pragma once
// The desktop checks that must happen before the first Qt object exists: Qt aborts the process when it cannot
// reach a display, so the pet looks first and ends with a readable message instead.

#include "common/platform.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velquin::ui
{

/// Whether an X server answers at `display` (an xcb connection opened and closed again).
bool xcb_can_connect(const std::string& display);

/// The Qt platform plugin the pet must ask for, or absent to leave Qt's own choice. Under a Wayland session
/// (WAYLAND_DISPLAY set or XDG_SESSION_TYPE "wayland") without QT_QPA_PLATFORM this is "xcb": a Wayland client
/// can neither place its own window nor read the pointer, XWayland can. Windows and macOS: always absent.
std::optional<std::string> forced_qt_platform(const Platform& platform);

/// A readable message when Qt would find no usable display, absent when it will. Only X11 is checked (when
/// QT_QPA_PLATFORM is unset, or names xcb, or a Wayland session is sent to XWayland): DISPLAY must be set and
/// an X server must answer there. Another explicit platform plugin (offscreen, wayland, ...) is the user's choice
/// and is not second-guessed. `connect` is the X server probe (tests replace it).
std::optional<std::string> display_problem(
    const Platform& platform, const std::function<bool(const std::string&)>& connect = xcb_can_connect);

/// Both steps for the real process: sets QT_QPA_PLATFORM when `forced_qt_platform` asks for it, then returns
/// `display_problem`.
std::optional<std::string> prepare_display(const Platform& platform);

} // namespace velquin::ui
