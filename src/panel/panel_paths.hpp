#pragma once
// The panel's fixed folders and files. The state folder is the pet's own (same rules, same code), so both programs
// always meet at the same command, status, PID, position and memory files.

#include "channel/state_paths.hpp"
#include "common/platform.hpp"

#include <string>
#include <vector>

namespace velquin::panel
{

/// Display name used in window titles and messages.
inline constexpr const char* APP_NAME = "Velquin";

class PanelPaths
{
public:
    explicit PanelPaths(Platform platform);

    const Platform& platform() const { return state_.platform(); }
    const StatePaths& state() const { return state_; }

    bool IS_WINDOWS() const { return platform().os == OsKind::Windows; }
    bool IS_MAC() const { return platform().os == OsKind::MacOS; }
    bool IS_FROZEN() const { return platform().packaged; }

    /// Program folder.
    const std::string& ROOT() const { return platform().program_folder; }
    /// Per-user state folder (the pet's).
    std::string STATE_ROOT() const { return state_._state_root(); }
    std::string CONFIG_PATH() const { return state_._config_path(); }
    std::string LOG_ROOT() const;
    std::string LOG_PATH() const;
    std::string ERR_PATH() const;
    /// Release folder `发布包` in the program folder.
    std::string FORMAL_DIR() const;
    /// Where the action preview tool writes its pictures.
    std::string PREVIEW_DIR() const;
    /// The macOS state folder (only used on macOS).
    std::string mac_state_root() const;

    std::string pet_command_file() const { return state_._command_file(); }
    std::string pet_status_file() const { return state_._status_file(); }
    std::string pid_file() const { return state_._pid_file(); }

    /// The files a position reset deletes, in order, without repeats.
    std::vector<std::string> position_files() const;

    /// Creates the state and log folders; failures are ignored (the operation that needs them reports).
    void create_folders() const;

private:
    StatePaths state_;
};

} // namespace velquin::panel
