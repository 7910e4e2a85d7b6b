/*
 * Derives default folders from the executable's location; the other two functions rely on the
 * program_folder that tool_platform sets.
 */
#include "preview_locations.hpp"

#include "channel/state_paths.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace velquin::preview
{

Platform tool_platform()
{
    Platform platform = Platform::detect();
    // The first parent_path drops the file name, the second its folder: /app/tools/preview_actions
    // gives /app.
    platform.program_folder = fs::path(platform.executable_path).parent_path().parent_path().string();
    return platform;
}

std::string default_tavi_dir(const Platform& platform)
{
    return (fs::path(platform.program_folder) / "tavi").string();
}

std::string default_preview_dir(const Platform& platform)
{
    if (platform.packaged) {
        return StatePaths(platform)._state_path({"动作预览"});
    }
    // Only builds the path; main creates the folder, `.tmp` included.
    return (fs::path(platform.program_folder) / ".tmp" / "动作预览").string();
}

} // namespace velquin::preview
