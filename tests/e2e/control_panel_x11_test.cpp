// The real control panel on a virtual X display, driven with the mouse: its buttons start, direct and stop a real
// pet from a copy of the program folder, `launch_pet --control-panel` opens the same window, and the preview
// button runs the real preview tool and hands the sheet to the desktop's opener. Each effect is read back from
// the files the programs write; every wait polls with a deadline.
//
// There is no window manager: the panel lands at the screen's top-left corner at its default 560x840, so points
// inside the window are stable. They were measured on screenshots of the panel under Xvfb with the team's font
// (see kStartButton and the rest below); every click is made relative to the window's reported position.

#include "common/json_io.hpp"
#include "panel/status_text.hpp"
#include "process_runner.hpp"
#include "x11_session.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/types.h>
#include <xcb/xcb.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;
using json_io::Json;

const std::string kPanelTitle = "Velquin控制面板";
constexpr int kPanelWidth = 560;
// The default 560x840 (the page plus the pinned result line) fits the 1280x1024 display these tests use.
constexpr int kPanelHeight = 840;
constexpr const char* kScreen = "1280x1024x24";

/// A point inside the panel window, relative to its top-left corner.
struct Point {
    int x;
    int y;
};

// On the page scrolled to the top, relative to the top edge of the dark "启动Velquin" button, which is found on a
// screenshot: the top card above it grows when a line wraps (a long running line) or a control is added. With the
// panel as first measured, that edge is 247 pixels below the window's top. The grid's buttons are 36 pixels tall:
// a click at their middle still hits when the running line wraps or unwraps just before it.
constexpr Point kStartButton{100, 18}; // "启动Velquin"
constexpr Point kStopButton{272, 18}; // "停止Velquin", its neighbour
constexpr Point kWaveButton{277, 481}; // "挥手" in the "动作测试" row
constexpr int kRuntimeLineY = 134; // the "运行：…" line in the top card, from x 30 to 510
constexpr Point kPagePoint{280, 500}; // anywhere on the page, to turn the wheel over
// "生成动作预览图" with the page scrolled to its top and then `kPreviewScroll` wheel steps down: counted from the top,
// so cards below the appearance card do not move it.
constexpr Point kPreviewButton{92, 271};
constexpr int kPreviewScroll = 10;

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// A program folder holding copies of the pet, the panel and the preview tool beside the default character, and
/// a stand-in for the desktop's opener that writes down what it was asked to open.
class PanelFolder : public PetFolder
{
public:
    PanelFolder()
        : panel(child("control_panel"))
        , opener_log(child("opened.txt"))
    {
        fs::copy_file(testing::build_dir() + "/control_panel", panel);
        fs::create_directory(child("tools"));
        fs::copy_file(testing::build_dir() + "/tools/preview_actions", child("tools/preview_actions"));
        write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + opener_log + "'\n");
        fs::permissions(child("bin/xdg-open"), fs::perms::owner_all, fs::perm_options::add);
    }

    /// Starts `program` with the stand-in opener first on its PATH and `env` ("NAME=value") added; output goes to
    /// `panel.txt`.
    std::unique_ptr<BackgroundProcess> start_with_opener(const std::string& program,
        const std::vector<std::string>& args,
        const std::vector<std::string>& env = {}) const
    {
        std::vector<std::string> env_args{"PATH=" + child("bin") + ":" + std::getenv("PATH")};
        env_args.insert(env_args.end(), env.begin(), env.end());
        env_args.push_back(program);
        env_args.insert(env_args.end(), args.begin(), args.end());
        return std::make_unique<BackgroundProcess>("/usr/bin/env", env_args, str(), child("panel.txt"));
    }

    std::string panel_output() const { return fs::exists(child("panel.txt")) ? read("panel.txt") : std::string(); }

    /// The status snapshot, once there is a readable one.
    std::optional<Json> status() const
    {
        std::ifstream in(child("pet_status.json"), std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        try {
            Json status = json_io::parse(std::string((std::istreambuf_iterator<char>(in)), {}));
            if (status.is_object() && status.contains("updated_at") && status["updated_at"].is_number()) {
                return status;
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    /// The first snapshot written after `since` that satisfies `wanted`.
    std::optional<Json> wait_for_status(
        double since, const std::function<bool(const Json&)>& wanted, double seconds) const
    {
        return wait_for<Json>(seconds, [&]() -> std::optional<Json> {
            auto s = status();
            return s && (*s)["updated_at"].get<double>() > since && wanted(*s) ? s : std::nullopt;
        });
    }

    std::string panel;
    std::string opener_log;
};

bool is_zombie(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || stat.size() < paren + 3 || stat[paren + 2] == 'Z';
}

/// Live processes running a program file from `folder`, with their working folders.
std::vector<std::pair<pid_t, std::string>> programs_in(const std::string& folder)
{
    std::vector<std::pair<pid_t, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code gone;
        const std::string exe = fs::read_symlink(entry.path() / "exe", gone).string();
        if (gone || exe.rfind(folder + "/", 0) != 0) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (!is_zombie(pid)) {
            found.emplace_back(pid, fs::read_symlink(entry.path() / "cwd", gone).string());
        }
    }
    return found;
}

/// The pid of a running `launch_pet` copy of `folder` working in that folder.
std::optional<pid_t> running_pet(const PanelFolder& folder)
{
    for (const auto& [pid, cwd] : programs_in(folder.str())) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == folder.program && cwd == folder.str()) {
            return pid;
        }
    }
    return std::nullopt;
}

/// Kills whatever still runs from the folder when the test ends: the pet the panel starts is detached from it.
class LeftoverKiller
{
public:
    explicit LeftoverKiller(std::string folder)
        : folder_(std::move(folder))
    {
    }
    ~LeftoverKiller()
    {
        for (const auto& [pid, cwd] : programs_in(folder_)) {
            kill(pid, SIGKILL);
        }
    }
    LeftoverKiller(const LeftoverKiller&) = delete;
    LeftoverKiller& operator=(const LeftoverKiller&) = delete;

private:
    std::string folder_;
};

/// Clicks `at` inside the window, `below` pixels further down.
void click(const Geometry& window, Point at, int below = 0)
{
    sh("xdotool mousemove " + std::to_string(window.x + at.x) + " " + std::to_string(window.y + at.y + below)
        + " sleep 0.2 click 1");
}

/// Turns the wheel over the page far enough to reach its top or bottom end.
void scroll_to_end(const Geometry& window, bool down)
{
    sh("xdotool mousemove " + std::to_string(window.x + kPagePoint.x) + " " + std::to_string(window.y + kPagePoint.y)
        + " sleep 0.2 click --repeat 25 --delay 40 " + (down ? "5" : "4"));
}

/// The window-relative height of the start button's dark top edge on the page scrolled to the top, once drawn.
std::optional<int> start_button_top(const std::string& shot, const Geometry& window)
{
    const int x = window.x + kStartButton.x - 70; // inside the button, left of its text
    const int from = window.y + 60; // below the dark header
    std::istringstream pixels(sh("convert " + shot + " -crop 1x" + std::to_string(window.h - 100) + "+"
        + std::to_string(x) + "+" + std::to_string(from) + " +repage txt:-"));
    int row = 0;
    for (std::string line; std::getline(pixels, line);) {
        const auto hash = line.find('#');
        if (hash == std::string::npos || line[0] == '#') {
            continue; // ImageMagick's header line
        }
        const long rgb = std::strtol(line.substr(hash + 1, 6).c_str(), nullptr, 16);
        if ((rgb & 0xC0C0C0) == 0) { // every channel below 0x40: the button's frame or face, hovered or not
            return from + row - window.y;
        }
        ++row;
    }
    return std::nullopt;
}

/// Clicks a point given relative to the start button's top edge, measured on a fresh screenshot.
void click_on_grid(const Geometry& window, Point at, const std::string& shot)
{
    screenshot(shot);
    const auto top = start_button_top(shot, window);
    ASSERT_TRUE(top) << "no start button on the page";
    ASSERT_LT(*top + at.y, window.h - 5) << "the button is below the window's edge";
    click(window, at, *top);
}

/// What the close button in a window manager's frame does: asks the window's program to close it.
void ask_to_close(const std::string& window_id)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::stoul(window_id));
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // A round trip: the server has handled the message before the connection goes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

/// The panel's window, once it is shown; `owner` is the process that must have opened it.
std::optional<std::pair<std::string, Geometry>> wait_for_panel(pid_t owner)
{
    const auto window = wait_for_window(kPanelTitle, 60);
    if (!window) {
        return std::nullopt;
    }
    EXPECT_EQ(sh("xdotool getwindowpid " + *window), std::to_string(owner) + "\n");
    const auto geometry = window_geometry(*window);
    if (!geometry) {
        return std::nullopt;
    }
    EXPECT_EQ(geometry->w, kPanelWidth);
    EXPECT_EQ(geometry->h, kPanelHeight);
    return std::make_pair(*window, *geometry);
}

/// Closes the panel the way its user would and waits for its exit code.
std::optional<int> close_panel(const std::string& window_id, BackgroundProcess& panel)
{
    ask_to_close(window_id);
    return panel.wait_exit(30);
}

/// Qt offers its widgets to screen readers on this session's accessibility bus even when no reader runs.
const std::string kAccessible = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1";

/// What a screen reader finds in the panel (accessible_texts.py): every object's role, name, description and text.
Json panel_as_read()
{
    const char* source = std::getenv("VELQUIN_SOURCE_DIR");
    if (!source) {
        ADD_FAILURE() << "VELQUIN_SOURCE_DIR is not set (run the test through ctest)";
        return Json::array();
    }
    const std::string out = sh(
        "/usr/bin/python3 " + std::string(source) + "/tests/e2e/accessible_texts.py VelquinControlPanel 2>/dev/null");
    try {
        return json_io::parse(out);
    } catch (const std::exception&) {
        return Json::array();
    }
}

/// The pinned result line as a screen reader reads it, once the panel can be read.
std::optional<std::string> pinned_result()
{
    for (const Json& object : panel_as_read()) {
        if (object.value("description", "") == "最新结果") {
            return object.value("name", "");
        }
    }
    return std::nullopt;
}

std::optional<bool> once(bool condition)
{
    return condition ? std::optional(true) : std::nullopt;
}

TEST(ControlPanelOnX11, StartsDirectsAndStopsThePet)
{
    if (!on_private_display()) {
        run_on_private_display("ControlPanelOnX11.StartsDirectsAndStopsThePet", 240, kScreen);
        return;
    }
    PanelFolder folder;
    // A pet that does not speak unasked keeps the panel's running line short and steady, so the page does not move
    // between a screenshot and the click after it.
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nAUTO_CHAT_ENABLED=false\n");
    const LeftoverKiller leftovers(folder.str());
    const auto panel = folder.start_with_opener(folder.panel, {});
    const auto shown = wait_for_panel(panel->pid());
    ASSERT_TRUE(shown) << folder.panel_output();
    const auto& [id, window] = *shown;
    EXPECT_FALSE(running_pet(folder));
    EXPECT_FALSE(fs::exists(folder.child("pet_status.json")));

    const std::string idle_shot = folder.child("idle.png");
    const double pressed = wall_now();
    ASSERT_NO_FATAL_FAILURE(click_on_grid(window, kStartButton, idle_shot));

    // The panel starts the pet from its own folder, which reports itself running.
    const auto first = folder.wait_for_status(
        pressed, [](const Json&) { return true; }, 60);
    ASSERT_TRUE(first) << "no status after 启动Velquin\n" << folder.panel_output();
    const auto pet = wait_for<pid_t>(20, [&] { return running_pet(folder); });
    ASSERT_TRUE(pet) << "no launch_pet runs in the program folder";
    EXPECT_EQ((*first)["running"], true);
    EXPECT_EQ((*first)["pid"], *pet);
    EXPECT_EQ((*first)["renderer"], "tavi");
    EXPECT_TRUE(wait_for_window("Velquin", 30)) << "the pet's window did not appear";
    const auto pid_text = wait_for<std::string>(20, [&]() -> std::optional<std::string> {
        const std::string path = folder.child("pet_process.pid");
        return fs::exists(path) ? std::optional(testing::TempDir::read_path(path)) : std::nullopt;
    });
    ASSERT_TRUE(pid_text) << "no PID file";
    EXPECT_EQ(*pid_text, std::to_string(*pet));
    // What the panel makes of this file, and the panel redrawing its running line within its refresh period.
    EXPECT_EQ(panel::runtime_status_text(folder.child("pet_status.json"), wall_now()).rfind("运行：已运行", 0), 0u);
    const Geometry line{window.x + 30, window.y + kRuntimeLineY - 8, 480, 17};
    const auto idle_line = colours_in(idle_shot, line);
    const std::string running_shot = folder.child("running.png");
    EXPECT_TRUE(wait_for<bool>(20, [&] {
        screenshot(running_shot);
        return once(colours_in(running_shot, line) != idle_line);
    })) << "the running line was not redrawn";

    // An action test button: the running pet plays the action.
    const double waved = wall_now();
    ASSERT_NO_FATAL_FAILURE(click_on_grid(window, kWaveButton, running_shot));
    EXPECT_TRUE(folder.wait_for_status(
        waved, [](const Json& s) { return s["action"] == "wave"; }, 30))
        << "the pet did not wave\n"
        << folder.output();

    // Stop: the pet ends, takes its PID file along and leaves no command behind.
    ASSERT_NO_FATAL_FAILURE(click_on_grid(window, kStopButton, running_shot));
    EXPECT_TRUE(wait_for<bool>(20, [&] { return once(!running_pet(folder)); }))
        << "the pet still runs after 停止Velquin";
    EXPECT_FALSE(fs::exists(folder.child("pet_process.pid")));
    EXPECT_TRUE(wait_for<bool>(20, [&] { return once(!fs::exists(folder.child("pet_command.json"))); }))
        << "a command was left behind";
    EXPECT_TRUE(visible_windows("--name '^Velquin$'").empty());

    const auto code = close_panel(id, *panel);
    ASSERT_TRUE(code) << "the panel did not close";
    EXPECT_EQ(*code, 0) << folder.panel_output();
}

// A pet that refuses its configuration ends at once: "启动Velquin" then shows why, in the pet's own words, where
// the panel shows every result, and never that it started.
TEST(ControlPanelOnX11, AStartThatFailsShowsThePetsOwnReason)
{
    if (!on_private_display()) {
        run_on_private_display("ControlPanelOnX11.AStartThatFailsShowsThePetsOwnReason", 240, kScreen);
        return;
    }
    PanelFolder folder;
    // The panel reads this file fine (it shows the size as written); the pet stops at it.
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nPET_SIZE=abc\n");
    const LeftoverKiller leftovers(folder.str());
    const auto panel = folder.start_with_opener(folder.panel, {}, {kAccessible});
    const auto shown = wait_for_panel(panel->pid());
    ASSERT_TRUE(shown) << folder.panel_output();
    const auto& [id, window] = *shown;
    ASSERT_TRUE(wait_for<std::string>(30, pinned_result)) << "the panel cannot be read by a screen reader";

    ASSERT_NO_FATAL_FAILURE(click_on_grid(window, kStartButton, folder.child("panel.png")));
    const auto failed = wait_for<std::string>(60, [&]() -> std::optional<std::string> {
        const auto text = pinned_result();
        return text && text->rfind("Velquin没有启动起来", 0) == 0 ? text : std::nullopt;
    });
    ASSERT_TRUE(failed) << "the pinned line says: " << pinned_result().value_or("(unreadable)") << "\n"
                        << folder.panel_output();
    std::cout << "[e2e] after the failed start the panel shows: " << *failed << "\n";
    EXPECT_NE(failed->find("退出码 1"), std::string::npos);
    EXPECT_NE(failed->find("PET_SIZE"), std::string::npos) << "the pet's own reason is shown";
    EXPECT_NE(failed->find("打开日志"), std::string::npos) << "and where the whole start-up log is";
    EXPECT_EQ(failed->find("已启动"), std::string::npos);
    EXPECT_FALSE(running_pet(folder));
    EXPECT_TRUE(visible_windows("--name '^Velquin$'").empty());

    const auto code = close_panel(id, *panel);
    ASSERT_TRUE(code) << "the panel did not close";
    EXPECT_EQ(*code, 0) << folder.panel_output();
}

TEST(ControlPanelOnX11, LaunchPetOpensThePanelWithoutAPet)
{
    if (!on_private_display()) {
        run_on_private_display("ControlPanelOnX11.LaunchPetOpensThePanelWithoutAPet", 240, kScreen);
        return;
    }
    PanelFolder folder;
    const LeftoverKiller leftovers(folder.str());
    const auto host = folder.start_with_opener(folder.program, {"--control-panel"});
    // The window belongs to the process started as launch_pet: it became the panel program (same process), and
    // no pet and no second program were started.
    const auto shown = wait_for_panel(host->pid());
    ASSERT_TRUE(shown) << folder.panel_output();
    const auto& [id, window] = *shown;
    const std::string shot = folder.child("panel.png");
    screenshot(shot);
    EXPECT_TRUE(start_button_top(shot, window)) << "the panel's page is not drawn";

    EXPECT_TRUE(visible_windows("--name '^Velquin$'").empty()) << "a pet window opened";
    EXPECT_EQ(programs_in(folder.str()).size(), 1u) << "another program was started";
    EXPECT_FALSE(fs::exists(folder.child("pet_process.pid")));
    EXPECT_FALSE(fs::exists(folder.child("pet_status.json")));

    const auto code = close_panel(id, *host);
    ASSERT_TRUE(code) << "launch_pet did not end with its panel";
    EXPECT_EQ(*code, 0) << folder.panel_output();
}

TEST(ControlPanelOnX11, PreviewButtonWritesTheSheetsAndOpensThePicture)
{
    if (!on_private_display()) {
        run_on_private_display("ControlPanelOnX11.PreviewButtonWritesTheSheetsAndOpensThePicture", 240, kScreen);
        return;
    }
    PanelFolder folder;
    const LeftoverKiller leftovers(folder.str());
    const auto panel = folder.start_with_opener(folder.panel, {});
    const auto shown = wait_for_panel(panel->pid());
    ASSERT_TRUE(shown) << folder.panel_output();
    const auto& [id, window] = *shown;

    scroll_to_end(window, false);
    sh("xdotool sleep 0.2 click --repeat " + std::to_string(kPreviewScroll) + " --delay 40 5");
    click(window, kPreviewButton);
    // The tool may take its full time limit on a loaded machine.
    const auto opened = wait_for<std::string>(90, [&]() -> std::optional<std::string> {
        const std::string log = fs::exists(folder.opener_log) ? testing::TempDir::read_path(folder.opener_log) : "";
        return !log.empty() && log.back() == '\n' ? std::optional(log) : std::nullopt;
    });
    ASSERT_TRUE(opened) << "nothing was opened\n" << folder.panel_output();
    const fs::path previews = folder.path() / ".tmp" / "动作预览";
    EXPECT_EQ(*opened, (previews / "动作预览.png").string() + "\n");

    const auto starts_with = [&](const char* name, const std::string& magic) {
        const fs::path file = previews / name;
        return fs::exists(file) && testing::TempDir::read_path(file.string()).rfind(magic, 0) == 0;
    };
    const std::string png = "\x89PNG\r\n\x1a\n";
    for (const char* sheet : {"动作预览.png", "组合动作预览.png", "聊天动作预览.png", "动作切换预览.png"}) {
        EXPECT_TRUE(starts_with(sheet, png)) << sheet;
    }
    EXPECT_TRUE(starts_with("动作动图.gif", "GIF89a"));
    EXPECT_TRUE(json_io::read_file((previews / "动作体检.json").string()).is_object());
    EXPECT_TRUE(visible_windows("--name '^生成失败$'").empty()) << "the panel reported a failure";

    const auto code = close_panel(id, *panel);
    ASSERT_TRUE(code) << "the panel did not close";
    EXPECT_EQ(*code, 0) << folder.panel_output();
}

} // namespace
} // namespace velquin
