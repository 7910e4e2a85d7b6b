#pragma once
// The files through which the control panel drives the pet: one pending command (`pet_command.json`, consumed by
// the pet) and the pet's status snapshot (`pet_status.json`). Both are replaced whole through a temporary file, so
// the reader always sees a complete record.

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

/// Reads and deletes the command file. Absent when there is no file, when it is not a JSON object, when it is
/// stale ("[COMMAND] stale command discarded"), or when it cannot be read or parsed ("[COMMAND] read failed: ...",
/// after which the file is deleted all the same).
std::optional<json_io::Json> _read_pet_command(const std::filesystem::path& path, double now);

/// What tells one file at a path from another: a new file or a rewrite differs in one of these.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// The identity of what stands at `path` (a link itself, not its target), or absent when nothing does.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

/// The status snapshot of a running pet, in the order the panel expects.
struct RuntimeStatus {
    long long pid = 0;
    double updated_at = 0.0;
    std::string renderer;
    std::string window_engine;
    std::string action;
    std::string mode;
    std::string motion_detail;
    bool auto_big_actions = false;
    bool idle_breathe = false;
    long long queue_count = 0;
    std::string sequence_label;
    std::string sequence_caption;
    bool chat_visible = false;
    bool ai_busy = false;
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
};

/// One line of JSON, non-ASCII written as itself; `x`/`y` rounded half to even, `size` truncated.
std::string runtime_status_json(const RuntimeStatus& status);

/// Writes `pet_status.json` through `pet_status.tmp`. Throws std::runtime_error on failure.
void write_runtime_status_file(const std::filesystem::path& path, const RuntimeStatus& status);

} // namespace velquin
