#include "common/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velquin
{

namespace
{

[[noreturn]] void fail(FileReadProblem problem, const std::string& path, const std::string& reason)
{
    throw FileReadError(problem, path + ": " + reason);
}

std::string system_reason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::string read_regular_file(const std::string& path, std::size_t max_bytes)
{
    if (auto bytes = read_regular_file_if_present(path, max_bytes)) {
        return std::move(*bytes);
    }
    fail(FileReadProblem::Missing, path, system_reason(ENOENT));
}

std::optional<std::string> read_regular_file_if_present(const std::string& path, std::size_t max_bytes)
{
    max_bytes = std::min(max_bytes, std::numeric_limits<std::size_t>::max() / 2); // room for the byte beyond it
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer that may never come. O_NOCTTY: a
    // terminal device must not become the controlling one.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return std::nullopt;
        }
        // A socket cannot be opened at all; a device may be refused outright.
        if (error == ENXIO || error == ENODEV || error == EWOULDBLOCK) {
            fail(FileReadProblem::NotRegular, path, "not a regular file");
        }
        fail(FileReadProblem::Unopenable, path, system_reason(error));
    }
    struct stat info {
    };
    if (::fstat(fd.get(), &info) != 0) {
        fail(FileReadProblem::Unopenable, path, system_reason(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        fail(FileReadProblem::NotRegular, path, S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file");
    }
    const auto too_large = [&] {
        fail(FileReadProblem::TooLarge, path, "larger than " + std::to_string(max_bytes) + " bytes");
    };
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > max_bytes) {
        too_large();
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // One byte beyond the limit is asked for, so a file that grew since fstat is caught rather than cut.
        if (filled == bytes.size()) {
            if (bytes.size() > max_bytes) {
                too_large();
            }
            bytes.resize(std::min(max_bytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(FileReadProblem::Unopenable, path, system_reason(errno));
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled > max_bytes) {
        too_large();
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace velquin
