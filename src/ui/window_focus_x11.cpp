// The X11 side of keeping the pet out of the way (see window_focus.hpp).

#include "ui/window_focus.hpp"
#include "ui/x11_connection.hpp"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velquin::ui
{

namespace
{

// Takes the first screen's root; `rem` counts the screens left, so 0 means there is no screen data
// to read.
xcb_window_t root_window(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

} // namespace

// winId() creates the native window if there is none yet, which gives the property a window to sit
// on before the first show.
void keep_out_of_taskbar(QWidget& window)
{
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        return;
    }
    // Qt keeps the states already on an unmapped window and adds its own (stay-on-top) at the first show.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t states[] = {
        intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        intern(connection, "_NET_WM_STATE_SKIP_PAGER"),
    };
    // Append mode leaves states already in the property alone. 32 is the bits per item and 2 the
    // number of atoms in `states`, so a third atom needs a higher count.
    xcb_change_property(
        connection, XCB_PROP_MODE_APPEND, id, intern(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(connection);
}

std::optional<std::uint32_t> active_window()
{
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        return std::nullopt;
    }
    // The final 0 and 1 are offset and length in 32-bit units, so at most one window id is
    // fetched. Collecting the reply waits for the server.
    const auto cookie = xcb_get_property(
        connection, 0, root_window(connection), intern(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A property that isn't set still yields a reply, with type none and no data, so the null
    // check alone is not enough. The value length is in bytes: one id takes 4.
    if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    const auto window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return window == XCB_WINDOW_NONE ? std::nullopt : std::optional<std::uint32_t>(window);
}

void activate_window(std::uint32_t window)
{
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = intern(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager: the window manager honours it without focus-stealing checks
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_window_t root = root_window(connection);
    // The event goes to the root window, where the window manager listens through these two masks;
    // `event.window` only names the window to activate.
    xcb_send_event(connection,
        0,
        root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&event));
    // xcb buffers requests, so without the flush this one could wait until later traffic pushes it
    // out.
    xcb_flush(connection);
}

} // namespace velquin::ui
