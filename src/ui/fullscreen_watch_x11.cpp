// The X11 fullscreen watch: follows _NET_ACTIVE_WINDOW and the active window's _NET_WM_STATE.

#include "ui/fullscreen_watch.hpp"
#include "ui/x11_connection.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velquin::ui
{

namespace
{

/// Adds PropertyChangeMask to this client's event mask on `window`, keeping what Qt selected there.
void select_property_changes(xcb_connection_t* connection, xcb_window_t window)
{
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    if (!attributes) {
        return; // the window is already gone
    }
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

} // namespace

FullscreenWatch::FullscreenWatch(std::function<QRect()> pet_monitor, std::function<void(bool)> changed)
    : pet_monitor_(std::move(pet_monitor))
    , changed_(std::move(changed))
{
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        return;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem <= 0) {
        return;
    }
    x11_ = true;
    root_ = screens.data->root;
    active_atom_ = intern(connection, "_NET_ACTIVE_WINDOW");
    state_atom_ = intern(connection, "_NET_WM_STATE");
    fullscreen_atom_ = intern(connection, "_NET_WM_STATE_FULLSCREEN");
    select_property_changes(connection, root_);
    QCoreApplication::instance()->installNativeEventFilter(this);
    reevaluate();
}

FullscreenWatch::~FullscreenWatch()
{
    if (x11_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void FullscreenWatch::watch_properties(std::uint32_t window)
{
    if (window == watched_) {
        return;
    }
    watched_ = window;
    if (window != XCB_WINDOW_NONE) {
        select_property_changes(x11_connection(), window);
    }
}

void FullscreenWatch::reevaluate()
{
    if (!x11_) {
        return;
    }
    xcb_connection_t* connection = x11_connection();
    bool fullscreen = false;
    const XcbReply<xcb_get_property_reply_t> active(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root_, active_atom_, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (active && xcb_get_property_value_length(active.get()) >= 4) {
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    }
    watch_properties(window);
    if (window != XCB_WINDOW_NONE) {
        const XcbReply<xcb_get_property_reply_t> state(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, state_atom_, XCB_ATOM_ATOM, 0, 64), nullptr),
            &std::free);
        bool has_fullscreen_state = false;
        if (state) {
            const int count = xcb_get_property_value_length(state.get()) / 4;
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
            for (int i = 0; i < count; ++i) {
                has_fullscreen_state = has_fullscreen_state || atoms[i] == fullscreen_atom_;
            }
        }
        if (has_fullscreen_state) {
            const XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
            const XcbReply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(
                    connection, xcb_translate_coordinates(connection, window, root_, 0, 0), nullptr),
                &std::free);
            if (geometry && origin) {
                const QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
                fullscreen = covers_monitor(rect, pet_monitor_());
            }
        }
    }
    if (fullscreen != active_) {
        active_ = fullscreen;
        changed_(fullscreen);
    }
}

bool FullscreenWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    const bool root_active = property->window == root_ && property->atom == active_atom_;
    const bool watched_state = property->window == watched_ && property->atom == state_atom_;
    if (root_active || watched_state) {
        // Answered from the event loop, not from inside Qt's event dispatch.
        QMetaObject::invokeMethod(
            this, [this] { reevaluate(); }, Qt::QueuedConnection);
    }
    return false; // Qt still sees every event
}

} // namespace velquin::ui
