#pragma once
// How the pet starts the control panel as a separate process, detached: the pet never waits for it.

#include "common/platform.hpp"

#include <functional>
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

/// Decides what to start: the own executable with --control-panel in a packaged build; in a development run the
/// platform launcher file when present, else the control panel program beside the pet. Throws
/// std::runtime_error "{file} not found: {path}" when the control panel program is missing.
ProcessLaunch control_panel_launch(const Platform& platform);

/// Starts a process detached from this one (no console window, not waited for). Throws std::runtime_error with
/// the system's reason when it cannot be started.
void start_detached(const ProcessLaunch& launch);

} // namespace velquin
