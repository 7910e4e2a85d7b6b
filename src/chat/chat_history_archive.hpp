#pragma once
// ZIP archives of chat logs, unpacked into a private temporary folder that nothing in the archive can leave.

#include <cstdint>
#include <filesystem>
#include <string>

namespace velquin
{

/// A fresh, private folder under the system's temporary folder ("velquin-chatlog-<pid>-XXXXXX"), removed with its
/// contents when the guard ends. Before it is made, what killed runs left behind is removed (below).
class ChatLogTempFolder
{
public:
    ChatLogTempFolder();
    ~ChatLogTempFolder();
    ChatLogTempFolder(const ChatLogTempFolder&) = delete;
    ChatLogTempFolder& operator=(const ChatLogTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Removes the extraction folders under `temp_root` that earlier runs left when they were killed mid-way: folders
/// (never links) of this user named after a process that no longer runs, or, in the older name without a process,
/// untouched for over an hour. Anything that cannot be removed stays.
void remove_abandoned_chat_log_folders(const std::filesystem::path& temp_root);

/// Where an entry name lands inside the extraction folder, relative to it: "/" and "\" both separate, drive
/// letters, leading separators, "." and ".." steps are dropped, so "../evil.txt" lands at "evil.txt" and
/// "/tmp/abs.txt" at "tmp/abs.txt". Empty when nothing of the name is left.
std::filesystem::path confined_entry_path(const std::string& entry_name);

/// Unpacks every file of the archive under `folder` (confined as above; symbolic links are skipped, never
/// created). Throws std::runtime_error naming the archive when it cannot be opened or read, or when it would
/// unpack to more than `max_total_bytes`.
void extract_chat_archive(
    const std::string& archive, const std::filesystem::path& folder, std::uint64_t max_total_bytes);

} // namespace velquin
