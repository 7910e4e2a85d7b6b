#include "chat/chat_history_archive.hpp"

#include "chat/zip_library.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_library()->discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_library()->fclose(file); }
};
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

std::runtime_error archive_error(const std::string& archive, const std::string& what)
{
    return std::runtime_error("无法读取压缩包 " + archive + ": " + what);
}

bool is_symlink_entry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_library()->file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

/// Creates the folders of `relative` one by one below `root`, never through a symbolic link.
void make_folders(const fs::path& root, const fs::path& relative)
{
    fs::path current = root;
    for (const auto& part : relative) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error(current.string() + ": " + std::strerror(errno));
        }
        struct stat info {
        };
        if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            throw std::runtime_error(current.string() + ": 不是文件夹");
        }
    }
}

} // namespace

constexpr std::string_view kFolderPrefix = "velquin-chatlog-";

void remove_abandoned_chat_log_folders(const fs::path& temp_root)
{
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(temp_root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) {
            continue;
        }
        struct stat info {
        };
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
            continue; // a link, a file, or another user's
        }
        const std::string rest = name.substr(kFolderPrefix.size());
        const std::size_t dash = rest.find('-');
        bool abandoned = false;
        if (dash != std::string::npos && dash > 0 && rest.find_first_not_of("0123456789") == dash) {
            // Named after the process that made it: gone when that process is.
            const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
            abandoned = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        } else {
            // The older name says nothing of its maker; an extraction takes seconds.
            const auto changed = fs::last_write_time(entry.path(), error);
            abandoned = !error && now - changed > std::chrono::hours(1);
        }
        if (abandoned) {
            fs::remove_all(entry.path(), error);
        }
    }
}

ChatLogTempFolder::ChatLogTempFolder()
{
    const fs::path root = fs::temp_directory_path();
    remove_abandoned_chat_log_folders(root);
    std::string pattern = (root / (std::string(kFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("无法创建临时文件夹: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
}

ChatLogTempFolder::~ChatLogTempFolder()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path confined_entry_path(const std::string& entry_name)
{
    std::string name = entry_name;
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        name.erase(0, 2);
    }
    fs::path confined;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            confined /= part;
        }
        start = end + 1;
    }
    return confined;
}

void extract_chat_archive(const std::string& archive, const fs::path& folder, std::uint64_t max_total_bytes)
{
    if (!zip_library()) {
        throw archive_error(archive, "cannot load libzip.so.4");
    }
    int error_code = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> zip(zip_library()->open(archive.c_str(), ZIP_RDONLY, &error_code));
    if (!zip) {
        zip_error_t error;
        zip_library()->error_init_with_code(&error, error_code);
        const std::string message = zip_library()->error_strerror(&error);
        zip_library()->error_fini(&error);
        throw archive_error(archive, message);
    }
    const zip_int64_t count = zip_library()->get_num_entries(zip.get(), 0);
    std::uint64_t written_total = 0;
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_library()->get_name(zip.get(), index, ZIP_FL_ENC_GUESS);
        if (raw_name == nullptr || is_symlink_entry(zip.get(), index)) {
            continue;
        }
        const std::string name = raw_name;
        const fs::path relative = confined_entry_path(name);
        if (relative.empty()) {
            continue;
        }
        if (name.back() == '/' || name.back() == '\\') {
            make_folders(folder, relative);
            continue;
        }
        make_folders(folder, relative.parent_path());

        const std::unique_ptr<zip_file_t, EntryCloser> entry(zip_library()->fopen_index(zip.get(), index, 0));
        if (!entry) {
            throw archive_error(archive, name + ": " + zip_library()->strerror(zip.get()));
        }
        const fs::path target = folder / relative;
        // O_NOFOLLOW: the target is never a link into somewhere else; a repeated name replaces the earlier file.
        const FdCloser out{::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (out.fd < 0) {
            throw archive_error(archive, name + ": " + std::strerror(errno));
        }
        while (true) {
            const zip_int64_t got = zip_library()->fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0) {
                throw archive_error(archive, name + ": " + zip_library()->file_strerror(entry.get()));
            }
            if (got == 0) {
                break;
            }
            written_total += static_cast<std::uint64_t>(got);
            if (written_total > max_total_bytes) {
                throw archive_error(
                    archive, "解压后超过 " + std::to_string(max_total_bytes / (std::uint64_t{1024} * 1024)) + " MB");
            }
            const char* data = buffer.data();
            auto left = static_cast<std::size_t>(got);
            while (left > 0) {
                const ssize_t put = ::write(out.fd, data, left);
                if (put < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw archive_error(archive, target.string() + ": " + std::strerror(errno));
                }
                data += put;
                left -= static_cast<std::size_t>(put);
            }
        }
    }
}

} // namespace velquin
