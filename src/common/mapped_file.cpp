#include "common/mapped_file.hpp"

#include "common/atomic_file.hpp"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velquin
{

#if defined(_WIN32)

MappedFile::MappedFile(const std::string& path)
    : copy_(read_file_bytes(path))
{
    // data_ points into copy_, so copy_ must stay unchanged from here on.
    data_ = copy_.data();
    size_ = copy_.size();
}

MappedFile::~MappedFile() = default;

#else

namespace
{

[[noreturn]] void fail(const std::string& path, int error)
{
    throw std::runtime_error("cannot read " + path + ": " + std::error_code(error, std::generic_category()).message());
}

} // namespace

MappedFile::MappedFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(path, errno);
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(path, error);
    }
    if (!S_ISREG(info.st_mode) || info.st_size == 0) {
        // Nothing to map (an empty file, or something that only reads as a stream).
        ::close(fd);
        copy_ = read_file_bytes(path);
        data_ = copy_.data();
        size_ = copy_.size();
        return;
    }
    // Not populated: a run draws only some of the frames, and only those need to stay in memory.
    const int flags = MAP_PRIVATE;
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapping = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    ::close(fd); // the mapping keeps the file
    if (mapping == MAP_FAILED) {
        copy_ = read_file_bytes(path);
        data_ = copy_.data();
        size_ = copy_.size();
        return;
    }
    // Used a frame here and there: a 2 MiB block of the file's cache is never mapped whole. Advice only: a failure
    // keeps the system's default.
#if defined(MADV_NOHUGEPAGE)
    ::madvise(mapping, size, MADV_NOHUGEPAGE);
#endif
    data_ = static_cast<const char*>(mapping);
    size_ = size;
    mapped_ = true;
}

MappedFile::~MappedFile()
{
    // munmap needs the exact address and length of the mapping; copy_ releases itself.
    if (mapped_) {
        ::munmap(const_cast<char*>(data_), size_);
    }
}

#endif

void MappedFile::release_pages() const
{
    if (mapped_) {
        // Read-only, never written: the pages are dropped, not lost. A failure only keeps them resident.
        ::madvise(const_cast<char*>(data_), size_, MADV_DONTNEED);
    }
}

} // namespace velquin
