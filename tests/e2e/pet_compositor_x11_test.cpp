// The real launch_pet on a virtual X display with a window manager (openbox) and a compositing manager (picom,
// xrender backend) over a bright desktop: the pet starts in the translucent Qt window, whose outline blends into
// the desktop (pixels between the desktop's and the character's colours, which the plain window's one-bit shape
// cannot give); "AI 对话" opens the conversation window, where a typed message gets the local reply; stopping
// picom puts the plain window in its place (same place, no black box, the conversation window stays) and a new
// picom brings the Qt window back. Without a compositor the plain window is chosen, unless PET_WINDOW=qt asks
// for the Qt window, which comes with a warning. Every wait polls with a deadline.

#include "x11_session.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <xcb/xcb.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;

constexpr std::uint32_t kDesktopColour = 0xFFE066; // bright yellow, a colour the character does not use
constexpr const char* kConversationTitle = "Velquin · AI 对话";

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

/// A connection to the test's X server for the whole test. It also keeps the server from resetting itself (and
/// dropping the desktop's colour) whenever its last client leaves, as Xvfb does.
class XServer
{
public:
    XServer()
        : c_(xcb_connect(nullptr, nullptr))
    {
    }
    ~XServer() { xcb_disconnect(c_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool usable() const { return xcb_connection_has_error(c_) == 0; }
    xcb_connection_t* get() const { return c_; }
    /// Waits until everything sent so far has been handled.
    void sync() const { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_;
};

/// Paints the desktop in one colour the way wallpaper setters do: a root background pixmap, named in
/// _XROOTPMAP_ID, which is where a compositing manager takes the desktop from.
void paint_desktop(const XServer& x, std::uint32_t rgb)
{
    xcb_connection_t* c = x.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, 8, 8);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t all{0, 0, 8, 8};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    x.sync();
}

/// Whether the selection `name` has an owner (a window manager holds WM_S0, a compositor _NET_WM_CM_S0).
bool selection_owned(const XServer& x, const char* name)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), atom(x.get(), name)), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

bool wait_for_selection(const XServer& x, const char* name, bool owned, double seconds)
{
    return wait_for<bool>(seconds, [&]() -> std::optional<bool> {
        return selection_owned(x, name) == owned ? std::optional(true) : std::nullopt;
    }).has_value();
}

/// The text of the CLIPBOARD selection as UTF-8, asked from its owner like any pasting program does.
std::string clipboard_text(const XServer& x)
{
    xcb_connection_t* c = x.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c,
        XCB_COPY_FROM_PARENT,
        window,
        screen->root,
        0,
        0,
        1,
        1,
        0,
        XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT,
        0,
        nullptr);
    const xcb_atom_t property = atom(c, "VELQUIN_PASTE");
    xcb_convert_selection(c, window, atom(c, "CLIPBOARD"), atom(c, "UTF8_STRING"), property, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::string text;
    const auto notified = wait_for<bool>(
        10,
        [&]() -> std::optional<bool> {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                const bool done = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
                std::free(event);
                if (done) {
                    return true;
                }
            }
            return std::nullopt;
        },
        20);
    if (notified) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (reply) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
    }
    xcb_destroy_window(c, window);
    x.sync();
    return text;
}

/// The colour depth of a window: 32 for the Qt window's per-pixel alpha, 24 for the plain window.
int window_depth(const std::string& id)
{
    std::smatch m;
    const std::string info = sh("xwininfo -id " + id);
    return std::regex_search(info, m, std::regex(R"(Depth:\s+(\d+))")) ? std::stoi(m[1]) : 0;
}

/// Where a window's inside is on the screen (xdotool counts a window manager's title bar in).
std::optional<Geometry> inner_geometry(const std::string& id)
{
    const std::string info = sh("xwininfo -id " + id);
    std::smatch x, y, w, h;
    if (!std::regex_search(info, x, std::regex(R"(Absolute upper-left X:\s+(-?\d+))"))
        || !std::regex_search(info, y, std::regex(R"(Absolute upper-left Y:\s+(-?\d+))"))
        || !std::regex_search(info, w, std::regex(R"(Width:\s+(\d+))"))
        || !std::regex_search(info, h, std::regex(R"(Height:\s+(\d+))"))) {
        return std::nullopt;
    }
    return Geometry{std::stoi(x[1]), std::stoi(y[1]), std::stoi(w[1]), std::stoi(h[1])};
}

/// The one visible pet window of colour depth `depth` (the other kind may still be on its way out).
std::optional<std::string> wait_for_pet_window(int depth, double seconds)
{
    return wait_for<std::string>(seconds, [&]() -> std::optional<std::string> {
        const auto ids = visible_windows("--name '^Velquin$'");
        return ids.size() == 1 && window_depth(ids.front()) == depth ? std::optional(ids.front()) : std::nullopt;
    });
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

/// The pixels of an area of a screenshot, row by row.
class Pixels
{
public:
    Pixels(const std::string& shot, const Geometry& area, const std::string& scratch)
        : w_(area.w)
        , h_(area.h)
    {
        sh("convert " + shot + " -crop " + std::to_string(area.w) + "x" + std::to_string(area.h) + "+"
            + std::to_string(area.x) + "+" + std::to_string(area.y) + " +repage -depth 8 rgb:" + scratch);
        std::ifstream in(scratch, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    bool valid() const { return bytes_.size() == static_cast<std::size_t>(w_) * h_ * 3; }
    Rgb at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * w_ + x) * 3;
        return {static_cast<unsigned char>(bytes_[i]),
            static_cast<unsigned char>(bytes_[i + 1]),
            static_cast<unsigned char>(bytes_[i + 2])};
    }
    int w() const { return w_; }
    int h() const { return h_; }

private:
    int w_;
    int h_;
    std::string bytes_;
};

bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

/// The outline of the character: every drawn pixel next to the desktop, with the drawn pixel two steps further in.
/// `blended` counts outline pixels that lie between the desktop colour and that inner colour (a partial
/// coverage drawn over the desktop); a one-bit shape gives only the character's own colours there.
struct Outline {
    int pixels = 0;
    int blended = 0;
};

Outline outline_of(const Pixels& p, const Rgb& desktop)
{
    Outline outline;
    const auto is_desktop = [&](int x, int y) { return near(p.at(x, y), desktop, 6); };
    for (int y = 2; y < p.h() - 2; ++y) {
        for (int x = 2; x < p.w() - 2; ++x) {
            if (is_desktop(x, y)) {
                continue;
            }
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (!is_desktop(x + dx, y + dy)) {
                    continue;
                }
                const Rgb edge = p.at(x, y);
                const Rgb inner = p.at(x - 2 * dx, y - 2 * dy);
                const double d[3] = {
                    double(inner.r - desktop.r), double(inner.g - desktop.g), double(inner.b - desktop.b)};
                const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                if (is_desktop(x - 2 * dx, y - 2 * dy) || length < 30.0 * 30.0) {
                    break; // a one-pixel sliver, or an inner colour too close to the desktop to tell
                }
                const double e[3] = {
                    double(edge.r - desktop.r), double(edge.g - desktop.g), double(edge.b - desktop.b)};
                const double t = (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / length;
                double off_line = 0;
                for (int k = 0; k < 3; ++k) {
                    off_line = std::max(off_line, std::abs(e[k] - t * d[k]));
                }
                ++outline.pixels;
                outline.blended += t > 0.1 && t < 0.9 && off_line < 24 ? 1 : 0;
                break;
            }
        }
    }
    return outline;
}

/// The desktop colour as the screen shows it (a corner far from every window).
Rgb desktop_colour(const std::string& shot, const std::string& scratch)
{
    return Pixels(shot, Geometry{1270, 790, 1, 1}, scratch).at(0, 0);
}

/// Waits until the window shows the character (some pixels that are not the desktop) and measures its outline.
std::optional<Outline> drawn_outline(const Geometry& window, const PetFolder& folder)
{
    const std::string shot = folder.child("outline.png");
    return wait_for<Outline>(30, [&]() -> std::optional<Outline> {
        screenshot(shot);
        const Pixels pixels(shot, window, folder.child("outline.rgb"));
        if (!pixels.valid()) {
            return std::nullopt;
        }
        const Outline outline = outline_of(pixels, desktop_colour(shot, folder.child("corner.rgb")));
        return outline.pixels > 100 ? std::optional(outline) : std::nullopt;
    });
}

/// Starts openbox and paints the desktop; absent when the window manager did not come up.
std::unique_ptr<BackgroundProcess> start_desktop(const XServer& x, const PetFolder& folder)
{
    paint_desktop(x, kDesktopColour);
    auto openbox = std::make_unique<BackgroundProcess>(
        "/usr/bin/openbox", std::vector<std::string>{}, folder.str(), folder.child("openbox.txt"));
    return wait_for_selection(x, "WM_S0", true, 60) ? std::move(openbox) : nullptr;
}

std::unique_ptr<BackgroundProcess> start_picom(const XServer& x, const PetFolder& folder)
{
    auto picom = std::make_unique<BackgroundProcess>("/usr/bin/picom",
        std::vector<std::string>{"--backend", "xrender", "--config", "/dev/null"},
        folder.str(),
        folder.child("picom.txt"));
    return wait_for_selection(x, "_NET_WM_CM_S0", true, 60) ? std::move(picom) : nullptr;
}

std::optional<Geometry> open_menu_on(const Geometry& window)
{
    // The middle of the figure, a little below its head, is always drawn.
    return open_pet_menu(window.x + window.w / 2, window.y + window.h / 2, 30);
}

TEST(PetOnCompositedX11, TranslucentWindowConversationAndSwapWhenPicomStops)
{
    if (!on_private_display()) {
        run_on_private_display("PetOnCompositedX11.TranslucentWindowConversationAndSwapWhenPicomStops", 400);
        return;
    }
    const XServer x;
    ASSERT_TRUE(x.usable());
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nMEMORY_ENABLED=true\n");
    const auto openbox = start_desktop(x, folder);
    ASSERT_TRUE(openbox) << "openbox did not start: " << folder.read("openbox.txt");
    auto picom = start_picom(x, folder);
    ASSERT_TRUE(picom) << "picom did not start: " << folder.read("picom.txt");

    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    const auto qt_window = wait_for_pet_window(32, 90);
    ASSERT_TRUE(qt_window) << "no translucent pet window\n" << folder.output();
    EXPECT_NE(folder.output().find("[启动信息] 透明窗口：Qt模式（检测到窗口合成器）"), std::string::npos)
        << folder.output();
    const auto placed = window_geometry(*qt_window);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->x, 400);
    EXPECT_EQ(placed->y, 300);

    // Soft edges: most of the outline is a blend of the character and the desktop.
    const auto soft = drawn_outline(*placed, folder);
    ASSERT_TRUE(soft) << "the character was not drawn";
    EXPECT_GT(soft->blended * 3, soft->pixels) << soft->blended << " of " << soft->pixels << " outline pixels blend";
    fs::copy_file(folder.child("outline.png"), folder.child("qt_window.png"));

    // "AI 对话" opens the conversation window; the typed message and the local reply both land in it.
    const auto menu = open_menu_on(*placed);
    ASSERT_TRUE(menu) << "no menu opened";
    choose_menu_entry(*menu, kMenuChat);
    const auto conversation = wait_for_window(kConversationTitle, 30);
    ASSERT_TRUE(conversation) << "the conversation window did not open\n" << folder.output();
    const auto focused = wait_for<bool>(30, [&]() -> std::optional<bool> {
        const std::string id = sh("xdotool getwindowfocus 2>/dev/null");
        return std::stoul("0" + id.substr(0, id.find('\n'))) == std::stoul(*conversation) ? std::optional(true)
                                                                                          : std::nullopt;
    });
    ASSERT_TRUE(focused) << "the conversation window did not get the keyboard focus";
    sh("xdotool type --delay 60 hello && xdotool sleep 0.2 key Return");
    const auto turn = wait_for<std::pair<std::string, std::string>>(30, [&] { return folder.latest_memory_turn(); });
    ASSERT_TRUE(turn) << "no turn stored\n" << folder.output();
    EXPECT_EQ(turn->first, "hello");
    ASSERT_FALSE(turn->second.empty());
    // "复制全部" (first button of the row over the input box) copies the window's transcript.
    const auto window = inner_geometry(*conversation);
    ASSERT_TRUE(window);
    const auto transcript = wait_for<std::string>(20, [&]() -> std::optional<std::string> {
        sh("xdotool mousemove " + std::to_string(window->x + 54) + " " + std::to_string(window->y + window->h - 117)
            + " sleep 0.2 click 1 sleep 0.3");
        const std::string text = clipboard_text(x);
        return text.find(turn->second) != std::string::npos ? std::optional(text) : std::nullopt;
    });
    ASSERT_TRUE(transcript) << "the reply is not in the conversation window: " << clipboard_text(x);
    EXPECT_LT(transcript->find("hello"), transcript->find(turn->second)) << *transcript;

    // picom stops: the plain window takes the Qt window's place; the desktop shows around the character, the
    // outline is hard, the conversation window stays, the pet runs on.
    kill(picom->pid(), SIGTERM);
    ASSERT_TRUE(picom->wait_exit(30));
    const auto plain_window = wait_for_pet_window(24, 30);
    ASSERT_TRUE(plain_window) << "no plain window after picom stopped\n" << folder.output();
    EXPECT_NE(folder.output().find("[状态信息] 窗口合成器已退出，改用备用窗口"), std::string::npos);
    const auto plain_place = window_geometry(*plain_window);
    ASSERT_TRUE(plain_place);
    EXPECT_EQ(plain_place->x, 400);
    EXPECT_EQ(plain_place->y, 300);
    const auto hard = drawn_outline(*plain_place, folder);
    ASSERT_TRUE(hard) << "the character was not drawn in the plain window";
    EXPECT_LT(hard->blended * 20, hard->pixels) << hard->blended << " of " << hard->pixels << " outline pixels blend";
    fs::copy_file(folder.child("outline.png"), folder.child("plain_window.png"));
    const Rgb corner = Pixels(folder.child("plain_window.png"),
        Geometry{plain_place->x, plain_place->y, 1, 1},
        folder.child("plain_corner.rgb"))
                           .at(0, 0);
    EXPECT_TRUE(near(corner, desktop_colour(folder.child("plain_window.png"), folder.child("corner.rgb")), 6))
        << "the window's corner shows the desktop, not a black box";
    EXPECT_EQ(visible_windows(std::string("--name '^") + kConversationTitle + "$'").size(), 1u);
    EXPECT_FALSE(pet->wait_exit(0.5)) << "the pet keeps running";

    // A new picom: the Qt window comes back.
    picom = start_picom(x, folder);
    ASSERT_TRUE(picom);
    ASSERT_TRUE(wait_for_pet_window(32, 30)) << "the Qt window did not come back\n" << folder.output();
    EXPECT_NE(folder.output().find("[状态信息] 窗口合成器已恢复，改回Qt透明窗口"), std::string::npos);

    const auto back = window_geometry(*wait_for_pet_window(32, 5));
    ASSERT_TRUE(back);
    const auto quit_menu = open_menu_on(*back);
    ASSERT_TRUE(quit_menu) << "no menu opened";
    choose_menu_entry(*quit_menu, kMenuQuit);
    const auto code = pet->wait_exit(60);
    ASSERT_TRUE(code) << "the pet did not end after 退出";
    EXPECT_EQ(*code, 0) << folder.output();
}

TEST(PetOnCompositedX11, WithoutACompositorAutoTakesThePlainWindowAndQtIsWarnedAbout)
{
    if (!on_private_display()) {
        run_on_private_display("PetOnCompositedX11.WithoutACompositorAutoTakesThePlainWindowAndQtIsWarnedAbout");
        return;
    }
    const XServer x;
    ASSERT_TRUE(x.usable());
    PetFolder folder;
    const auto openbox = start_desktop(x, folder);
    ASSERT_TRUE(openbox) << "openbox did not start: " << folder.read("openbox.txt");
    ASSERT_FALSE(selection_owned(x, "_NET_WM_CM_S0"));

    const struct {
        const char* config;
        int depth;
        const char* line;
        bool warned;
    } rows[] = {
        {"", 24, "[启动信息] 透明窗口：备用窗口（未检测到窗口合成器）", false},
        {"PET_WINDOW=qt\n", 32, "[启动信息] 透明窗口：Qt模式（PET_WINDOW=qt，未检测到窗口合成器）", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        folder.write("pet_config.ini", std::string("[DEFAULT]\n") + row.config);
        const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
        ASSERT_TRUE(wait_for_pet_window(row.depth, 90)) << folder.output();
        const std::string out = folder.output();
        EXPECT_NE(out.find(row.line), std::string::npos) << out;
        EXPECT_EQ(out.find("警告：没有检测到窗口合成器") != std::string::npos, row.warned) << out;
        kill(pet->pid(), SIGTERM); // the pet quits through its own menu action
        const auto code = pet->wait_exit(60);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0) << out;
    }
}

} // namespace
} // namespace velquin
