#include "x11_session.hpp"

#include "common/json_io.hpp"
#include "process_runner.hpp"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iomanip>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquin::testing::x11
{

namespace
{

namespace fs = std::filesystem;

// Only the presence of this variable counts, not its value. It is set for the re-run alone, which
// keeps the inner run from starting another server.
constexpr const char* kInsideXvfb = "VELQUIN_E2E_INSIDE_XVFB";

/// The first line a server writes to `fd` once it is ready (without the line feed); empty if it writes none
/// within `seconds` or dies first.
std::string read_line(int fd, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string text;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break; // the server died before it was ready
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    const auto end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

/// Asks a server to end, and kills it when it has not within a few seconds.
void stop_server(pid_t pid)
{
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/// A server for one test run that reports on a pipe, with one line, once it is ready (Xvfb its display number,
/// dbus-daemon its address). `arguments` holds "{fd}" where the pipe's number goes. It dies with this process and
/// is stopped when the guard ends, whatever the test did.
class PrivateServer
{
public:
    PrivateServer(const std::string& program, std::vector<std::string> arguments, int ready_seconds)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        for (auto& argument : arguments) {
            if (const auto at = argument.find("{fd}"); at != std::string::npos) {
                argument.replace(at, 4, std::to_string(fds[1]));
            }
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // a test killed from outside takes its servers along
            close(fds[0]);
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        ready_line_ = pid_ > 0 ? read_line(fds[0], ready_seconds) : std::string();
        close(fds[0]);
    }
    ~PrivateServer() { stop_server(pid_); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    /// What the server reported when ready, or empty when it did not start.
    const std::string& ready_line() const { return ready_line_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string ready_line_;
};

/// An Xvfb server on a display number it picks itself (-displayfd), so test programs running side by side never
/// race for one.
PrivateServer virtual_display(const std::string& screen)
{
    return PrivateServer(
        "/usr/bin/Xvfb", {"-displayfd", "{fd}", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"}, 60);
}

/// A private D-Bus session bus. Without one, libdbus starts a bus itself by forking from Qt's D-Bus thread, and
/// under AddressSanitizer that child can deadlock in the sanitizer's allocator, leaving the pet hung in its first
/// show; a desktop session always has a bus anyway.
PrivateServer session_bus()
{
    return PrivateServer("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address={fd}"}, 30);
}

/// Every live process whose parent is this one.
std::set<pid_t> children_of_this_process()
{
    std::set<pid_t> children;
    const pid_t self = getpid();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the command may hold blanks and parentheses, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == self && state != 'Z') {
            children.insert(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return children;
}

/// Kills whatever a test run left behind. This process is a subreaper, so a program that detached itself (a pet
/// the panel started, a daemon) became its child when its own parent ended; kill those, reap them, and repeat
/// for what they in turn leave. `keep` are the servers this process stops itself.
void kill_left_behind(const std::set<pid_t>& keep)
{
    for (int round = 0; round < 20; ++round) {
        bool found = false;
        for (const pid_t child : children_of_this_process()) {
            if (!keep.count(child)) {
                kill(child, SIGKILL);
                found = true;
            }
        }
        // Reap everything that has ended (the killed ones, and zombies whose parent ended).
        while (true) {
            const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
            if (reaped <= 0) {
                break;
            }
        }
        if (!found) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

bool on_private_display()
{
    return std::getenv(kInsideXvfb) != nullptr;
}

void run_on_private_display(const std::string& test_name, int timeout_seconds, const std::string& screen)
{
    // Whatever the run starts and detaches becomes this process's child when its parent ends, so nothing the
    // run leaves behind outlives the test (see kill_left_behind).
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const PrivateServer display = virtual_display(screen);
    ASSERT_FALSE(display.ready_line().empty()) << "Xvfb did not start";
    const PrivateServer bus = session_bus();
    ASSERT_FALSE(bus.ready_line().empty()) << "dbus-daemon did not start a session bus";
    const auto result = run_process(fs::read_symlink("/proc/self/exe").string(),
        {"--gtest_filter=" + test_name},
        fs::temp_directory_path().string(),
        {{kInsideXvfb, "1"},
            {"DISPLAY", ":" + display.ready_line()},
            {"DBUS_SESSION_BUS_ADDRESS", bus.ready_line()},
            // The tests read and type Chinese window titles and texts, whatever locale the user brings.
            {"LC_ALL", "C.UTF-8"},
            {"-WAYLAND_DISPLAY", ""},
            {"-XDG_SESSION_TYPE", ""},
            {"-XAUTHORITY", ""},
            {"-SESSION_MANAGER", ""}},
        timeout_seconds);
    kill_left_behind({display.pid(), bus.pid()});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    // The figures the re-run reports ("[e2e] ..." lines) belong in this run's output too.
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[e2e]", 0) == 0) {
            std::printf("%s\n", line.c_str());
        }
    }
    // A filter that matched nothing would also exit with 0.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out;
}

// Returns standard output only. The exit code and error text are dropped, so callers recognise a
// failed command by output that does not parse. The command runs in the temporary directory, so
// file arguments should be absolute paths.
std::string sh(const std::string& command)
{
    return run_process("/bin/sh", {"-c", command}, fs::temp_directory_path().string(), {}, 60).out;
}

BackgroundProcess::BackgroundProcess(const std::string& program,
    const std::vector<std::string>& args,
    const std::string& working_dir,
    const std::string& output_file)
{
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // a test that dies takes its programs along
        const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        if (chdir(working_dir.c_str()) != 0) {
            _exit(126);
        }
        for (const char* name :
            {"PET_DEBUG", "PET_FORCE_VISIBLE", "PET_FORCE_FALLBACK_WINDOW", "QT_QPA_PLATFORM", "DEEPSEEK_API_KEY"}) {
            unsetenv(name);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

// Kills only a child whose exit was not collected yet: once reaped, its process id may belong to
// an unrelated process.
BackgroundProcess::~BackgroundProcess()
{
    if (!exit_code_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// A child can be reaped only once, so the code is remembered and later calls return it at once.
// After a time-out the result is empty and the call may be repeated. Death by a signal gives -1.
std::optional<int> BackgroundProcess::wait_exit(double seconds)
{
    if (!exit_code_) {
        exit_code_ = wait_for<int>(
            seconds,
            [this]() -> std::optional<int> {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                return std::nullopt;
            },
            20);
    }
    return exit_code_;
}

PetFolder::PetFolder()
    : program(child("launch_pet"))
{
    // The program is copied, so its real path lies inside this folder; the larger tavi directory
    // is only linked to the build tree.
    fs::copy_file(build_dir() + "/launch_pet", program);
    fs::create_directory_symlink(build_dir() + "/tavi", child("tavi"));
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::ostringstream seen;
    // Without std::fixed and a precision, the stream would shorten the time to six significant
    // digits: 1700000000.5 would become "1.7e+09" instead of "1700000000.500".
    seen << std::fixed << std::setprecision(3) << now;
    write("pet_startup_seen.txt", seen.str());
}

// Each start truncates out.txt, so output() covers the latest start only.
std::unique_ptr<BackgroundProcess> PetFolder::start_pet(const std::vector<std::string>& args) const
{
    return std::make_unique<BackgroundProcess>(program, args, str(), child("out.txt"));
}

std::string PetFolder::output() const
{
    return fs::exists(child("out.txt")) ? read("out.txt") : std::string();
}

void PetFolder::send_command(json_io::Json command) const
{
    command["created_at"] = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string temporary = child("pet_command.tmp");
    std::ofstream(temporary) << json_io::dump(command, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
    std::filesystem::rename(temporary, child("pet_command.json"));
}

// Empty both before the file exists and while it holds no turns, so callers can poll it.
std::optional<std::pair<std::string, std::string>> PetFolder::latest_memory_turn() const
{
    const std::string path = child("pet_memory.json");
    if (!fs::exists(path)) {
        return std::nullopt;
    }
    // The pet replaces the file in one step, so a read sees a whole record.
    const json_io::Json memory = json_io::read_file(path);
    const json_io::Json& turns = memory.at("recent_turns");
    if (turns.empty()) {
        return std::nullopt;
    }
    return std::make_pair(turns.back().at("user").get<std::string>(), turns.back().at("pet").get<std::string>());
}

std::unique_ptr<BackgroundProcess> start_xterm(
    const TempDir& folder, const std::string& title, std::vector<std::string> args)
{
    args.insert(args.begin(), {"-T", title, "-xrm", "XTerm*allowTitleOps: false"});
    args.insert(args.end(), {"-e", "sleep", "600"});
    return std::make_unique<BackgroundProcess>("/usr/bin/xterm", args, folder.str(), folder.child(title + ".txt"));
}

std::string active_window()
{
    std::string id = sh("xdotool getactivewindow 2>/dev/null");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
        id.pop_back();
    }
    return id;
}

bool wait_for_window_manager(double seconds)
{
    return wait_for<bool>(seconds, []() -> std::optional<bool> {
        return sh("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos ? std::optional(true)
                                                                                                 : std::nullopt;
    }).has_value();
}

// The tool prints NAME=value lines, such as X=400. A vanished window yields no WIDTH, and a width
// of 1 or less is treated as no usable window; both give an empty result.
std::optional<Geometry> window_geometry(const std::string& id)
{
    std::istringstream out(sh("xdotool getwindowgeometry --shell " + id));
    std::map<std::string, int> values;
    for (std::string line; std::getline(out, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
    }
    if (!values.count("WIDTH") || values["WIDTH"] <= 1) {
        return std::nullopt;
    }
    return Geometry{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// The search text is pasted into a shell command as it stands, so it may carry several options and
// must bring its own quotes.
std::vector<std::string> visible_windows(const std::string& search)
{
    std::istringstream out(sh("xdotool search --onlyvisible " + search + " 2>/dev/null"));
    std::vector<std::string> ids;
    for (std::string id; out >> id;) {
        ids.push_back(id);
    }
    return ids;
}

// The anchors demand the whole title, so "Velquin" does not match "Velquin·聊天". Exactly one match
// is required: while two windows share the title, the wait goes on.
std::optional<std::string> wait_for_window(const std::string& name, double seconds)
{
    return wait_for<std::string>(seconds, [&]() -> std::optional<std::string> {
        const auto ids = visible_windows("--name '^" + name + "$'");
        return ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
    });
}

// Lists windows by title and class, including unmapped ones, which the tree also reports. The
// pattern captures size before position, while Geometry takes position first: "220x210+5+-7"
// becomes x 5, y -7, w 220, h 210. Keys are hexadecimal ids, unlike the decimal ones from
// visible_windows, so the two cannot be compared as text.
std::map<std::string, Geometry> program_windows()
{
    static const std::regex line(
        R"re(^\s*(0x[0-9a-f]+) "Velquin": \("launch_pet" "Velquin"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
    std::istringstream out(sh("xwininfo -root -tree"));
    std::map<std::string, Geometry> windows;
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) {
            windows[m[1]] = Geometry{std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[2]), std::stoi(m[3])};
        }
    }
    return windows;
}

void screenshot(const std::string& shot)
{
    sh("import -window root " + shot);
}

// Each histogram line starts with its pixel count, which atoi reads, and holds the colour as
// "#RRGGBB". Taking seven characters cuts off any alpha digits, and adding up merges entries that
// then share a key.
std::map<std::string, int> colours_in(const std::string& shot, const Geometry& area)
{
    std::istringstream out(sh("convert " + shot + " -crop " + std::to_string(area.w) + "x" + std::to_string(area.h)
        + "+" + std::to_string(area.x) + "+" + std::to_string(area.y) + " +repage -format %c histogram:info:-"));
    std::map<std::string, int> counts;
    for (std::string line; std::getline(out, line);) {
        const auto hash = line.find('#');
        if (hash != std::string::npos) {
            counts[line.substr(hash, 7)] += std::atoi(line.c_str());
        }
    }
    return counts;
}

bool wait_for_still_picture(const std::string& shot, const Geometry& area, double seconds)
{
    const std::string crop = "-crop " + std::to_string(area.w) + "x" + std::to_string(area.h) + "+"
        + std::to_string(area.x) + "+" + std::to_string(area.y) + " +repage";
    const std::string previous = shot + ".previous.png";
    bool have_previous = false;
    return wait_for<bool>(
        seconds,
        [&]() -> std::optional<bool> {
            screenshot(shot);
            bool settled = false;
            if (have_previous) {
                // compare prints the number of differing pixels on its error stream.
                const std::string differing =
                    sh("convert " + shot + " " + crop + " png:- | compare -metric AE " + previous + " - null: 2>&1");
                settled = !differing.empty() && std::isdigit(static_cast<unsigned char>(differing[0]))
                    && 20 * std::atof(differing.c_str()) < static_cast<double>(area.w) * area.h;
            }
            sh("convert " + shot + " " + crop + " " + previous);
            have_previous = true;
            return settled ? std::optional(true) : std::nullopt;
        },
        150)
        .has_value();
}

// The tool prints the digits without '#'. Cutting to six and adding the sign gives the same form
// as the keys of colours_in, so the two compare directly.
std::string pixel_at(const std::string& shot, int x, int y)
{
    const std::string out =
        sh("convert " + shot + " -format '%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]' info:");
    return "#" + out.substr(0, 6);
}

Backdrop::Backdrop(const TempDir& folder)
{
    constexpr const char* kColour = "#3A7F5C"; // a desktop colour the character does not use
    const std::string picture = folder.child("desktop.png");
    const std::string shot = folder.child("desktop_shot.png");
    sh(std::string("convert -size 16x16 xc:'") + kColour + "' " + picture);
    process_ = std::make_unique<BackgroundProcess>("/usr/bin/display",
        std::vector<std::string>{"-backdrop", "-background", kColour, "-geometry", "+0+0", picture},
        folder.str(),
        folder.child("backdrop.txt"));
    // The colour is read back from the screen instead of assumed, so later comparisons use what a
    // screenshot really yields. Black counts as not drawn yet, and two points near opposite
    // corners must agree before the backdrop is taken to cover the screen, which therefore has to
    // be at least 1271 by 791. A time-out leaves the colour empty.
    colour_ = wait_for<std::string>(60, [&]() -> std::optional<std::string> {
        screenshot(shot);
        const std::string colour = pixel_at(shot, 5, 5);
        return colour != "#000000" && pixel_at(shot, 1270, 790) == colour ? std::optional(colour) : std::nullopt;
    }).value_or("");
}

// Walks down the middle column from a third of the height in steps of 4 pixels. The result lies 8
// pixels below the first hit, inside the figure rather than on its edge: with y 300 and height 300
// the walk starts at 400, and a hit at 420 returns 428.
std::optional<std::pair<int, int>> point_on_character(
    const std::string& shot, const Geometry& window, const std::string& desktop)
{
    const int x = window.x + window.w / 2;
    for (int y = window.y + window.h / 3; y < window.y + window.h; y += 4) {
        if (pixel_at(shot, x, y) != desktop) {
            return std::make_pair(x, y + 8);
        }
    }
    return std::nullopt;
}

// The window list is taken before the right click, so a menu is recognised as an id that was not
// there. The height limit, 15 pixels per entry, passes over smaller new windows.
std::optional<Geometry> open_pet_menu(int x, int y, double seconds)
{
    const auto before = program_windows();
    sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 3");
    return wait_for<Geometry>(seconds, [&]() -> std::optional<Geometry> {
        for (const auto& [id, g] : program_windows()) {
            if (!before.count(id) && g.h > 15 * kMenuEntries) {
                return g;
            }
        }
        return std::nullopt;
    });
}

// The index counts from 0. Multiplying before dividing keeps the integer result exact to the
// pixel: with 10 entries in a menu 300 high, index 0 lands 300 * 1 / 20 = 15 pixels down and index
// 9 lands at 285.
void choose_menu_entry(const Geometry& menu, int index)
{
    // Entries share the menu's height evenly; aim at the middle of the wanted one.
    const int y = menu.y + menu.h * (2 * index + 1) / (2 * kMenuEntries);
    sh("xdotool mousemove " + std::to_string(menu.x + menu.w / 3) + " " + std::to_string(y) + " sleep 0.3 click 1");
}

} // namespace velquin::testing::x11
