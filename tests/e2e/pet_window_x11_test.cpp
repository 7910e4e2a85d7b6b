// The real launch_pet with the default character on a virtual X display (no compositor): the fallback window's
// shape lets the desktop show around the character, a drag moves it and saves the position, and "退出" from
// the right-click menu ends the program cleanly. Every wait polls with a deadline, so a loaded machine only
// makes the test slower.

#include "process_runner.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kInsideXvfb = "VELQUIN_E2E_INSIDE_XVFB";
constexpr const char* kDesktopColour = "#3A7F5C"; // a desktop colour the character does not use

/// A shell command's standard output (empty on failure).
std::string sh(const std::string& command)
{
    return testing::run_process("/bin/sh", {"-c", command}, fs::temp_directory_path().string(), {}, 60).out;
}

/// Polls `probe` every 100 ms until it gives a value or `seconds` pass.
template <typename T> std::optional<T> wait_for(double seconds, const std::function<std::optional<T>()>& probe)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (true) {
        if (auto value = probe()) {
            return value;
        }
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

/// A program running in the background with its output in a file; killed if the test ends before it does.
class BackgroundProcess
{
public:
    BackgroundProcess(const std::string& program,
        const std::vector<std::string>& args,
        const std::string& working_dir,
        const std::string& output_file)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            if (chdir(working_dir.c_str()) != 0) {
                _exit(126);
            }
            for (const char* name :
                {"PET_DEBUG", "PET_FORCE_VISIBLE", "PET_FORCE_FALLBACK_WINDOW", "QT_QPA_PLATFORM"}) {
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
    ~BackgroundProcess()
    {
        if (!exit_code_ && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    /// The exit code once the process ended within `seconds` (-1 for a signal), else absent.
    std::optional<int> wait_exit(double seconds)
    {
        if (!exit_code_) {
            exit_code_ = wait_for<int>(seconds, [this]() -> std::optional<int> {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                return std::nullopt;
            });
        }
        return exit_code_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

struct Geometry {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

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

std::vector<std::string> visible_windows(const std::string& search)
{
    std::istringstream out(sh("xdotool search --onlyvisible " + search + " 2>/dev/null"));
    std::vector<std::string> ids;
    for (std::string id; out >> id;) {
        ids.push_back(id);
    }
    return ids;
}

/// Every window of the pet program with its geometry, by id, from the window tree (xdotool's name search does
/// not see Qt's popup menus).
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

/// Colour counts of a screen area, from ImageMagick's histogram ("#RRGGBB" -> pixels).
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

std::string pixel_at(const std::string& shot, int x, int y)
{
    const std::string out =
        sh("convert " + shot + " -format '%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]' info:");
    return "#" + out.substr(0, 6);
}

TEST(PetWindowOnX11, ShowsDragsAndQuitsFromTheMenu)
{
    if (!std::getenv(kInsideXvfb)) {
        // Run this very test again on a private virtual display.
        const auto result = testing::run_process("/usr/bin/xvfb-run",
            {"-a",
                "-s",
                "-screen 0 1280x800x24",
                fs::read_symlink("/proc/self/exe").string(),
                "--gtest_filter=PetWindowOnX11.*"},
            fs::temp_directory_path().string(),
            {{kInsideXvfb, "1"}},
            280);
        EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
        // A filter that matched nothing would also exit with 0.
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out;
        return;
    }

    testing::TempDir folder;
    const std::string program = folder.child("launch_pet");
    fs::copy_file(testing::build_dir() + "/launch_pet", program);
    fs::create_directory_symlink(testing::build_dir() + "/tavi", folder.child("tavi"));
    const std::string shot = folder.child("shot.png");

    // A full-screen backdrop window plays the desktop (the bare root window would not repaint what the pet's
    // shape uncovers).
    sh(std::string("convert -size 16x16 xc:'") + kDesktopColour + "' " + folder.child("desktop.png"));
    BackgroundProcess backdrop("/usr/bin/display",
        {"-backdrop", "-background", kDesktopColour, "-geometry", "+0+0", folder.child("desktop.png")},
        folder.str(),
        folder.child("backdrop.txt"));
    const auto desktop_colour = wait_for<std::string>(60, [&]() -> std::optional<std::string> {
        sh("import -window root " + shot);
        const std::string colour = pixel_at(shot, 5, 5);
        return colour != "#000000" && pixel_at(shot, 1270, 790) == colour ? std::optional(colour) : std::nullopt;
    });
    ASSERT_TRUE(desktop_colour) << "the backdrop did not appear";
    const std::string kDesktop = *desktop_colour;

    BackgroundProcess pet(program, {"--x", "400", "--y", "300", "--no-chat"}, folder.str(), folder.child("out.txt"));
    const auto pet_window = wait_for<std::string>(90, []() -> std::optional<std::string> {
        const auto ids = visible_windows("--name '^Velquin$'");
        if (ids.size() == 1) {
            return ids.front();
        }
        return std::nullopt;
    });
    ASSERT_TRUE(pet_window) << testing::TempDir::read_path(folder.child("out.txt"));
    const auto placed = window_geometry(*pet_window);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->x, 400);
    EXPECT_EQ(placed->y, 300);

    // The PID file names the running pet.
    EXPECT_EQ(testing::TempDir::read_path(folder.child("pet_process.pid")), std::to_string(pet.pid()));

    // Character pixels inside the window, the desktop through the rest of it, no key colour anywhere.
    sh("import -window root " + shot);
    const auto colours = colours_in(shot, *placed);
    const int area = placed->w * placed->h;
    const int desktop = colours.count(kDesktop) ? colours.at(kDesktop) : 0;
    EXPECT_GT(desktop, area / 5) << "the desktop shows around the character";
    EXPECT_GT(area - desktop, area / 20) << "the character is drawn";
    EXPECT_EQ(colours.count("#010203"), 0u) << "the colour key never shows";
    EXPECT_EQ(pixel_at(shot, placed->x, placed->y), kDesktop) << "the window's corner is see-through";

    // A point on the character to grab it by: the first non-desktop pixel on the window's middle column,
    // a little further down.
    int grab_y = -1;
    for (int y = placed->y + placed->h / 3; y < placed->y + placed->h; y += 4) {
        if (pixel_at(shot, placed->x + placed->w / 2, y) != kDesktop) {
            grab_y = y + 8;
            break;
        }
    }
    ASSERT_GE(grab_y, 0) << "no character pixel on the middle column";
    const int grab_x = placed->x + placed->w / 2;

    // Drag by (+150, +60) in small steps, then release: the release saves the position.
    sh("xdotool mousemove " + std::to_string(grab_x) + " " + std::to_string(grab_y) + " sleep 0.2 mousedown 1");
    for (int step = 1; step <= 10; ++step) {
        sh("xdotool mousemove " + std::to_string(grab_x + 15 * step) + " " + std::to_string(grab_y + 6 * step)
            + " sleep 0.05");
    }
    sh("xdotool sleep 0.2 mouseup 1");
    const auto dragged = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
        const auto g = window_geometry(*pet_window);
        // The pet may drift a little on its own after the drag.
        return g && std::abs(g->x - 550) <= 30 && std::abs(g->y - 360) <= 30 ? g : std::nullopt;
    });
    ASSERT_TRUE(dragged) << "window at " << window_geometry(*pet_window).value_or(Geometry{}).x;
    const auto saved = wait_for<std::string>(30, [&]() -> std::optional<std::string> {
        const std::string path = folder.child("pet_position.txt");
        return fs::exists(path) ? std::optional(testing::TempDir::read_path(path)) : std::nullopt;
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, "550,360");

    // Right-click the character; the menu pops up (a new window of the program); its last entry is "退出".
    const int menu_x = grab_x + 150;
    const int menu_y = grab_y + 60;
    const auto before = program_windows();
    sh("xdotool mousemove " + std::to_string(menu_x) + " " + std::to_string(menu_y) + " sleep 0.2 click 3");
    const auto menu = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
        for (const auto& [id, g] : program_windows()) {
            if (!before.count(id) && g.h > 150) { // ten entries
                return g;
            }
        }
        return std::nullopt;
    });
    ASSERT_TRUE(menu) << "no menu opened";
    sh("import -window root " + folder.child("menu.png"));
    const int entry_h = menu->h / 10;
    sh("xdotool mousemove " + std::to_string(menu->x + menu->w / 3) + " "
        + std::to_string(menu->y + menu->h - entry_h / 2 - 2) + " sleep 0.3 click 1");

    const auto code = pet.wait_exit(60);
    ASSERT_TRUE(code) << "the pet did not end after 退出";
    const std::string out = testing::TempDir::read_path(folder.child("out.txt"));
    EXPECT_EQ(*code, 0) << out;
    EXPECT_NE(out.find("[退出信息]"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(folder.child("pet_process.pid"))) << "the PID file is removed at exit";
    EXPECT_EQ(testing::TempDir::read_path(folder.child("pet_position.txt")), "550,360")
        << "quitting the fallback window keeps the dragged position";
}

} // namespace
} // namespace velquin
