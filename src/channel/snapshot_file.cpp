#include "channel/snapshot_file.hpp"

#include "common/atomic_file.hpp"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velquin
{

#if defined(__linux__) && defined(RENAME_EXCHANGE)
namespace
{

[[noreturn]] void fail(const std::string& step, const std::string& path, int error)
{
    throw std::runtime_error(
        "cannot " + step + " " + path + ": " + std::error_code(error, std::generic_category()).message());
}

} // namespace
#endif

SnapshotFile::SnapshotFile(std::string path, const std::string& tmp_name)
    : path_(std::move(path))
    , tmp_((std::filesystem::path(path_).parent_path() / tmp_name).string())
{
}

SnapshotFile::~SnapshotFile()
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (spare_.fd >= 0 && waiting_under_tmp(spare_)) {
        ::unlink(tmp_.c_str());
    }
#endif
    forget(live_);
    forget(spare_);
}

void SnapshotFile::forget(Kept& kept)
{
#if defined(__linux__)
    if (kept.fd >= 0) {
        ::close(kept.fd);
    }
#endif
    kept = {};
}

bool SnapshotFile::waiting_under_tmp([[maybe_unused]] const Kept& kept) const
{
#if defined(__linux__)
    struct stat info {
    };
    // One name only: a second link would be a file someone else also reads under another name.
    return ::fstatat(AT_FDCWD, tmp_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && info.st_nlink == 1 && static_cast<unsigned long long>(info.st_dev) == kept.device
        && static_cast<unsigned long long>(info.st_ino) == kept.inode;
#else
    return false;
#endif
}

void SnapshotFile::write(std::string_view bytes)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    Kept next;
    if (spare_.fd >= 0 && waiting_under_tmp(spare_)) {
        next = spare_;
        spare_ = {};
    } else {
        forget(spare_);
        // A file of our own, made fresh: whatever was left under the name is removed rather than written into.
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        next.fd = ::open(tmp_.c_str(), flags, 0666);
        if (next.fd < 0 && errno == EEXIST && ::unlink(tmp_.c_str()) == 0) {
            next.fd = ::open(tmp_.c_str(), flags, 0666);
        }
        struct stat info {
        };
        if (next.fd < 0 || ::fstat(next.fd, &info) != 0) {
            const int error = errno;
            forget(next);
            fail("create", tmp_, error);
        }
        next.device = static_cast<unsigned long long>(info.st_dev);
        next.inode = static_cast<unsigned long long>(info.st_ino);
    }
    const auto abandon = [&](const std::string& step, int error) {
        forget(next);
        ::unlink(tmp_.c_str());
        fail(step, tmp_, error);
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(next.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            abandon("write", n < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(n);
    }
    // Shortened after the write, never emptied first: ext4 pushes a file emptied and refilled to the disk on close.
    if (next.size > bytes.size() && ::ftruncate(next.fd, static_cast<off_t>(bytes.size())) != 0) {
        abandon("shorten", errno);
    }
    next.size = bytes.size();
    // Swapped rather than renamed over the record: ext4 writes a file renamed over another to the disk at once.
    struct stat target {
    };
    if (::lstat(path_.c_str(), &target) == 0 && S_ISREG(target.st_mode)
        && ::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
        if (live_.fd < 0) {
            ::unlink(tmp_.c_str()); // a record of an earlier run, not ours to rewrite
        }
        spare_ = live_;
        live_ = next;
        return;
    }
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
        abandon("replace " + path_ + " with", errno);
    }
    forget(live_);
    live_ = next;
#else
    atomic_write(path_, bytes, std::filesystem::path(tmp_).filename().string(), 0, false);
#endif
}

} // namespace velquin
