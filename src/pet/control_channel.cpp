/*
 * Exchanges JSON files with the panel: it takes commands in and writes the runtime status out. A
 * command file is checked for type and size, parsed and deleted, and only then judged by age, so
 * one file yields at most one command. Read failures are logged and give no command instead of an
 * exception. The file identity lets a caller notice a changed file without opening it.
 */
#include "pet/control_channel.hpp"

#include "common/atomic_file.hpp"
#include "common/console.hpp"
#include "common/numbers.hpp"

#include <chrono>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

// The file clock may count from another epoch, so the time is converted to the system clock before
// it can be compared with `now`. It throws when the file is gone, which the caller's handler
// covers.
double modification_time(const fs::path& path)
{
    const auto written = fs::last_write_time(path);
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

std::optional<double> number_of(const json_io::Json& value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_string()) {
        // A number written as text still converts, as the panel's own language would convert it.
        try {
            std::size_t used = 0;
            const std::string text = value.get<std::string>();
            const double parsed = std::stod(text, &used);
            // stod skips leading blanks but stops after the number, so trailing blanks are skipped
            // here and anything left over rejects the text: "12.5 " gives 12.5, "12.5s" gives
            // nothing. Text without a number makes stod throw, which also ends as absent.
            while (used < text.size() && (text[used] == ' ' || text[used] == '\t' || text[used] == '\n')) {
                ++used;
            }
            if (used == text.size()) {
                return parsed;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<json_io::Json> _read_pet_command(const fs::path& path, double now)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return std::nullopt;
    }
    json_io::Json command;
    double written_at = now;
    try {
        // Only a plain file of sensible size is read: a pipe would block the frame loop, a huge file would stall it.
        const auto status = fs::symlink_status(path);
        // symlink_status describes a link itself and not its target, so a link to a regular file
        // is refused too.
        if (status.type() != fs::file_type::regular) {
            throw std::runtime_error(path.string() + " is not a regular file");
        }
        if (fs::file_size(path) > kCommandMaxBytes) {
            throw std::runtime_error(path.string() + " is larger than " + std::to_string(kCommandMaxBytes) + " bytes");
        }
        // Read before the removal below, while the file still has a time to report.
        written_at = modification_time(path);
        command = json_io::parse(read_file_bytes(path.string()));
        // Consumed before any check, so a malformed, stale or unknown command never comes back.
        if (!fs::remove(path, ec) && ec) {
            // remove() also returns false when the file is already gone, so only a reported error
            // counts. A command that cannot be deleted is not run, since it would be found again
            // at the next check.
            throw std::runtime_error("cannot delete " + path.string() + ": " + ec.message());
        }
    } catch (const std::exception& error) {
        console::info(std::string("[COMMAND] read failed: ") + error.what());
        // A rejected file is removed as well, or the same failure would be logged at each check.
        // An error in this removal is ignored.
        fs::remove(path, ec);
        return std::nullopt;
    }
    if (!command.is_object()) {
        return std::nullopt;
    }
    double reference = written_at;
    // "created_at" wins over "ts". If the chosen value is not a number, the file's own time is
    // used and the other key is not tried.
    const char* key = command.contains("created_at") ? "created_at" : (command.contains("ts") ? "ts" : nullptr);
    if (key) {
        reference = number_of(command[key]).value_or(written_at);
    }
    // An age of exactly the limit is still accepted, and a time ahead of `now` gives a negative
    // age, which passes.
    if (now - reference > kCommandMaxAgeSeconds) {
        console::info("[COMMAND] stale command discarded");
        return std::nullopt;
    }
    return command;
}

std::optional<FileIdentity> file_identity(const fs::path& path)
{
    struct stat info {
    };
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    constexpr long long kNano = 1'000'000'000;
    // Each time is packed into one integer of nanoseconds: 5 s and 20 ns give 5000000020. The
    // change time is kept beside the modification time because a rewrite of equal size can have
    // its modification time set back.
    return FileIdentity{static_cast<unsigned long long>(info.st_dev),
        static_cast<unsigned long long>(info.st_ino),
        static_cast<long long>(info.st_size),
        static_cast<long long>(info.st_mtim.tv_sec) * kNano + info.st_mtim.tv_nsec,
        static_cast<long long>(info.st_ctim.tv_sec) * kNano + info.st_ctim.tv_nsec};
}

std::string runtime_status_json(const RuntimeStatus& status)
{
    json_io::Json record = json_io::Json::object();
    record["running"] = true;
    record["pid"] = status.pid;
    record["updated_at"] = status.updated_at;
    record["renderer"] = status.renderer;
    record["window_engine"] = status.window_engine;
    record["action"] = status.action;
    record["mode"] = status.mode;
    record["motion_detail"] = status.motion_detail;
    record["auto_big_actions"] = status.auto_big_actions;
    record["idle_breathe"] = status.idle_breathe;
    record["queue_count"] = status.queue_count;
    record["sequence_label"] = status.sequence_label;
    record["sequence_caption"] = status.sequence_caption;
    record["chat_visible"] = status.chat_visible;
    record["ai_busy"] = status.ai_busy;
    // The position is rounded with halves going to the even number, so 10.5 gives 10 and 11.5
    // gives 12, while the size below is cut: 159.9 gives 159.
    record["x"] = static_cast<long long>(round_half_even(status.x));
    record["y"] = static_cast<long long>(round_half_even(status.y));
    record["size"] = truncate(status.size);
    return json_io::dump(record, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
}

void write_runtime_status_file(const fs::path& path, const RuntimeStatus& status)
{
    fs::path tmp = path;
    // The extension is replaced, not appended: status.json uses status.tmp. Two status files that
    // differ only in their extension would share one temporary name.
    tmp.replace_extension(".tmp");
    atomic_write(path.string(), runtime_status_json(status), tmp.filename().string(), 0, false);
}

} // namespace velquin
