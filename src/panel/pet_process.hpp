#pragma once
// Starting and stopping the pet. The panel never holds a handle on the pet: it starts it and forgets it, and
// stops it either through the platform's stop script or by sending "quit" and waiting for the PID file to go.

#include "common/clock.hpp"
#include "panel/child_process.hpp"
#include "panel/panel_paths.hpp"

#include <functional>
#include <string>

namespace velquin::panel
{

/// The operating-system calls the process control needs; tests replace them.
struct ProcessHooks {
    std::function<void(const ProcessLaunch&)> start_detached;
    std::function<ProcessOutput(const ProcessLaunch&, double timeout_seconds)> run_and_wait;
    std::function<void(double seconds)> sleep;
};

/// The real calls.
ProcessHooks system_process_hooks();

class PetProcessControl
{
public:
    PetProcessControl(const PanelPaths& paths, const Clock& clock, ProcessHooks hooks);

    /// What "启动Velquin" starts: the own executable with `pet_renderer_arguments` (`--renderer tavi` unless
    /// PREFERRED_RENDERER is set) in a packaged build; in a development run the platform's start script on Windows
    /// and macOS, elsewhere the pet program of the program folder with those arguments. The working folder is the
    /// program folder.
    ProcessLaunch start_launch() const;
    /// Starts the pet without waiting for it. Where the pet program is started directly (not through a platform
    /// start script), its standard output goes to the start-up log (`LOG_PATH`), its errors to `ERR_PATH`, both
    /// emptied first, and a small shell beside it appends the exit line (kPetExitMarker and the code) to the
    /// start-up log once the pet ends. Throws std::runtime_error when it cannot be started.
    void start_pet() const;
    /// What start_pet runs: start_launch, wrapped for the logs when the pet program is started directly.
    ProcessLaunch logged_start_launch() const;

    /// How a start went, judged from the status file and the start-up log.
    struct StartOutcome {
        enum class Kind { Running, Ended, Unknown };
        Kind kind = Kind::Unknown;
        std::string pid;
        int exit_code = 0;
        /// The last lines the pet printed (its errors when there are any, else its output), at most three.
        std::string last_lines;
    };
    /// Watches a start made at `started_at`: a status written since then means running; the exit line in the
    /// start-up log means it ended. Checks `checks` times, 0.1 s apart. Blocking: runs on a worker thread.
    StartOutcome watch_start(double started_at, int checks) const;
    /// Whether a pet of this user runs now: another process holds its lock in the state folder.
    bool pet_running() const;

    /// Ends the running pet; true when it is gone. With the platform's stop script (development run on Windows and
    /// macOS) the script's exit code decides and a script running past 20 s throws. Otherwise "quit" is sent and the
    /// PID file is watched for about 3 s; a "quit" no pet took is withdrawn, so the next pet started does not end on
    /// it. Blocking: runs on a worker thread. Throws std::runtime_error on a script failure.
    bool _run_stop_command() const;

    /// Whether stopping goes through the "quit" command (no stop script on this platform and form).
    bool stops_by_command() const;

private:
    bool stop_by_command() const;

    const PanelPaths& paths_;
    const Clock& clock_;
    ProcessHooks hooks_;
};

/// Starts the line the start-up log gets when the pet ends, followed by the exit code.
inline constexpr const char* kPetExitMarker = "[Velquin已结束] 退出码 ";

/// What the panel says about a start: running, ended with its code and last lines, or not seen within the wait.
std::string start_outcome_text(const PetProcessControl::StartOutcome& outcome, int waited_seconds);

/// Deletes the command file when it still holds exactly the command `action` written at `created_at` (nobody
/// consumed it and nothing newer replaced it). Returns whether it was deleted. Never throws.
bool withdraw_unconsumed_command(
    const std::string& command_file, const std::string& action, double created_at) noexcept;

} // namespace velquin::panel
