#pragma once
// `pet_command.json`: the single slot through which the panel hands the pet one command. The panel replaces it
// whole through `pet_command.tmp`; the pet reads it and deletes it before looking at what it holds.

#include "channel/command_record.hpp"
#include "channel/state_paths.hpp"
#include "common/json_io.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velquin
{

/// Seconds after which an unconsumed command is discarded.
inline constexpr double kCommandMaxAgeSeconds = 300.0;
/// A command is a few hundred bytes; anything far larger is not one.
inline constexpr std::uintmax_t kCommandMaxBytes = std::uintmax_t{1024} * 1024;

/// Writes `pet_command.json` (through `pet_command.tmp`) as command_record_json, creating the state folder when
/// missing. A command not yet consumed is overwritten. Throws std::runtime_error when the folder or file cannot be
/// written.
void _write_pet_command(const StatePaths& paths, const PetCommand& command, double created_at);
/// The same for any name, known to the pet or not.
void _write_pet_command(const StatePaths& paths,
    std::string_view action,
    double created_at,
    const std::string& text = "",
    const json_io::Json& fields = json_io::Json::object());

/// Reads and deletes the command file. Absent when there is no file, when it is not a JSON object, when it is
/// stale ("[COMMAND] stale command discarded"), or when it cannot be read or parsed ("[COMMAND] read failed: ...",
/// after which the file is deleted all the same).
std::optional<ReceivedCommand> _read_pet_command(const std::filesystem::path& path, double now);

} // namespace velquin
