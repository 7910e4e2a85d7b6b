// The X11 compositor probe and watch: the owner of _NET_WM_CM_S<screen>, followed with XFixes selection events.

#include "ui/compositor.hpp"
#include "ui/x11_connection.hpp"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <string>
#include <xcb/xfixes.h>

namespace velquin::ui
{

namespace
{

/// Only when Qt itself draws on X11 does the X server's compositor matter to the pet's windows.
bool qt_on_x11()
{
    return QGuiApplication::instance() && QGuiApplication::platformName() == "xcb";
}

/// A connection of our own to the display Qt uses (DISPLAY, as Qt gets no -display argument), with the number of
/// its default screen; null when the server does not answer.
xcb_connection_t* open_display(int& screen)
{
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

xcb_atom_t cm_selection(xcb_connection_t* connection, int screen)
{
    return intern(connection, ("_NET_WM_CM_S" + std::to_string(screen)).c_str());
}

bool has_owner(xcb_connection_t* connection, xcb_atom_t selection)
{
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

xcb_window_t root_of(xcb_connection_t* connection, int screen)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == screen) {
            return screens.data->root;
        }
    }
    return XCB_WINDOW_NONE;
}

} // namespace

bool compositor_running()
{
    // Asked over Qt's own connection: one of our own, opened for two questions, cost a millisecond of every start.
    xcb_connection_t* connection = qt_on_x11() ? x11_connection() : nullptr;
    if (!connection) {
        return false;
    }
    // Qt connected to DISPLAY, whose screen part names its default screen.
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    return has_owner(connection, cm_selection(connection, screen));
}

struct CompositorWatch::X11 {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    std::uint8_t first_event = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~X11()
    {
        notifier.reset();
        if (connection) {
            xcb_disconnect(connection);
        }
    }
};

CompositorWatch::CompositorWatch(std::function<void(bool)> changed)
    : changed_(std::move(changed))
{
    if (!qt_on_x11()) {
        return;
    }
    auto x11 = std::make_unique<X11>();
    int screen = 0;
    x11->connection = open_display(screen);
    if (!x11->connection) {
        return;
    }
    xcb_connection_t* connection = x11->connection;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    const xcb_window_t root = root_of(connection, screen);
    x11->selection = cm_selection(connection, screen);
    if (!xfixes || !xfixes->present || root == XCB_WINDOW_NONE || x11->selection == XCB_ATOM_NONE) {
        return;
    }
    x11->first_event = xfixes->first_event;
    // The server answers XFixes requests only after the client said which version it speaks.
    std::free(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    xcb_xfixes_select_selection_input(connection,
        root,
        x11->selection,
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the events are selected, so a change in between still arrives as an event.
    running_ = has_owner(connection, x11->selection);
    x11->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(x11->notifier.get(), &QSocketNotifier::activated, this, [this] { read_events(); });
    // Events that came in with the replies above wait in xcb's queue, where the notifier does not see them; the
    // server sent them before its answer about the owner, so that answer stands.
    while (xcb_generic_event_t* stale = xcb_poll_for_queued_event(connection)) {
        std::free(stale);
    }
    x11_ = std::move(x11);
}

CompositorWatch::~CompositorWatch() = default;

bool CompositorWatch::active() const
{
    return x11_ != nullptr;
}

void CompositorWatch::read_events()
{
    xcb_connection_t* connection = x11_->connection;
    bool running = running_;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
        const XcbReply<xcb_generic_event_t> event(raw, &std::free);
        if ((event->response_type & 0x7f) != x11_->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
            continue;
        }
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
        if (notify->selection == x11_->selection) {
            // A destroyed owner window or a closed owner client leaves the selection without an owner.
            running =
                notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_WINDOW_NONE;
        }
    }
    if (xcb_connection_has_error(connection) != 0) {
        // The X server is gone: its socket would stay readable for ever.
        x11_->notifier->setEnabled(false);
    }
    if (running != running_) {
        running_ = running;
        if (changed_) {
            changed_(running);
        }
    }
}

} // namespace velquin::ui
