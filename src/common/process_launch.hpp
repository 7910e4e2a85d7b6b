#pragma once
// A program to start and the detached start itself: the pet starts the control panel this way, the panel the pet.

#include <string>
#include <vector>

namespace velquin
{

/// A program and its arguments, started in `working_folder`.
struct ProcessLaunch {
    std::string program;
    std::vector<std::string> arguments;
    std::string working_folder;
    bool operator==(const ProcessLaunch&) const = default;
};

/// Starts a process detached from this one (no console window, not waited for). Throws std::runtime_error with
/// the system's reason when it cannot be started.
void start_detached(const ProcessLaunch& launch);

/// Hands this run to another program and gives back its exit code. On POSIX systems the process becomes that
/// program (same process ID, console and working folder; `working_folder` is not used), so the call returns only
/// by throwing; on Windows the program runs as a child in `working_folder` (the current one when empty) and is
/// waited for. Throws std::runtime_error with the system's reason when it cannot be started.
int run_in_place(const ProcessLaunch& launch);

} // namespace velquin
