#pragma once
// Starting and stopping the pet. The panel never holds a handle on the pet: it starts it and forgets it, and
// stops it either through the platform's stop script or by sending "quit" and waiting for the PID file to go.

#include "common/clock.hpp"
#include "panel/child_process.hpp"
#include "panel/panel_paths.hpp"

#include <functional>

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

    /// What "启动Velquin" starts: the own executable with `--renderer tavi` in a packaged build; in a development
    /// run the platform's start script on Windows and macOS, elsewhere the pet program of the program folder with
    /// `--renderer tavi`. The working folder is the program folder.
    ProcessLaunch start_launch() const;
    /// Starts the pet without waiting for it. Throws std::runtime_error when it cannot be started.
    void start_pet() const;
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

/// Deletes the command file when it still holds exactly the command `action` written at `created_at` (nobody
/// consumed it and nothing newer replaced it). Returns whether it was deleted. Never throws.
bool withdraw_unconsumed_command(
    const std::string& command_file, const std::string& action, double created_at) noexcept;

} // namespace velquin::panel
