#include "ui/pointer_tracker.hpp"
#include "ui/x11_connection.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

namespace velquin::ui
{

namespace
{

// X root coordinates are Qt's global coordinates only while no screen is scaled; otherwise Qt converts.
bool root_is_global()
{
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->devicePixelRatio() != 1.0) {
            return false;
        }
    }
    return true;
}

xcb_window_t root_of(xcb_connection_t* connection)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

} // namespace

PointerTracker::PointerTracker() = default;

PointerTracker::~PointerTracker()
{
    // An answer nobody collects would stay in xcb's queue for the connection's lifetime.
    if (asked_ && connection_) {
        xcb_discard_reply(static_cast<xcb_connection_t*>(connection_), *asked_);
    }
}

std::optional<QPoint> PointerTracker::position()
{
    if (!QGuiApplication::primaryScreen()) {
        return std::nullopt;
    }
    if (!looked_up_) {
        looked_up_ = true;
        xcb_connection_t* found = x11_connection();
        root_ = found ? root_of(found) : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        connection_ = root_ != XCB_WINDOW_NONE ? found : nullptr;
    }
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    const xcb_window_t root = root_;
    if (!connection || !root_is_global()) {
        return QCursor::pos();
    }
    const Clock::time_point now = Clock::now();
    std::optional<QPoint> answer;
    if (asked_) {
        const xcb_query_pointer_cookie_t cookie{*asked_};
        asked_.reset();
        if (now - asked_at_ <= kFreshFor) {
            // Normally here long ago; if the server is slow, this waits for it as a direct question would.
            const XcbReply<xcb_query_pointer_reply_t> reply(
                xcb_query_pointer_reply(connection, cookie, nullptr), &std::free);
            if (reply && reply->same_screen) {
                answer = QPoint(reply->root_x, reply->root_y);
            }
        } else {
            xcb_discard_reply(connection, cookie.sequence);
        }
    }
    if (!answer) {
        answer = QCursor::pos(); // the first read, or after a pause: ask and wait
    }
    asked_ = xcb_query_pointer(connection, root).sequence;
    asked_at_ = now;
    xcb_flush(connection);
    return answer;
}

} // namespace velquin::ui
