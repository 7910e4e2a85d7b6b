#pragma once
// Opening a file or folder with the desktop's default application.

#include "common/platform.hpp"
#include "common/process_launch.hpp"

#include <string>

namespace velquin::panel
{

/// The opener for `path`: `open` on macOS, the Explorer on Windows, `xdg-open` elsewhere. The path is one
/// argument of its own, never part of a command line a shell would read.
ProcessLaunch desktop_open_launch(const Platform& platform, const std::string& path);

} // namespace velquin::panel
