/*
 * Derives the panel's file locations from the platform record held inside state_, mainly by
 * whether the program is packaged and which system it runs on. Paths are put together anew on each
 * call, and only create_folders touches the disk.
 */
#include "panel/panel_paths.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

// `relative` must not be absolute, because joining an absolute path would discard `root`.
std::string under(const std::string& root, const fs::path& relative)
{
    return (fs::path(root) / relative).string();
}

} // namespace

PanelPaths::PanelPaths(Platform platform)
    : state_(std::move(platform))
{
}

std::string PanelPaths::LOG_ROOT() const
{
    if (!IS_FROZEN() && IS_WINDOWS()) {
        return under(ROOT(), fs::path("logs") / "execution-log");
    }
    return STATE_ROOT();
}

std::string PanelPaths::LOG_PATH() const
{
    return under(LOG_ROOT(), "start_desktop_pet.log");
}

std::string PanelPaths::ERR_PATH() const
{
    return under(LOG_ROOT(), "start_desktop_pet.err");
}

std::string PanelPaths::FORMAL_DIR() const
{
    return under(ROOT(), "发布包");
}

std::string PanelPaths::PREVIEW_DIR() const
{
    if (IS_FROZEN()) {
        return under(STATE_ROOT(), "动作预览");
    }
    return under(ROOT(), fs::path(".tmp") / "动作预览");
}

std::string PanelPaths::mac_state_root() const
{
    return under(platform().home, fs::path("Library") / "Application Support" / "桌宠");
}

std::vector<std::string> PanelPaths::position_files() const
{
    // A packaged program looks in the state folder, an unpackaged one in the program folder.
    const std::string base = IS_FROZEN() ? STATE_ROOT() : ROOT();
    std::vector<std::string> files{under(base, "pet_position.txt"), under(base, "pet_position_mac.txt")};
    if (IS_MAC()) {
        for (const auto& name : {"pet_position.txt", "pet_position_mac.txt"}) {
            const std::string path = under(mac_state_root(), name);
            // In case `base` is already the macOS state folder, its paths are not added twice. The
            // comparison is by text, not by the file meant.
            if (std::find(files.begin(), files.end(), path) == files.end()) {
                files.push_back(path);
            }
        }
    }
    return files;
}

void PanelPaths::create_folders() const
{
    // The error_code overloads report file system failures here instead of throwing. Missing
    // parent folders are created as well.
    std::error_code ignored;
    fs::create_directories(STATE_ROOT(), ignored);
    fs::create_directories(LOG_ROOT(), ignored);
}

} // namespace velquin::panel
