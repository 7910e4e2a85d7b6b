// The X11 fullscreen watch. It selects PropertyChange on the root window (for _NET_ACTIVE_WINDOW) and
// PropertyChange plus StructureNotify on the active window (its _NET_WM_STATE; its unmap, destruction and moves).
// The events arrive on Qt's connection, so a native event filter sees them; the looks themselves run from the
// event loop, at most one queued at a time.

#include "ui/fullscreen_watch.hpp"
#include "ui/x11_connection.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace velquin::ui
{

namespace
{

constexpr std::uint32_t kActiveWindowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

ScreenArea to_area(const QRect& rect)
{
    return rect.isValid() ? ScreenArea{rect.x(), rect.y(), rect.width(), rect.height()} : ScreenArea{};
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
    atoms_.fullscreen = intern(connection, "_NET_WM_STATE_FULLSCREEN");
    atoms_.hidden = intern(connection, "_NET_WM_STATE_HIDDEN");
    root_mask_added_ = select_events(connection, root_, XCB_EVENT_MASK_PROPERTY_CHANGE).value_or(0);
    QCoreApplication::instance()->installNativeEventFilter(this);
    look(false);
}

FullscreenWatch::~FullscreenWatch()
{
    if (!x11_) {
        return;
    }
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    if (xcb_connection_t* connection = x11_connection()) {
        unselect_events(connection, followed_, followed_mask_added_);
        unselect_events(connection, root_, root_mask_added_);
        xcb_flush(connection);
    }
}

void FullscreenWatch::reevaluate()
{
    look(true);
}

void FullscreenWatch::look_soon()
{
    if (look_queued_) {
        return;
    }
    look_queued_ = true;
    // From the event loop, not from inside Qt's event dispatch; a burst of events costs one look.
    QMetaObject::invokeMethod(
        this,
        [this] {
            look_queued_ = false;
            look(true);
        },
        Qt::QueuedConnection);
}

void FullscreenWatch::look(bool announce)
{
    if (!x11_) {
        return;
    }
    const ActiveWindowFacts facts = read_active_window();
    const bool fullscreen = fullscreen_in_front(facts, atoms_, to_area(pet_monitor_()));
    if (fullscreen == active_) {
        return;
    }
    active_ = fullscreen;
    if (announce) {
        changed_(fullscreen);
    }
}

void FullscreenWatch::follow(std::uint32_t window)
{
    if (window == followed_) {
        return;
    }
    xcb_connection_t* connection = x11_connection();
    unselect_events(connection, followed_, followed_mask_added_);
    followed_ = XCB_WINDOW_NONE;
    followed_mask_added_ = 0;
    followed_fullscreen_ = false;
    if (window == XCB_WINDOW_NONE) {
        return;
    }
    if (const auto added = select_events(connection, window, kActiveWindowEvents)) {
        followed_ = window;
        followed_mask_added_ = *added;
    }
}

ActiveWindowFacts FullscreenWatch::read_active_window()
{
    xcb_connection_t* connection = x11_connection();
    const XcbReply<xcb_get_property_reply_t> active(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root_, active_atom_, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (active && active->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(active.get()) >= 4) {
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    }
    // Events are selected before the window is read, so a change after the read is announced.
    follow(window);
    ActiveWindowFacts facts;
    if (window == XCB_WINDOW_NONE) {
        return facts;
    }
    // All four questions go out together: one round trip.
    const auto attributes_cookie = xcb_get_window_attributes(connection, window);
    const auto state_cookie = xcb_get_property(connection, 0, window, state_atom_, XCB_ATOM_ATOM, 0, 64);
    const auto geometry_cookie = xcb_get_geometry(connection, window);
    const auto origin_cookie = xcb_translate_coordinates(connection, window, root_, 0, 0);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributes_cookie, nullptr), &std::free);
    const XcbReply<xcb_get_property_reply_t> state(
        xcb_get_property_reply(connection, state_cookie, nullptr), &std::free);
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometry_cookie, nullptr), &std::free);
    const XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, origin_cookie, nullptr), &std::free);
    facts.exists = attributes && geometry && origin;
    if (!facts.exists) {
        // Gone (the manager still names it): forget it, so a new window that reuses its id is followed afresh.
        followed_ = XCB_WINDOW_NONE;
        followed_mask_added_ = 0;
        followed_fullscreen_ = false;
        return facts;
    }
    facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (state && state->type == XCB_ATOM_ATOM && state->format == 32) {
        const int count = xcb_get_property_value_length(state.get()) / 4;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
        facts.states.assign(atoms, atoms + count);
    }
    facts.area = ScreenArea{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    followed_fullscreen_ = window == followed_
        && std::find(facts.states.begin(), facts.states.end(), atoms_.fullscreen) != facts.states.end();
    return facts;
}

bool FullscreenWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool matters = false;
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        matters = (property->window == root_ && property->atom == active_atom_)
            || (property->window == followed_ && followed_ != XCB_WINDOW_NONE && property->atom == state_atom_);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (destroyed->window == followed_ && followed_ != XCB_WINDOW_NONE) {
            // Nothing to take back on a destroyed window, and its id may come back on a new one.
            followed_ = XCB_WINDOW_NONE;
            followed_mask_added_ = 0;
            followed_fullscreen_ = false;
            matters = true;
        }
        break;
    }
    case XCB_UNMAP_NOTIFY:
        matters = followed_ != XCB_WINDOW_NONE
            && reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == followed_;
        break;
    case XCB_MAP_NOTIFY:
        matters =
            followed_ != XCB_WINDOW_NONE && reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == followed_;
        break;
    case XCB_CONFIGURE_NOTIFY:
        // A manager may set the fullscreen state before it resizes the window.
        matters =
            followed_fullscreen_ && reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == followed_;
        break;
    default:
        break;
    }
    if (matters) {
        look_soon();
    }
    return false; // Qt still sees every event
}

} // namespace velquin::ui
