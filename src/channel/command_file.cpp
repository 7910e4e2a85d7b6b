/*
 * Puts a command record into the command file and takes it out again, handing it on only once the
 * file is gone. Writing turns the command into one line of JSON and leaves replacing the file to
 * atomic_write. Reading keeps a fixed order: check the file, note its modification time, parse,
 * delete, and only then judge shape and age. A failure before that last stage ends in one catch
 * block, which logs it, tries to delete the file and returns nothing.
 */
#include "channel/command_file.hpp"

#include "channel/file_identity.hpp"
#include "common/atomic_file.hpp"
#include "common/console.hpp"
#include "common/regular_file.hpp"

#include <system_error>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

// Text must be a number from end to end: std::stod skips leading blanks and the loop below skips
// trailing ones, so "12 " gives 12, while "12abc" stops at 2 of 5 characters and gives nothing.
// Empty or out-of-range text makes std::stod throw, which also ends as absent.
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

void _write_pet_command(const StatePaths& paths, const PetCommand& command, double created_at)
{
    _write_pet_command(paths, command_name(command.name), created_at, command.text, command.fields);
}

void _write_pet_command(const StatePaths& paths,
    std::string_view action,
    double created_at,
    const std::string& text,
    const json_io::Json& fields)
{
    fs::create_directories(paths._state_root());
    atomic_write(
        paths._command_file(), command_record_json(action, text, created_at, fields), "pet_command.tmp", 0, false);
}

std::optional<ReceivedCommand> _read_pet_command(const fs::path& path, double now)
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
        // symlink_status does not follow links, so a symbolic link is refused even when it points
        // to a regular file.
        if (status.type() != fs::file_type::regular) {
            throw std::runtime_error(path.string() + " is not a regular file");
        }
        if (fs::file_size(path) > kCommandMaxBytes) {
            throw std::runtime_error(path.string() + " is larger than " + std::to_string(kCommandMaxBytes) + " bytes");
        }
        // Must be taken before the removal below, since it is the fallback for the command's age.
        written_at = modification_time(path);
        command = json_io::parse(read_regular_file(path.string(), kCommandMaxBytes));
        // Consumed before any check, so a malformed, stale or unknown command never comes back.
        if (!fs::remove(path, ec) && ec) {
            throw std::runtime_error("cannot delete " + path.string() + ": " + ec.message());
        }
    } catch (const std::exception& error) {
        console::info(std::string("[COMMAND] read failed: ") + error.what());
        fs::remove(path, ec);
        return std::nullopt;
    }
    if (!command.is_object()) {
        return std::nullopt;
    }
    double reference = written_at;
    const char* key = command.contains(command_key::created_at)
        ? command_key::created_at
        : (command.contains(command_key::ts) ? command_key::ts : nullptr);
    if (key) {
        // A created_at that does not convert falls back to the file's time; ts is not tried then.
        reference = number_of(command[key]).value_or(written_at);
    }
    // An age of exactly 300 seconds still passes, and so does a time later than now, whose age is
    // negative.
    if (now - reference > kCommandMaxAgeSeconds) {
        console::info("[COMMAND] stale command discarded");
        return std::nullopt;
    }
    return ReceivedCommand(std::move(command));
}

} // namespace velquin
