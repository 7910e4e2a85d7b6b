#pragma once
// How the pet starts the control panel as a separate process, detached: the pet never waits for it.

#include "common/platform.hpp"
#include "common/process_launch.hpp"

namespace velquin
{

/// Decides what to start: the own executable with --control-panel in a packaged build; in a development run the
/// platform launcher file when present, else the control panel program beside the pet. Throws
/// std::runtime_error "{file} not found: {path}" when the control panel program is missing.
ProcessLaunch control_panel_launch(const Platform& platform);

/// What `--control-panel` hands its run to: the control panel program beside this executable (the pet program
/// does not carry the panel's windows, so a pet's start loads none of their libraries). Throws as above.
ProcessLaunch control_panel_handoff(const Platform& platform);

} // namespace velquin
