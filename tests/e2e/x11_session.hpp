#pragma once
// What the end-to-end tests of the real pet on a virtual X display share: a private Xvfb for each test program,
// polling with deadlines, background processes that die with the test, the pet's program folder, a backdrop
// that plays the desktop, and window and pixel queries through xdotool, xwininfo and ImageMagick.

#include "common/json_io.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace velquin::testing::x11
{

/// True inside the re-run on the private display (see `run_on_private_display`).
bool on_private_display();

/// Runs this test program again, filtered to `test_name` ("Suite.Case"), on a fresh virtual display of
/// `screen` (1280x800 unless given) that dies with the run; reports a failure of the re-run as a failure of the
/// calling test. The re-run and everything it started are killed after `timeout_seconds`. The server never resets
/// when its last client leaves, so monitors set with xrandr stay between the programs of a test. Lines the re-run
/// prints starting with "[e2e]" (measured figures) are printed again here.
void run_on_private_display(
    const std::string& test_name, int timeout_seconds = 240, const std::string& screen = "1280x800x24");

/// A shell command's standard output (empty on failure); gives up after 60 s.
std::string sh(const std::string& command);

/// Polls `probe` every `interval_ms` until it gives a value or `seconds` pass.
template <typename T>
std::optional<T> wait_for(double seconds, const std::function<std::optional<T>()>& probe, int interval_ms = 100)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (true) {
        if (auto value = probe()) {
            return value;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
}

/// A program running in the background with its output in a file; killed if the test ends before it does.
/// The variables that would change the pet's behaviour (debug, forced windows, an API key) are removed from its
/// environment.
class BackgroundProcess
{
public:
    BackgroundProcess(const std::string& program,
        const std::vector<std::string>& args,
        const std::string& working_dir,
        const std::string& output_file);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// The exit code once the process ended within `seconds` (-1 for a signal), else absent.
    std::optional<int> wait_exit(double seconds);

private:
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

/// A temporary program folder for a build-tree run of the pet: a copy of launch_pet beside the default character
/// (the state files land here too). The start-up greeting is marked as just shown, so no bubble appears unasked.
class PetFolder : public TempDir
{
public:
    PetFolder();
    /// Starts the pet from this folder with `args`; its output goes to `out.txt`.
    std::unique_ptr<BackgroundProcess> start_pet(const std::vector<std::string>& args) const;
    std::string output() const;
    /// Hands the pet one command the way the panel does (stamped with the time, the whole file replaced in one
    /// step).
    void send_command(json_io::Json command) const;
    /// The newest turn (user text, pet text) of the pet's memory file, once the file holds one.
    std::optional<std::pair<std::string, std::string>> latest_memory_turn() const;

    std::string program;
};

/// Starts xterm with the fixed title `title` and `args`, running `sleep` instead of a shell: a login shell would be
/// slow on a busy machine, and the user's shell start-up (Debian's ~/.bashrc) would retitle the window.
std::unique_ptr<BackgroundProcess> start_xterm(
    const TempDir& folder, const std::string& title, std::vector<std::string> args = {});

/// The id (decimal, as xdotool prints ids) of the window the manager names in _NET_ACTIVE_WINDOW, or empty.
std::string active_window();

/// Whether a window manager announces itself on the root window within `seconds`.
bool wait_for_window_manager(double seconds);

struct Geometry {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

std::optional<Geometry> window_geometry(const std::string& id);
/// Ids of the mapped windows an `xdotool search` finds (e.g. "--name '^Velquin$'").
std::vector<std::string> visible_windows(const std::string& search);
/// The only visible window named exactly `name`, once there is one, within `seconds`.
std::optional<std::string> wait_for_window(const std::string& name, double seconds);
/// Every mapped window of the pet program with its geometry, by id, from the window tree (xdotool's name search
/// does not see Qt's popup menus).
std::map<std::string, Geometry> program_windows();

/// Takes a screenshot of the whole screen into `shot`.
void screenshot(const std::string& shot);
/// Colour counts of a screen area, from ImageMagick's histogram ("#RRGGBB" -> pixels).
std::map<std::string, int> colours_in(const std::string& shot, const Geometry& area);
std::string pixel_at(const std::string& shot, int x, int y);
/// Takes screenshots into `shot` until `area` has settled: two of them a moment apart differ in under a twentieth
/// of its pixels (a new picture or size has been drawn; breathing, a blink or a text cursor may go on). Whether it
/// did within `seconds`; the last screenshot stays in `shot`.
bool wait_for_still_picture(const std::string& shot, const Geometry& area, double seconds);

/// A full-screen window in one colour that plays the desktop (the bare root window would not repaint what a
/// shaped window uncovers).
class Backdrop
{
public:
    explicit Backdrop(const TempDir& folder);
    /// The colour the screen shows where no window is ("#RRGGBB"); empty when the backdrop did not appear.
    const std::string& colour() const { return colour_; }

private:
    std::unique_ptr<BackgroundProcess> process_;
    std::string colour_;
};

/// A point on the character drawn in `window`: on its middle column, a little below the first pixel that is not
/// the desktop, searched from a third of the way down. Absent when the column shows only desktop.
std::optional<std::pair<int, int>> point_on_character(
    const std::string& shot, const Geometry& window, const std::string& desktop);

/// Right-clicks at (x, y) and waits for the pet's menu (a new program window of eleven entries); absent when none
/// opened within `seconds`.
std::optional<Geometry> open_pet_menu(int x, int y, double seconds);
/// Clicks entry `index` (0 = "AI 对话", 10 = "退出") of an open pet menu.
void choose_menu_entry(const Geometry& menu, int index);

inline constexpr int kMenuEntries = 11;
inline constexpr int kMenuChat = 0;
inline constexpr int kMenuClickThrough = 8;
inline constexpr int kMenuQuit = 10;

} // namespace velquin::testing::x11
