// The X server probe, on systems whose desktop is X11 (or XWayland).

#include "ui/display_check.hpp"

#include <xcb/xcb.h>

namespace velquin::ui
{

bool xcb_can_connect(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect never returns null; failures come back as a connection in an error state.
    const bool usable = connection && xcb_connection_has_error(connection) == 0;
    if (connection) {
        xcb_disconnect(connection);
    }
    return usable;
}

} // namespace velquin::ui
