#pragma once
// What the X11 desktop files share: Qt's own xcb connection and small helpers around its replies. X11 systems only.

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace velquin::ui
{

/// An xcb reply, freed with free() as xcb requires.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

/// The application's xcb connection, or null when Qt does not run on X11 (Wayland, offscreen).
xcb_connection_t* x11_connection();

/// The atom named `name`, or XCB_ATOM_NONE when the server does not answer.
xcb_atom_t intern(xcb_connection_t* connection, const char* name);

} // namespace velquin::ui
