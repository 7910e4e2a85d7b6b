// The desktop's windows on X11, from the window manager's EWMH lists: _NET_CLIENT_LIST_STACKING for the windows
// in stacking order, and for each one its map state, _NET_WM_WINDOW_TYPE, _NET_WM_STATE and _NET_FRAME_EXTENTS
// (the decoration around the client, so the frame's top is the title bar's top).
//
// Nothing is polled. Events on Qt's own connection say when to look again: PropertyNotify on the root (the list
// changed) and on each client (its state, type or extents), ConfigureNotify on the root's children (a frame moved
// or was resized; SubstructureNotify on the root sees every frame without selecting on each) and on the clients
// (a manager that does not reparent), Map/Unmap/Destroy for the rest. A burst of events costs one look, run from
// the event loop; a look asks every question first and then collects the answers, one round trip for all windows.

#include "ui/desktop_window_source.hpp"
#include "ui/x11_connection.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace velquin::ui
{

namespace
{

constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
constexpr std::uint32_t kClientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
/// Managers nest a client at most a few windows deep inside its frame.
constexpr int kDeepestFrame = 4;

struct Atoms {
    xcb_atom_t stacking = XCB_ATOM_NONE;
    xcb_atom_t extents = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t hidden = XCB_ATOM_NONE;
    xcb_atom_t fullscreen = XCB_ATOM_NONE;
    std::map<xcb_atom_t, DesktopWindowKind> kinds;
};

Atoms intern_atoms(xcb_connection_t* connection)
{
    Atoms atoms;
    atoms.stacking = intern(connection, "_NET_CLIENT_LIST_STACKING");
    atoms.extents = intern(connection, "_NET_FRAME_EXTENTS");
    atoms.type = intern(connection, "_NET_WM_WINDOW_TYPE");
    atoms.state = intern(connection, "_NET_WM_STATE");
    atoms.pid = intern(connection, "_NET_WM_PID");
    atoms.hidden = intern(connection, "_NET_WM_STATE_HIDDEN");
    atoms.fullscreen = intern(connection, "_NET_WM_STATE_FULLSCREEN");
    const std::pair<const char*, DesktopWindowKind> kinds[] = {
        {"_NET_WM_WINDOW_TYPE_NORMAL", DesktopWindowKind::normal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", DesktopWindowKind::dialog},
        {"_NET_WM_WINDOW_TYPE_UTILITY", DesktopWindowKind::utility},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", DesktopWindowKind::toolbar},
        {"_NET_WM_WINDOW_TYPE_SPLASH", DesktopWindowKind::splash},
        {"_NET_WM_WINDOW_TYPE_DOCK", DesktopWindowKind::dock},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", DesktopWindowKind::desktop},
        {"_NET_WM_WINDOW_TYPE_MENU", DesktopWindowKind::menu},
        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", DesktopWindowKind::menu},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", DesktopWindowKind::menu},
        {"_NET_WM_WINDOW_TYPE_COMBO", DesktopWindowKind::menu},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", DesktopWindowKind::tooltip},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", DesktopWindowKind::notification},
        {"_NET_WM_WINDOW_TYPE_DND", DesktopWindowKind::other},
    };
    for (const auto& [name, kind] : kinds) {
        if (const xcb_atom_t atom = intern(connection, name); atom != XCB_ATOM_NONE) {
            atoms.kinds.emplace(atom, kind);
        }
    }
    return atoms;
}

template <typename T> std::vector<T> values_of(const xcb_get_property_reply_t* reply, std::uint8_t format)
{
    if (!reply || reply->format != format) {
        return {};
    }
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply));
    return std::vector<T>(data, data + xcb_get_property_value_length(reply) / static_cast<int>(sizeof(T)));
}

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

PropertyReply property_reply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    return PropertyReply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
}

class X11DesktopWindows final : public QObject, public QAbstractNativeEventFilter, public DesktopWindowSource
{
public:
    X11DesktopWindows()
    {
        connection_ = x11_connection();
        if (!connection_) {
            return;
        }
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        if (screens.rem <= 0) {
            connection_ = nullptr;
            return;
        }
        root_ = screens.data->root;
        atoms_ = intern_atoms(connection_);
    }

    ~X11DesktopWindows() override { stop(); }

    bool available() const override { return connection_ != nullptr && atoms_.stacking != XCB_ATOM_NONE; }

    void watch(Callback changed, OwnTest is_own) override
    {
        if (!available()) {
            return;
        }
        changed_ = std::move(changed);
        is_own_ = std::move(is_own);
        if (!watching_) {
            watching_ = true;
            root_added_ = select_events(connection_, root_, kRootEvents).value_or(0);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        reported_.reset();
        look_soon();
    }

    void stop() override
    {
        if (!watching_) {
            return;
        }
        watching_ = false;
        changed_ = nullptr;
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
        for (const auto& [window, added] : followed_) {
            unselect_events(connection_, window, added);
        }
        followed_.clear();
        frames_.clear();
        unselect_events(connection_, root_, root_added_);
        root_added_ = 0;
        xcb_flush(connection_);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (!watching_ || type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        bool matters = false;
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            matters = e->window == root_ ? e->atom == atoms_.stacking
                                         : followed_.count(e->window) != 0
                    && (e->atom == atoms_.state || e->atom == atoms_.extents || e->atom == atoms_.type);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            matters = frames_.count(e->window) != 0 || followed_.count(e->window) != 0;
            break;
        }
        case XCB_MAP_NOTIFY:
            matters = known(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
            break;
        case XCB_UNMAP_NOTIFY:
            matters = known(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
            break;
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            matters = known(window);
            // Nothing to take back on a destroyed window, and its id may come back on a new one.
            followed_.erase(window);
            break;
        }
        default:
            break;
        }
        if (matters) {
            look_soon();
        }
        return false; // Qt still sees every event
    }

private:
    bool known(xcb_window_t window) const { return frames_.count(window) != 0 || followed_.count(window) != 0; }

    void look_soon()
    {
        if (look_queued_) {
            return;
        }
        look_queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                look_queued_ = false;
                look();
            },
            Qt::QueuedConnection);
    }

    void look()
    {
        if (!watching_) {
            return;
        }
        DesktopWindowList windows = read();
        if (reported_ && *reported_ == windows) {
            return;
        }
        reported_ = windows;
        if (changed_) {
            const Callback changed = changed_; // the callback may stop or re-watch
            changed(windows);
        }
    }

    /// The clients in stacking order, bottom first; empty without a manager list.
    std::vector<xcb_window_t> clients()
    {
        const PropertyReply list = property_reply(
            connection_, xcb_get_property(connection_, 0, root_, atoms_.stacking, XCB_ATOM_WINDOW, 0, 4096));
        return values_of<xcb_window_t>(list.get(), 32);
    }

    /// Follows the clients of the new list (their properties and structure) and lets go of the others.
    void follow(const std::vector<xcb_window_t>& clients)
    {
        const std::set<xcb_window_t> wanted(clients.begin(), clients.end());
        for (auto it = followed_.begin(); it != followed_.end();) {
            if (wanted.count(it->first) == 0) {
                unselect_events(connection_, it->first, it->second);
                it = followed_.erase(it);
            } else {
                ++it;
            }
        }
        for (const xcb_window_t window : clients) {
            if (followed_.count(window) == 0) {
                if (const auto added = select_events(connection_, window, kClientEvents)) {
                    followed_.emplace(window, *added);
                }
            }
        }
    }

    /// The frame of each client: its ancestor that is a child of the root (the client itself when unparented).
    void find_frames(const std::vector<xcb_window_t>& clients)
    {
        frames_.clear();
        std::vector<xcb_window_t> looking = clients;
        std::vector<std::size_t> owner(clients.size());
        for (std::size_t i = 0; i < owner.size(); ++i) {
            owner[i] = i;
        }
        for (int depth = 0; depth < kDeepestFrame && !looking.empty(); ++depth) {
            std::vector<xcb_query_tree_cookie_t> cookies;
            cookies.reserve(looking.size());
            for (const xcb_window_t window : looking) {
                cookies.push_back(xcb_query_tree(connection_, window));
            }
            std::vector<xcb_window_t> next;
            for (std::size_t i = 0; i < looking.size(); ++i) {
                const XcbReply<xcb_query_tree_reply_t> tree(
                    xcb_query_tree_reply(connection_, cookies[i], nullptr), &std::free);
                if (!tree) {
                    continue;
                }
                if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) {
                    frames_.insert(looking[i]);
                } else {
                    next.push_back(tree->parent);
                }
            }
            looking = std::move(next);
        }
    }

    DesktopWindowList read()
    {
        const std::vector<xcb_window_t> list = clients();
        follow(list);
        find_frames(list);
        struct Asked {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t origin;
            xcb_get_property_cookie_t type;
            xcb_get_property_cookie_t state;
            xcb_get_property_cookie_t extents;
            xcb_get_property_cookie_t pid;
        };
        std::vector<Asked> asked;
        asked.reserve(list.size());
        for (const xcb_window_t window : list) {
            asked.push_back({xcb_get_window_attributes(connection_, window),
                xcb_get_geometry(connection_, window),
                xcb_translate_coordinates(connection_, window, root_, 0, 0),
                xcb_get_property(connection_, 0, window, atoms_.type, XCB_ATOM_ATOM, 0, 32),
                xcb_get_property(connection_, 0, window, atoms_.state, XCB_ATOM_ATOM, 0, 64),
                xcb_get_property(connection_, 0, window, atoms_.extents, XCB_ATOM_CARDINAL, 0, 4),
                xcb_get_property(connection_, 0, window, atoms_.pid, XCB_ATOM_CARDINAL, 0, 1)});
        }
        const double scale = pixel_ratio();
        const auto logical = [scale](double value) { return static_cast<int>(std::lround(value / scale)); };
        const auto own_pid = static_cast<std::uint32_t>(getpid());
        DesktopWindowList windows;
        windows.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection_, asked[i].attributes, nullptr), &std::free);
            const XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection_, asked[i].geometry, nullptr), &std::free);
            const XcbReply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(connection_, asked[i].origin, nullptr), &std::free);
            const PropertyReply type = property_reply(connection_, asked[i].type);
            const PropertyReply state = property_reply(connection_, asked[i].state);
            const PropertyReply extents = property_reply(connection_, asked[i].extents);
            const PropertyReply pid = property_reply(connection_, asked[i].pid);
            if (!attributes || !geometry || !origin) {
                continue; // gone since the list was read
            }
            DesktopWindow window;
            window.id = list[i];
            // [left, right, top, bottom]; absent for an undecorated window.
            std::vector<std::uint32_t> frame = values_of<std::uint32_t>(extents.get(), 32);
            frame.resize(4, 0);
            const int left = origin->dst_x - static_cast<int>(frame[0]);
            const int top = origin->dst_y - static_cast<int>(frame[2]);
            const int width = geometry->width + static_cast<int>(frame[0] + frame[1]);
            const int height = geometry->height + static_cast<int>(frame[2] + frame[3]);
            window.frame = ScreenRect{logical(left),
                logical(top),
                logical(left + width) - logical(left),
                logical(top + height) - logical(top)};
            const std::vector<xcb_atom_t> types = values_of<xcb_atom_t>(type.get(), 32);
            window.kind = DesktopWindowKind::normal; // EWMH: a managed window without a type is a normal one
            for (const xcb_atom_t atom : types) {
                if (const auto known = atoms_.kinds.find(atom); known != atoms_.kinds.end()) {
                    window.kind = known->second;
                    break; // the first type the manager knows is the one that counts
                }
            }
            const std::vector<xcb_atom_t> states = values_of<xcb_atom_t>(state.get(), 32);
            const auto has = [&](xcb_atom_t atom) {
                return atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) != states.end();
            };
            window.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !has(atoms_.hidden);
            window.fullscreen = has(atoms_.fullscreen);
            const std::vector<std::uint32_t> pids = values_of<std::uint32_t>(pid.get(), 32);
            window.own = (!pids.empty() && pids.front() == own_pid) || (is_own_ && is_own_(window.id));
            windows.push_back(window);
        }
        return windows;
    }

    static double pixel_ratio()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    Atoms atoms_;
    bool watching_ = false;
    bool look_queued_ = false;
    std::uint32_t root_added_ = 0;
    /// The clients this source selected events on, with the bits it added there.
    std::map<xcb_window_t, std::uint32_t> followed_;
    /// The clients' frames (children of the root), whose ConfigureNotify comes through the root.
    std::set<xcb_window_t> frames_;
    std::optional<DesktopWindowList> reported_;
    Callback changed_;
    OwnTest is_own_;
};

} // namespace

std::unique_ptr<DesktopWindowSource> make_desktop_window_source()
{
    return std::make_unique<X11DesktopWindows>();
}

} // namespace velquin::ui
