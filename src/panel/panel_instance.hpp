#pragma once
// One control panel per user: the first holds `control_panel.lock` in the state folder for its whole life and
// listens at a local address; a second finds the lock held, asks the first to come forward there and ends.

#include "common/platform.hpp"

#include <string>

namespace velquin::panel
{

/// Longest socket path the address may have (a Unix socket's path field holds 108 bytes with its end).
inline constexpr std::size_t kMaxSocketPath = 100;

/// Where the first panel for `state_folder` listens. On Windows a pipe name ("velquin-panel-<hash>"); elsewhere a
/// socket path: `control_panel.socket` in the state folder when it fits, else "velquin-panel-<hash>" in
/// XDG_RUNTIME_DIR, else "velquin-panel-<uid>-<hash>" in the temporary folder (`temp_folder`). The hash is of the
/// state folder, so panels of different program folders (development runs) never meet.
std::string panel_raise_address(
    const Platform& platform, const std::string& state_folder, const std::string& temp_folder);

/// The word a second panel sends.
inline constexpr const char* kRaiseRequest = "raise\n";

} // namespace velquin::panel
