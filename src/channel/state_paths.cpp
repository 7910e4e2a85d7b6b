/*
 * Chooses the per-user state folder from the Platform value given at construction and builds file
 * paths on it or on the program folder. The choice itself creates nothing; _state_root() adds that
 * step, so asking for a state path also makes the folder when it differs from the program folder.
 * Paths are worked out again on every call, and nothing is cached.
 */
#include "channel/state_paths.hpp"

#include "common/text.hpp"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

constexpr const char* kStateFolderName = "桌宠";

std::string join(const std::string& root, std::initializer_list<std::string> parts)
{
    // With /= an absolute part replaces what came before it, so callers pass relative parts;
    // memory_path() sorts out absolute values first.
    fs::path result(root);
    for (const auto& part : parts) {
        result /= part;
    }
    return result.string();
}

} // namespace

StatePaths::StatePaths(Platform platform)
    : platform_(std::move(platform))
{
}

std::string StatePaths::_image_path(std::initializer_list<std::string> parts) const
{
    return join(platform_.program_folder, parts);
}

std::string StatePaths::state_folder_without_creating() const
{
    switch (platform_.os) {
    case OsKind::MacOS:
        return join(platform_.home, {"Library", "Application Support", kStateFolderName});
    case OsKind::Windows:
        if (platform_.packaged) {
            const std::string appdata = text::trim(platform_.env("APPDATA").value_or(""));
            if (!appdata.empty()) {
                return join(appdata, {kStateFolderName});
            }
            return join(platform_.home, {"AppData", "Roaming", kStateFolderName});
        }
        return platform_.program_folder;
    case OsKind::Other:
        if (platform_.packaged) {
            // An installed program cannot write next to its executable; follow the XDG data folder.
            std::string data_home = platform_.env("XDG_DATA_HOME").value_or("");
            // A relative value is ignored like an empty one: "data" leads to .local/share under
            // the home folder.
            if (data_home.empty() || !fs::path(data_home).is_absolute()) {
                data_home = join(platform_.home, {".local", "share"});
            }
            return join(data_home, {kStateFolderName});
        }
        return platform_.program_folder;
    }
    return platform_.program_folder;
}

std::string StatePaths::_state_root() const
{
    const std::string root = state_folder_without_creating();
    if (root != platform_.program_folder) {
        std::error_code ignored;
        fs::create_directories(root, ignored);
    }
    return root;
}

std::string StatePaths::_state_path(std::initializer_list<std::string> parts) const
{
    return join(_state_root(), parts);
}

std::string StatePaths::_config_path() const
{
    // On an unpackaged macOS run this differs from the state root: the config lies in the program
    // folder, the state under the home folder.
    if (platform_.packaged) {
        return _state_path({"pet_config.ini"});
    }
    return _image_path({"pet_config.ini"});
}

std::string StatePaths::expand_user(const std::string& path) const
{
    return velquin::expand_user(path, platform_.home);
}

std::string StatePaths::memory_path(const std::string& configured) const
{
    std::string value = text::trim(configured);
    if (value.empty()) {
        value = "pet_memory.json";
    }
    // The "~" is expanded before the absolute test, or "~/m.json" would count as relative and land
    // in the state folder.
    value = expand_user(value);
    if (fs::path(value).is_absolute()) {
        return value;
    }
    return _state_path({value});
}

} // namespace velquin
