#include "common/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velquin
{

namespace
{

int flush_data(int fd)
{
#ifdef __APPLE__
    return ::fsync(fd);
#else
    return ::fdatasync(fd);
#endif
}

std::string system_reason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

[[noreturn]] void fail(const std::string& step, const std::string& path, int error)
{
    throw std::runtime_error("cannot " + step + " " + path + ": " + system_reason(error));
}

// Owns a descriptor so every exit path closes it.
class Fd
{
public:
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    /// Closes now and reports the error close() gives (a late write failure on some file systems).
    int close()
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Returns 0 or the errno of the failed write. In pieces of at most 64 KiB: the system keeps what one write brings in
// blocks as large as the write (up to 2 MiB), and a mapping of the file later maps a block whole on its first touch,
// so one frame drawn from a large prepared-frames file would keep megabytes of its neighbours resident.
int write_all(int fd, std::string_view bytes)
{
    constexpr std::size_t kPiece = 64 * 1024;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// A new file of its own under `tmp`. Whatever was left under the name (a crash, or a swapped-out record whose
// removal never came) is removed rather than truncated, since a reader may still be reading it. O_EXCL never follows
// a planted link; O_NONBLOCK keeps a planted pipe from freezing the caller.
int create_fresh(const std::string& tmp, mode_t mode)
{
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(tmp.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) {
        fd = ::open(tmp.c_str(), flags, mode);
    }
    return fd;
}

// Puts a snapshot that is rewritten every second (status, commands) in place by swapping it with the record it
// replaces, which is then removed, instead of renaming it over that record. On ext4 a rename over an existing file
// writes the new file's data to the disk at once, so that a crash cannot leave it empty: for a snapshot that is a
// disk write every second and most of the cost of writing it, while a swapped-out record is usually gone before its
// data ever reaches the disk. Readers see the old or the new record whole either way, and one still reading the old
// record keeps it until it closes it. False where nothing was swapped (no record yet, not a regular file, a system
// or file system without the swap): the caller renames.
bool swap_into_place([[maybe_unused]] const std::string& tmp, [[maybe_unused]] const std::string& target)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    struct stat info {
    };
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        return false;
    }
    ::unlink(tmp.c_str()); // the old record; a failure leaves a stray file the next write removes
    return true;
#else
    return false;
#endif
}

} // namespace

void atomic_write(
    const std::string& path, std::string_view bytes, const std::string& tmp_name, unsigned mode, bool sync_to_disk)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path tmp = target.parent_path() / tmp_name;
    const std::string tmp_text = tmp.string();

    // Created with the final mode so the data is never readable by others, not even for a moment.
    const mode_t create_mode = mode != 0 ? static_cast<mode_t>(mode) : 0666;
    Fd fd(create_fresh(tmp_text, create_mode));
    if (fd.get() < 0) {
        fail("create", tmp_text, errno);
    }
    const auto abandon = [&](const std::string& step, const std::string& what, int error) {
        if (fd.get() >= 0) {
            fd.close();
        }
        ::unlink(tmp_text.c_str());
        fail(step, what, error);
    };
    // The process's umask may have narrowed the mode the file was created with; set it exactly.
    if (mode != 0 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
        abandon("set the mode of", tmp_text, errno);
    }
    if (const int error = write_all(fd.get(), bytes)) {
        abandon("write", tmp_text, error);
    }
    // The data must be on disk before the rename makes it the target, or a crash could leave an empty file.
    if (sync_to_disk && flush_data(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
        abandon("flush", tmp_text, errno);
    }
    if (const int error = fd.close()) {
        abandon("close", tmp_text, error);
    }
    if (!sync_to_disk && swap_into_place(tmp_text, path)) {
        return;
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        ::unlink(tmp_text.c_str());
        throw std::runtime_error("cannot replace " + path + ": " + ec.message());
    }
}

void atomic_copy(const std::string& from, const std::string& to, const std::string& tmp_name, unsigned mode)
{
    namespace fs = std::filesystem;
    Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (source.get() < 0) {
        fail("open", from, errno);
    }
    struct stat info {
    };
    if (::fstat(source.get(), &info) != 0) {
        fail("inspect", from, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw std::runtime_error("cannot copy " + from + ": not a regular file");
    }
    const fs::path target(to);
    const std::string tmp_text = (target.parent_path() / tmp_name).string();
    Fd out(create_fresh(tmp_text, mode != 0 ? static_cast<mode_t>(mode) : 0666));
    if (out.get() < 0) {
        fail("create", tmp_text, errno);
    }
    const auto abandon = [&](const std::string& step, const std::string& what, int error) {
        if (out.get() >= 0) {
            out.close();
        }
        ::unlink(tmp_text.c_str());
        fail(step, what, error);
    };
    if (mode != 0 && ::fchmod(out.get(), static_cast<mode_t>(mode)) != 0) {
        abandon("set the mode of", tmp_text, errno);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon("read", from, errno);
        }
        if (n == 0) {
            break;
        }
        if (const int error = write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
            abandon("write", tmp_text, error);
        }
    }
    if (flush_data(out.get()) != 0 && errno != EINVAL && errno != EROFS) {
        abandon("flush", tmp_text, errno);
    }
    if (const int error = out.close()) {
        abandon("close", tmp_text, error);
    }
    if (::rename(tmp_text.c_str(), to.c_str()) != 0) {
        abandon("replace", to, errno);
    }
}

std::string read_file_bytes(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail("open", path, errno);
    }
    std::string bytes;
    struct stat info {
    };
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("read", path, errno);
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void write_file_bytes(const std::string& path, std::string_view bytes)
{
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        fail("create", path, errno);
    }
    if (const int error = write_all(fd.get(), bytes)) {
        fail("write", path, error);
    }
    if (const int error = fd.close()) {
        fail("close", path, error);
    }
}

} // namespace velquin
