#pragma once
// Where the program's own files and the per-user state files live. Both programs resolve the same folders.

#include "common/platform.hpp"

#include <initializer_list>
#include <string>

namespace velquin
{

class StatePaths
{
public:
    explicit StatePaths(Platform platform);

    const Platform& platform() const { return platform_; }

    /// The program folder joined with `parts`.
    std::string _image_path(std::initializer_list<std::string> parts = {}) const;

    /// The per-user state folder. On macOS and on a packaged Windows build it is created when missing
    /// (a failure is ignored: the file operation that follows reports its own error).
    std::string _state_root() const;
    std::string _state_path(std::initializer_list<std::string> parts) const;

    /// `pet_config.ini`: in the state folder for a packaged build, in the program folder otherwise.
    std::string _config_path() const;

    std::string _pid_file() const { return _state_path({"pet_process.pid"}); }
    std::string _command_file() const { return _state_path({"pet_command.json"}); }
    std::string _status_file() const { return _state_path({"pet_status.json"}); }
    /// The reminders the pet keeps (written by the pet only).
    std::string reminders_file() const { return _state_path({"pet_reminders.json"}); }

    /// Memory file from the `MEMORY_PATH` value: empty means `pet_memory.json`; a leading "~" is the home
    /// folder; an absolute path is kept; a relative one lies in the state folder.
    std::string memory_path(const std::string& configured) const;

    /// Expands a leading "~" (alone or followed by a separator) to the home folder.
    std::string expand_user(const std::string& path) const;

private:
    std::string state_folder_without_creating() const;
    Platform platform_;
};

} // namespace velquin
