#pragma once
// ZIP archives of chat logs, read entry by entry straight from the archive: nothing is unpacked to disk, and only
// the entry being read is inflated, a piece at a time.

#include "chat/chat_history_text.hpp"
#include "chat/zip_library.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin
{

/// The archive itself cannot be read (unlike a log in it that cannot be parsed).
class ChatLogArchiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// An archive opened for reading its chat logs.
class ChatLogArchive
{
public:
    /// One log file of the archive: where it would land when unpacked (see `confined_entry_path`) and its entry.
    struct Log {
        std::filesystem::path name;
        std::uint64_t index = 0;
    };

    /// Opens the archive and lists its logs: entries whose extension is accepted by `accepted`, symbolic links
    /// and folders left out, sorted by path; of entries landing at one name the last one counts, as unpacking
    /// would leave it. Throws std::runtime_error naming the archive when it cannot be opened.
    ChatLogArchive(const std::string& archive,
        std::uint64_t max_total_bytes,
        const std::function<bool(const std::filesystem::path&)>& accepted);
    ~ChatLogArchive();
    ChatLogArchive(const ChatLogArchive&) = delete;
    ChatLogArchive& operator=(const ChatLogArchive&) = delete;

    const std::vector<Log>& logs() const { return logs_; }
    /// The entry's bytes, inflated again at every pass. The logs read so far may inflate to `max_total_bytes` in
    /// all (each counted once); past that, and when an entry cannot be read, the pass throws std::runtime_error
    /// naming the archive.
    ChatLogPieces pieces(const Log& log);

private:
    ChatLogPass pass(const Log& log);

    std::string archive_;
    std::uint64_t max_total_bytes_;
    std::uint64_t counted_bytes_ = 0;
    std::vector<std::uint64_t> counted_;
    zip_t* zip_ = nullptr;
    std::vector<Log> logs_;
};

/// Removes the extraction folders ("velquin-chatlog-<pid>-XXXXXX") under `temp_root` that earlier versions left
/// when they were killed mid-way: folders (never links) of this user named after a process that no longer runs,
/// or, in the older name without a process, untouched for over an hour. Anything that cannot be removed stays.
void remove_abandoned_chat_log_folders(const std::filesystem::path& temp_root);

/// Where an entry name lands inside the extraction folder, relative to it: "/" and "\" both separate, drive
/// letters, leading separators, "." and ".." steps are dropped, so "../evil.txt" lands at "evil.txt" and
/// "/tmp/abs.txt" at "tmp/abs.txt". Empty when nothing of the name is left.
std::filesystem::path confined_entry_path(const std::string& entry_name);

} // namespace velquin
