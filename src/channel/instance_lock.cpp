/*
 * Keeps a second instance out through an exclusive lock on an open file. Acquiring opens the file,
 * tries the lock without waiting and, on success, hands the open handle to the returned object,
 * whose life is then the life of the lock. The probe runs the same open and try, but closes its
 * handle at once. Two platform branches supply the same helpers, and the object stores either
 * handle as an integer, with -1 for none.
 */
#include "channel/instance_lock.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velquin
{

namespace
{

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("cannot use the lock file " + path + ": " + reason);
}

#if defined(_WIN32)

/// The file opened for locking, or INVALID_HANDLE_VALUE; `fail_hard` throws instead of returning on errors.
HANDLE open_lock_file(const std::string& path, bool fail_hard)
{
    const std::wstring wide = std::filesystem::u8path(path).wstring();
    // FILE_FLAG_OPEN_REPARSE_POINT: a link planted at the name is opened itself, not followed.
    HANDLE file = CreateFileW(wide.c_str(),
        GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr,
        OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (file == INVALID_HANDLE_VALUE && fail_hard) {
        fail(path, std::system_category().message(static_cast<int>(GetLastError())));
    }
    return file;
}

bool try_lock(HANDLE file)
{
    // The zeroed structure sets the offset to 0, and one byte is locked. Windows lets a locked
    // range lie past the end of the file, so an empty file will do.
    OVERLAPPED whole{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole) != 0;
}

void close_handle(long long handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)));
}

#else

/// The file opened for locking, or -1 (with `fail_hard`, throws instead).
int open_lock_file(const std::string& path, bool fail_hard)
{
    // O_NOFOLLOW makes a link at the name an error, and O_NONBLOCK keeps the open from waiting on
    // a special file. O_CLOEXEC matters because a program started from here would otherwise
    // inherit the descriptor and keep the lock alive after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (fail_hard) {
            fail(path, std::strerror(errno));
        }
        return -1;
    }
    struct stat info {
    };
    // Checks the descriptor and not the path, so the answer concerns the very file that was
    // opened, even if the name changes meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        if (fail_hard) {
            fail(path, "not a regular file of this user");
        }
        return -1;
    }
    return fd;
}

bool try_lock(int fd)
{
    // A signal may interrupt the call, so EINTR is tried again; any other error counts as not
    // getting the lock.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void close_handle(long long handle)
{
    ::close(static_cast<int>(handle));
}

#endif

} // namespace

std::optional<InstanceLock> InstanceLock::acquire(const std::string& path)
{
    const std::filesystem::path target = std::filesystem::u8path(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        // The error code is not examined here: if the folder is still missing, opening the file
        // fails and reports the reason.
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    const auto file = open_lock_file(path, true);
    if (!try_lock(file)) {
#if defined(_WIN32)
        CloseHandle(file);
#else
        ::close(file);
#endif
        return std::nullopt;
    }
#if defined(_WIN32)
    return InstanceLock(static_cast<long long>(reinterpret_cast<std::intptr_t>(file)));
#else
    return InstanceLock(file);
#endif
}

bool InstanceLock::held_elsewhere(const std::string& path)
{
    std::error_code ec;
    // Opening creates a missing file, so this test comes first to keep a mere question from
    // leaving one behind.
    if (!std::filesystem::exists(std::filesystem::u8path(path), ec)) {
        return false;
    }
    const auto file = open_lock_file(path, false);
#if defined(_WIN32)
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool free = try_lock(file);
    CloseHandle(file); // closing lets our own trial lock go again
#else
    if (file < 0) {
        return false;
    }
    const bool free = try_lock(file);
    ::close(file);
#endif
    return !free;
}

// The source is left with -1, so only one object ever closes the handle.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1))
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    // Without this test, assigning an object to itself would close the handle and release the
    // lock.
    if (this != &other) {
        if (handle_ >= 0) {
            close_handle(handle_);
        }
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    if (handle_ >= 0) {
        close_handle(handle_);
    }
}

} // namespace velquin
