#pragma once
// The programs' own log files: the console's lines appended to a file in the state folder, rotated by size. The log
// is a help, never a condition: a name that holds a link, a pipe, a folder or another user's file is refused, and the
// program then runs without a log.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velquin
{

/// The state folder's sub-folder that holds the programs' logs.
inline constexpr const char* LOG_FOLDER_NAME = "logs";

struct LogRotation {
    /// A file that would grow past this many bytes is rotated first.
    std::uintmax_t max_bytes = std::uintmax_t{1} << 20;
    /// Rotated files kept beside the current one (`name.1` is the newest).
    int keep = 3;
};

class LogFile
{
public:
    /// Opens `folder/name` for appending, creating the file (mode 0600) and `folder` itself (mode 0700, not its
    /// parents) when missing. Refuses a link at either name, anything but a regular file, a file with other hard
    /// links and a file of another user. The open never waits. Throws std::runtime_error naming the path and reason.
    LogFile(const std::string& folder, const std::string& name, LogRotation rotation = {});
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    /// Appends `line` and a newline, rotating first when the file would pass the limit (a line longer than the limit
    /// still goes whole into a fresh file). Best effort: a failed write or rotation is dropped silently, and a file
    /// that cannot be reopened after rotation ends the log. Thread-safe; other processes may append to the same file.
    void write_line(std::string_view line);

    /// Whether lines still reach a file.
    bool is_open() const;

private:
    void rotate();
    std::string rotated_name(int generation) const;

    mutable std::mutex mutex_;
    int folder_fd_ = -1;
    int fd_ = -1;
    std::string name_;
    LogRotation rotation_;
};

/// Opens the log `name` in `folder` and sends every console line to it from now on, prefixed with the local time.
/// On failure returns the reason and leaves the console as it was.
std::optional<std::string> start_console_log(const std::string& folder, const std::string& name);

} // namespace velquin
