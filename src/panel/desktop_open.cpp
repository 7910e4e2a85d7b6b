/*
 * Builds the launch of the platform's opener without running it; a bare file name has no parent,
 * so its folder is left empty.
 */
#include "panel/desktop_open.hpp"

#include <filesystem>

namespace velquin::panel
{

ProcessLaunch desktop_open_launch(const Platform& platform, const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    switch (platform.os) {
    case OsKind::MacOS:
        return {"open", {path}, folder};
    case OsKind::Windows:
        return {"explorer.exe", {path}, folder};
    case OsKind::Other:
        break;
    }
    return {"xdg-open", {path}, folder};
}

} // namespace velquin::panel
