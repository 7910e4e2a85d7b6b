/*
 * Helpers that work over Qt's own xcb connection and change which events it gets from a window.
 * select_events reports the bits it really had to add, and the caller hands that value to
 * unselect_events later, so bits selected before are left alone. The replies read here block until
 * the server answers, and XcbReply frees them.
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
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::uint32_t> select_events(xcb_connection_t* connection, xcb_window_t window, std::uint32_t wanted)
{
    // With a null error pointer xcb frees the error itself, so a window that is gone shows up as a
    // null reply.
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    if (!attributes) {
        return std::nullopt;
    }
    // With 0x30 wanted and 0x10 already set, `added` is 0x20 and the mask sent is 0x30. The
    // request replaces the whole mask, so the old bits must go along.
    const std::uint32_t added = wanted & ~attributes->your_event_mask;
    if (added != 0) {
        const std::uint32_t mask = attributes->your_event_mask | added;
        // The window may die meanwhile; its BadWindow is of no interest to Qt's error log.
        xcb_discard_reply(
            connection, xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask).sequence);
    }
    return added;
}

void unselect_events(xcb_connection_t* connection, xcb_window_t window, std::uint32_t added)
{
    if (added == 0) {
        return;
    }
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    if (!attributes) {
        return;
    }
    // The mask is read afresh, so bits selected since select_events survive.
    const std::uint32_t mask = attributes->your_event_mask & ~added;
    xcb_discard_reply(
        connection, xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask).sequence);
}

} // namespace velquin::ui
