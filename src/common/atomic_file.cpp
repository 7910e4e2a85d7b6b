#include "common/atomic_file.hpp"

#include <cerrno>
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

// Returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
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

} // namespace

void atomic_write(
    const std::string& path, std::string_view bytes, const std::string& tmp_name, unsigned mode, bool sync_to_disk)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path tmp = target.parent_path() / tmp_name;
    const std::string tmp_text = tmp.string();

    // Created with the final mode so the data is never readable by others, not even for a moment;
    // O_NOFOLLOW keeps a planted link from redirecting the write, O_NONBLOCK a planted pipe from freezing the caller.
    const mode_t create_mode = mode != 0 ? static_cast<mode_t>(mode) : 0666;
    Fd fd(::open(tmp_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, create_mode));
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
    // A temporary left by an earlier crash keeps its old mode under O_CREAT; set it explicitly.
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
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        ::unlink(tmp_text.c_str());
        throw std::runtime_error("cannot replace " + path + ": " + ec.message());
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
