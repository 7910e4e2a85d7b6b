#pragma once
// Both programs keep a log of their console lines in the state folder's `logs` folder.

#include "common/platform.hpp"

#include <string>

namespace velquin::app
{

inline constexpr const char* PET_LOG = "velquin.log";
inline constexpr const char* PANEL_LOG = "control_panel.log";

/// The state folder's `logs` folder.
std::string log_folder(const Platform& platform);

/// Sends the console's lines to `name` in the log folder from now on. When the log cannot be opened the program
/// goes on without it and says so once on standard error.
void start_program_log(const Platform& platform, const std::string& name);

} // namespace velquin::app
