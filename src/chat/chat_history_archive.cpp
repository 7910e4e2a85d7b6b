#include "chat/chat_history_archive.hpp"

#include "chat/zip_library.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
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

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_library()->fclose(file); }
};
ChatLogArchiveError archive_error(const std::string& archive, const std::string& what)
{
    return ChatLogArchiveError("无法读取压缩包 " + archive + ": " + what);
}

bool is_symlink_entry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // With unreadable attributes the entry is unpacked like an ordinary file; even then no link
    // appears, because extraction only calls mkdir and open.
    if (zip_library()->file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 >> 16 is 0xA1FF,
    // octal 0120777, a symbolic link.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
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

fs::path confined_entry_path(const std::string& entry_name)
{
    std::string name = entry_name;
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Runs after the backslashes were converted: "C:\logs\a.txt" is "C:/logs/a.txt" here, loses
    // "C:", and ends as "logs/a.txt" once the empty first part is skipped.
    if (name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        name.erase(0, 2);
    }
    fs::path confined;
    std::size_t start = 0;
    // start may equal the size, which yields one last empty part; after that part start is size +
    // 1 and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        // A ".." is dropped, not resolved against the part before it: "a/../b" becomes "a/b".
        if (!part.empty() && part != "." && part != "..") {
            confined /= part;
        }
        start = end + 1;
    }
    return confined;
}

ChatLogArchive::ChatLogArchive(
    const std::string& archive, std::uint64_t max_total_bytes, const std::function<bool(const fs::path&)>& accepted)
    : archive_(archive)
    , max_total_bytes_(max_total_bytes)
{
    // Earlier versions unpacked archives into the temporary folder; a killed run left its folder there.
    std::error_code ignored;
    remove_abandoned_chat_log_folders(fs::temp_directory_path(ignored));
    if (!zip_library()) {
        throw archive_error(archive, "cannot load libzip.so.4");
    }
    int error_code = 0;
    zip_ = zip_library()->open(archive.c_str(), ZIP_RDONLY, &error_code);
    if (!zip_) {
        zip_error_t error;
        zip_library()->error_init_with_code(&error, error_code);
        const std::string message = zip_library()->error_strerror(&error);
        zip_library()->error_fini(&error);
        throw archive_error(archive, message);
    }
    const zip_int64_t count = zip_library()->get_num_entries(zip_, 0);
    // By landing name, so a repeated name keeps the later entry, as unpacking would; path order compares folder
    // by folder, so "a/x.txt" comes before "a-b/x.txt".
    std::map<fs::path, std::uint64_t> by_name;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_library()->get_name(zip_, index, ZIP_FL_ENC_GUESS);
        if (raw_name == nullptr || is_symlink_entry(zip_, index)) {
            continue;
        }
        const std::string name = raw_name;
        fs::path relative = confined_entry_path(name);
        if (relative.empty() || name.back() == '/' || name.back() == '\\' || !accepted(relative)) {
            continue;
        }
        by_name[std::move(relative)] = index;
    }
    for (auto& [name, index] : by_name) {
        logs_.push_back({name, index});
    }
}

ChatLogArchive::~ChatLogArchive()
{
    if (zip_) {
        zip_library()->discard(zip_);
    }
}

ChatLogPieces ChatLogArchive::pieces(const Log& log)
{
    return ChatLogPieces([this, log]() { return pass(log); });
}

ChatLogPass ChatLogArchive::pass(const Log& log)
{
    struct Entry {
        std::string name;
        std::unique_ptr<zip_file_t, EntryCloser> file;
        bool counting = false;
        std::vector<char> buffer;
    };
    auto entry = std::make_shared<Entry>();
    entry->name = log.name.generic_string();
    entry->file.reset(zip_library()->fopen_index(zip_, log.index, 0));
    if (!entry->file) {
        throw archive_error(archive_, entry->name + ": " + zip_library()->strerror(zip_));
    }
    // Each log counts once toward the cap, however many passes its decoding takes.
    entry->counting = std::find(counted_.begin(), counted_.end(), log.index) == counted_.end();
    if (entry->counting) {
        counted_.push_back(log.index);
    }
    entry->buffer.resize(std::size_t{1} << 20);
    return [this, entry]() -> std::string_view {
        const zip_int64_t got = zip_library()->fread(entry->file.get(), entry->buffer.data(), entry->buffer.size());
        if (got < 0) {
            throw archive_error(archive_, entry->name + ": " + zip_library()->file_strerror(entry->file.get()));
        }
        if (entry->counting) {
            counted_bytes_ += static_cast<std::uint64_t>(got);
            if (counted_bytes_ > max_total_bytes_) {
                throw archive_error(
                    archive_, "解压后超过 " + std::to_string(max_total_bytes_ / (std::uint64_t{1024} * 1024)) + " MB");
            }
        }
        return std::string_view(entry->buffer.data(), static_cast<std::size_t>(got));
    };
}

} // namespace velquin
