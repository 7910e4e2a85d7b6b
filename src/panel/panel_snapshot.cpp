/*
 * Collects what the panel shows from the configuration into one value, and answers three questions
 * about a file by its path: is it malformed, is it too large to read at once, and has it changed
 * since an earlier look. The path checks take a missing file as an ordinary case: no problem, not
 * slow, and a default stamp.
 */
#include "panel/panel_snapshot.hpp"

#include "common/regular_file.hpp"
#include "panel/config_problem.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace velquin::panel
{

PanelSnapshot read_panel_snapshot(const PanelConfig& config)
{
    PanelSnapshot snapshot;
    snapshot.settings = read_settings(config);
    snapshot.endpoint = ai_endpoint(config.raw_value("DEEPSEEK_BASE_URL"), config.raw_value("DEEPSEEK_MODEL"));
    snapshot.stream = config.config_bool("AI_STREAM", true);
    snapshot.voice = config.config_bool("PET_VOICE", false);
    snapshot.voice_name = config.config_value("PET_VOICE_NAME");
    snapshot.voice_rate = config.config_value("PET_VOICE_RATE");
    snapshot.problem = config_file_problem(config.paths().CONFIG_PATH());
    snapshot.memory_path = config.memory_file();
    return snapshot;
}

std::optional<std::string> config_file_problem(const std::string& path)
{
    std::error_code ec;
    // With an error code, exists gives false on failure as well, so a path that cannot be examined
    // is treated like a missing file.
    if (!std::filesystem::exists(path, ec)) {
        return std::nullopt;
    }
    try {
        return config_problem(read_regular_file(path, file_limit::CONFIG));
    } catch (const FileReadError& error) {
        // A pipe, device, folder or oversized file stops the pet at start-up; a file it may not open reads as
        // empty, for the pet too.
        if (error.problem() == FileReadProblem::NotRegular || error.problem() == FileReadProblem::TooLarge) {
            return std::string("配置文件无法读取：") + error.what();
        }
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool slow_to_read(const std::string& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The error is tested first because file_size returns the largest possible value on failure,
    // which would pass for a huge file. 65536 bytes still count as quick, 65537 do not.
    return !ec && size > QUICK_READ_BYTES;
}

FileStamp file_stamp(const std::string& path)
{
    FileStamp stamp;
#if defined(_WIN32)
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return stamp;
    }
    stamp.exists = true;
    stamp.size = std::filesystem::file_size(path, ec);
    stamp.modified_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
#else
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        // Two stamps of a missing file compare equal, so a file that stays absent never looks
        // changed.
        return stamp;
    }
    stamp.exists = true;
    stamp.size = static_cast<std::uintmax_t>(info.st_size);
#if defined(__APPLE__)
    const timespec modified = info.st_mtimespec;
#else
    const timespec modified = info.st_mtim;
#endif
    // The cast comes before the product, so it is computed in 64 bits: 2 s and 5 ns give
    // 2'000'000'005.
    stamp.modified_ns = static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
    // A file replaced in one step (the pet writes a new file and renames it) gets a new inode.
    stamp.inode = static_cast<std::uintmax_t>(info.st_ino);
#endif
    return stamp;
}

} // namespace velquin::panel
