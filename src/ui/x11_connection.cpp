/*
 * Gives the X11 window code Qt's own server connection, or null on other platforms, and looks up
 * atoms by name over it.
 */
#include "ui/x11_connection.hpp"

#include <QGuiApplication>
#include <cstring>

namespace velquin::ui
{

xcb_connection_t* x11_connection()
{
    if (QGuiApplication::platformName() != "xcb") {
        return nullptr;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    // The 0 is only_if_exists, so the server creates an atom it does not know yet.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace velquin::ui
