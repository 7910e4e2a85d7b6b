#pragma once
// One pet (and one panel) per user: a lock on a file in the user's state folder, held for the whole life of the
// process (the system lets it go when the process ends, however it ends), so a second start can tell that one
// already runs. The PID file alone cannot: a killed pet leaves it behind, and a second pet would overwrite it.
//
// The lock file is opened without following links and only when it is a regular file owned by this user, so a
// file planted by someone else can neither block the program nor redirect the lock to another file.

#include <optional>
#include <string>

namespace velquin
{

/// The pet's lock file: `pet_instance.lock` in the state folder.
inline constexpr const char* kPetLockName = "pet_instance.lock";
/// The panel's lock file: `control_panel.lock` in the state folder.
inline constexpr const char* kPanelLockName = "control_panel.lock";

class InstanceLock
{
public:
    /// Takes the lock on `path` (creating it and its folder, owner read and write only). Absent when another
    /// process holds it. Throws std::runtime_error when the file cannot be used (not a regular file of this user,
    /// unreadable folder), with the path and the system's reason.
    static std::optional<InstanceLock> acquire(const std::string& path);
    /// Whether another process holds the lock on `path` now (false when the file does not exist or is unusable).
    static bool held_elsewhere(const std::string& path);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    /// Lets the lock go (the end of the process does the same).
    ~InstanceLock();

private:
    explicit InstanceLock(long long handle)
        : handle_(handle)
    {
    }
    long long handle_ = -1;
};

} // namespace velquin
