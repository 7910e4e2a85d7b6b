/*
 * Reads both facts from file-system metadata, never from the content. The modification time
 * follows a link to its target, while lstat describes the link itself.
 */
#include "channel/file_identity.hpp"

#include <chrono>
#include <sys/stat.h>

namespace velquin
{

double modification_time(const std::filesystem::path& path)
{
    const auto written = std::filesystem::last_write_time(path);
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path)
{
    struct stat info {
    };
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Seconds and nanoseconds fold into one integer, so one comparison covers both: 2 s and 5 ns
    // give 2000000005.
    constexpr long long kNano = 1'000'000'000;
    return FileIdentity{static_cast<unsigned long long>(info.st_dev),
        static_cast<unsigned long long>(info.st_ino),
        static_cast<long long>(info.st_size),
        static_cast<long long>(info.st_mtim.tv_sec) * kNano + info.st_mtim.tv_nsec,
        static_cast<long long>(info.st_ctim.tv_sec) * kNano + info.st_ctim.tv_nsec};
}

} // namespace velquin
