#pragma once
// The platform's source of the desktop's window list (pet/desktop_windows.hpp): the window manager's lists and
// events on X11, the system's window lists on Windows and macOS. One file per platform, each built only there.

#include "pet/desktop_windows.hpp"

#include <memory>

namespace velquin::ui
{

/// The source for the platform the application runs on. Create it on the GUI thread after the QGuiApplication
/// exists; it lives no longer than the application. Without a desktop it can read (Qt not on X11, no window
/// manager list) it is still returned, with `available()` false, and never reports.
///
/// Coordinates are Qt's global logical pixels: the system's pixels divided by the primary screen's device pixel
/// ratio.
std::unique_ptr<DesktopWindowSource> make_desktop_window_source();

} // namespace velquin::ui
