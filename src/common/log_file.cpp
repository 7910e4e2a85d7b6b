#include "common/log_file.hpp"

#include "common/console.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velquin
{

namespace
{

std::string reason_of(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason)
{
    throw std::runtime_error(path + ": " + reason);
}

/// The folder as a descriptor, so every later name is looked up inside it and a link swapped in for the folder
/// afterwards changes nothing.
int open_folder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        refuse(folder, reason_of(errno));
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        refuse(folder, error == ELOOP || error == ENOTDIR ? "not a folder (a link or a file)" : reason_of(error));
    }
    return fd;
}

/// -1 with `problem` set when the name holds anything but this user's own single regular file.
int open_log_in(int folder_fd, const std::string& name, std::string& problem)
{
    // O_NOFOLLOW: a link planted at the name is refused rather than written through. O_NONBLOCK: a pipe without a
    // reader fails at once instead of waiting. O_APPEND: lines of two processes never overwrite each other.
    const int fd = ::openat(
        folder_fd, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        problem = error == ELOOP ? "a link, not a file" : error == ENXIO ? "not a regular file" : reason_of(error);
        return -1;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0) {
        problem = reason_of(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (info.st_nlink != 1) {
        // A hard link would let the log grow someone else's file under another name.
        problem = "has other hard links";
    } else if (info.st_uid != ::geteuid()) {
        problem = "belongs to another user";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string local_time_prefix()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    return std::string(text, length);
}

} // namespace

LogFile::LogFile(const std::string& folder, const std::string& name, LogRotation rotation)
    : name_(name)
    , rotation_(rotation)
{
    folder_fd_ = open_folder(folder);
    std::string problem;
    fd_ = open_log_in(folder_fd_, name_, problem);
    if (fd_ < 0) {
        ::close(folder_fd_);
        refuse(folder + "/" + name, problem);
    }
}

LogFile::~LogFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    ::close(folder_fd_);
}

bool LogFile::is_open() const
{
    const std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::string LogFile::rotated_name(int generation) const
{
    return name_ + "." + std::to_string(generation);
}

void LogFile::rotate()
{
    struct stat mine {
    };
    struct stat at_name {
    };
    const bool still_ours = ::fstat(fd_, &mine) == 0
        && ::fstatat(folder_fd_, name_.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == at_name.st_dev
        && mine.st_ino == at_name.st_ino;
    // When another process sharing the log has rotated it already, only reopen: shifting again would drop a
    // generation. Renames move whatever is at a name, a link included, without writing through it.
    if (still_ours) {
        for (int generation = rotation_.keep - 1; generation >= 1; --generation) {
            ::renameat(folder_fd_, rotated_name(generation).c_str(), folder_fd_, rotated_name(generation + 1).c_str());
        }
        if (rotation_.keep >= 1) {
            ::renameat(folder_fd_, name_.c_str(), folder_fd_, rotated_name(1).c_str());
        } else {
            ::unlinkat(folder_fd_, name_.c_str(), 0);
        }
    }
    ::close(fd_);
    std::string problem;
    fd_ = open_log_in(folder_fd_, name_, problem);
}

void LogFile::write_line(std::string_view line)
{
    std::string bytes(line);
    bytes.push_back('\n');
    const std::lock_guard lock(mutex_);
    if (fd_ < 0) {
        return;
    }
    struct stat info {
    };
    // The size is asked each time, as another process may append to the same file.
    if (::fstat(fd_, &info) == 0 && info.st_size > 0
        && static_cast<std::uintmax_t>(info.st_size) + bytes.size() > rotation_.max_bytes) {
        rotate();
        if (fd_ < 0) {
            return;
        }
    }
    write_all(fd_, bytes);
}

std::optional<std::string> start_console_log(const std::string& folder, const std::string& name)
{
    std::shared_ptr<LogFile> log;
    try {
        log = std::make_shared<LogFile>(folder, name);
    } catch (const std::exception& error) {
        return error.what();
    }
    console::set_line_sink([log](std::string_view line) { log->write_line(local_time_prefix() + std::string(line)); });
    return std::nullopt;
}

} // namespace velquin
