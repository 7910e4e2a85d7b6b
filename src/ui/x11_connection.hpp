#pragma once
// What the X11 desktop files share: Qt's own xcb connection and small helpers around its replies. X11 systems only.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace velquin::ui
{

/// An xcb reply, freed with free() as xcb requires.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

/// The application's xcb connection, or null when Qt does not run on X11 (Wayland, offscreen).
xcb_connection_t* x11_connection();

/// The atom named `name`, or XCB_ATOM_NONE when the server does not answer.
xcb_atom_t intern(xcb_connection_t* connection, const char* name);

/// Adds `wanted` to this client's event mask on `window`, keeping what Qt selected there. Returns the bits it
/// added (to take back later), or absent when the window is already gone.
std::optional<std::uint32_t> select_events(xcb_connection_t* connection, xcb_window_t window, std::uint32_t wanted);

/// Takes back the event bits `added` on `window` (a no-op for a window that is gone).
void unselect_events(xcb_connection_t* connection, xcb_window_t window, std::uint32_t added);

} // namespace velquin::ui
