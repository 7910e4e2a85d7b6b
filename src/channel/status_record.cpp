/*
 * Turns the pet's status into one line of JSON, publishes it, and reads it back into display
 * values. The writing side goes from RuntimeStatus through runtime_status_json() to one
 * SnapshotFile that is kept between calls and guarded by a mutex. The reading side first settles
 * whether the file exists and how old it is, then parses it and fills a StatusReading field by
 * field, leaving defaults where keys are missing. Failures to read or parse come back as an
 * Outcome, while a failed write is thrown to the caller.
 */
#include "channel/status_record.hpp"

#include "channel/file_identity.hpp"
#include "channel/snapshot_file.hpp"
#include "common/json_io.hpp"
#include "common/numbers.hpp"
#include "common/regular_file.hpp"

#include <memory>
#include <mutex>
#include <system_error>

#ifdef __linux__
#include <sys/stat.h>
#endif

namespace velquin
{

namespace
{

std::string text_of(const json_io::Json& status, const char* key, const std::string& fallback)
{
    // Null counts as missing. Values that are not text keep their JSON spelling: 3 becomes "3" and
    // true becomes "true".
    const auto found = status.find(key);
    if (found == status.end() || found->is_null()) {
        return fallback;
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    return json_io::dump(*found, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
}

/// A JSON value read the way a loosely typed reader would: false for missing, null, false, 0, "" and empties.
bool truthy(const json_io::Json& status, const char* key)
{
    const auto found = status.find(key);
    if (found == status.end()) {
        return false;
    }
    const auto& value = *found;
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        // empty() on a JSON string value does not look at the text, so the string itself is asked
        // as well: "" is false, while "0" is true.
        return !value.empty() && !(value.is_string() && value.get_ref<const std::string&>().empty());
    }
    return false;
}

/// The record's bytes, read again if the file changed meanwhile. The pet rewrites the file that waits under the
/// temporary name and swaps it in, so a file seen in place and unchanged from before the read to after it cannot
/// have been written during the read.
std::string read_settled(const std::filesystem::path& path)
{
#ifdef __linux__
    const auto seen = [&path](struct stat& info) { return ::stat(path.c_str(), &info) == 0; };
    // Device and inode show a swap to the other file; size and both times show a rewrite of the
    // same one. Size alone would miss new content of equal length.
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
            && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
            && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    std::string bytes;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat before {
        };
        struct stat after {
        };
        // If the first stat fails there is nothing to compare with, so one read is enough. A swap
        // during the read, say from inode 7 to 9, fails the comparison and leads to another try;
        // after the third, the last bytes are returned even if unsettled.
        const bool known = seen(before);
        bytes = read_regular_file(path.string(), file_limit::STATUS);
        if (!known || (seen(after) && same(before, after))) {
            break;
        }
    }
    return bytes;
#else
    return read_regular_file(path.string(), file_limit::STATUS);
#endif
}

} // namespace

std::string runtime_status_json(const RuntimeStatus& status)
{
    json_io::Json record = json_io::Json::object();
    record[status_key::running] = true;
    record[status_key::pid] = status.pid;
    record[status_key::updated_at] = status.updated_at;
    record[status_key::renderer] = status.renderer;
    record[status_key::window_engine] = status.window_engine;
    record[status_key::action] = status.action;
    record[status_key::mode] = status.mode;
    record[status_key::motion_detail] = status.motion_detail;
    record[status_key::auto_big_actions] = status.auto_big_actions;
    record[status_key::idle_breathe] = status.idle_breathe;
    record[status_key::queue_count] = status.queue_count;
    record[status_key::sequence_label] = status.sequence_label;
    record[status_key::sequence_caption] = status.sequence_caption;
    record[status_key::chat_visible] = status.chat_visible;
    record[status_key::ai_busy] = status.ai_busy;
    // 2.5 becomes 2 and 3.5 becomes 4, while a size of 119.9 becomes 119.
    record[status_key::x] = static_cast<long long>(round_half_even(status.x));
    record[status_key::y] = static_cast<long long>(round_half_even(status.y));
    record[status_key::size] = truncate(status.size);
    // The time decides for both keys: an answer with a time of 0 is left out.
    if (status.settings_applied_at > 0.0) {
        record[status_key::settings_applied_at] = status.settings_applied_at;
        record[status_key::settings_answer] = status.settings_answer;
    }
    if (status.focus_until > 0.0) {
        record[status_key::focus_until] = status.focus_until;
    }
    return json_io::dump(record, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
}

void write_runtime_status_file(const std::filesystem::path& path, const RuntimeStatus& status)
{
    // The pet writes one status file all its run; its writer is kept so that each second reuses its two files.
    static std::mutex guard;
    static std::unique_ptr<SnapshotFile> writer;
    const std::scoped_lock lock(guard);
    // A changed path gets a new writer. The old one is destroyed first, which closes its files and
    // clears its waiting copy before anything is written for the new path.
    if (!writer || writer->path() != path.string()) {
        std::filesystem::path tmp = path;
        tmp.replace_extension(".tmp");
        writer.reset();
        writer = std::make_unique<SnapshotFile>(path.string(), tmp.filename().string());
    }
    // If this throws, the writer stays in place and the next call tries again with it.
    writer->write(runtime_status_json(status));
}

StatusReading read_runtime_status(const std::filesystem::path& path)
{
    StatusReading reading;
    std::error_code ec;
    // An error while looking also counts as missing, since this form of exists() returns false
    // instead of throwing.
    if (!std::filesystem::exists(path, ec)) {
        return reading;
    }
    json_io::Json status;
    try {
        // Taken before the content as the fallback age: a malformed record, or one without
        // `updated_at`, keeps this time.
        reading.updated_at = modification_time(path);
    } catch (const std::exception&) {
        reading.outcome = StatusReading::Outcome::Unreadable;
        return reading;
    }
    try {
        status = json_io::parse(read_settled(path));
    } catch (const std::exception&) {
        // An unreadable file reads as a malformed one: the panel cannot tell them apart either.
        status = nullptr;
    }
    if (!status.is_object()) {
        reading.outcome = StatusReading::Outcome::Malformed;
        return reading;
    }
    if (const auto updated = status.find(status_key::updated_at); updated != status.end()) {
        // Null is not a number either, so here it gives Unreadable, unlike the other keys, where
        // null reads as missing or false.
        if (!updated->is_number()) {
            reading.outcome = StatusReading::Outcome::Unreadable;
            return reading;
        }
        reading.updated_at = updated->get<double>();
    }
    reading.outcome = StatusReading::Outcome::Read;
    reading.action = text_of(status, status_key::action, reading.action);
    reading.mode = text_of(status, status_key::mode, reading.mode);
    reading.motion_detail = text_of(status, status_key::motion_detail, reading.motion_detail);
    reading.sequence_label = text_of(status, status_key::sequence_label, "");
    reading.sequence_caption = text_of(status, status_key::sequence_caption, "");
    // 3 gives "3"; 0 and negative counts leave the text empty; the string "3" is flagged as
    // unreadable rather than converted.
    if (const auto count = status.find(status_key::queue_count); count != status.end() && !count->is_null()) {
        if (!count->is_number()) {
            reading.queue_count_readable = false;
        } else if (count->get<double>() > 0) {
            reading.waiting_steps = text_of(status, status_key::queue_count, "0");
        }
    }
    reading.idle_breathe = truthy(status, status_key::idle_breathe);
    reading.ai_busy = truthy(status, status_key::ai_busy);
    reading.chat_visible = truthy(status, status_key::chat_visible);
    if (truthy(status, status_key::pid)) {
        reading.pid = text_of(status, status_key::pid, "");
    }
    // The answer is taken only along with a numeric time, matching the writer, which puts in both
    // keys or neither.
    if (const auto applied = status.find(status_key::settings_applied_at);
        applied != status.end() && applied->is_number()) {
        reading.settings_applied_at = applied->get<double>();
        reading.settings_answer = text_of(status, status_key::settings_answer, "");
    }
    if (const auto focus = status.find(status_key::focus_until); focus != status.end() && focus->is_number()) {
        reading.focus_until = focus->get<double>();
    }
    return reading;
}

} // namespace velquin
