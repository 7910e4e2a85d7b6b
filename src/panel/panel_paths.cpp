#include "panel/panel_paths.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

std::string join(const std::string& root, std::initializer_list<std::string> parts)
{
    fs::path result(root);
    for (const auto& part : parts) {
        result /= part;
    }
    return result.string();
}

} // namespace

PanelPaths::PanelPaths(Platform platform)
    : state_(std::move(platform))
{
}

std::string PanelPaths::LOG_ROOT() const
{
    if (!IS_FROZEN() && IS_WINDOWS()) {
        return join(ROOT(), {"logs", "execution-log"});
    }
    return STATE_ROOT();
}

std::string PanelPaths::LOG_PATH() const
{
    return join(LOG_ROOT(), {"start_desktop_pet.log"});
}

std::string PanelPaths::ERR_PATH() const
{
    return join(LOG_ROOT(), {"start_desktop_pet.err"});
}

std::string PanelPaths::FORMAL_DIR() const
{
    return join(ROOT(), {"发布包"});
}

std::string PanelPaths::PREVIEW_DIR() const
{
    if (IS_FROZEN()) {
        return join(STATE_ROOT(), {"动作预览"});
    }
    return join(ROOT(), {".tmp", "动作预览"});
}

std::string PanelPaths::mac_state_root() const
{
    return join(platform().home, {"Library", "Application Support", "桌宠"});
}

std::vector<std::string> PanelPaths::position_files() const
{
    const std::string base = IS_FROZEN() ? STATE_ROOT() : ROOT();
    std::vector<std::string> files{join(base, {"pet_position.txt"}), join(base, {"pet_position_mac.txt"})};
    if (IS_MAC()) {
        for (const auto& name : {"pet_position.txt", "pet_position_mac.txt"}) {
            const std::string path = join(mac_state_root(), {name});
            if (std::find(files.begin(), files.end(), path) == files.end()) {
                files.push_back(path);
            }
        }
    }
    return files;
}

void PanelPaths::create_folders() const
{
    std::error_code ignored;
    fs::create_directories(STATE_ROOT(), ignored);
    fs::create_directories(LOG_ROOT(), ignored);
}

} // namespace velquin::panel
