#pragma once
// The status record of `pet_status.json`: the pet's snapshot, written by the pet about once a second through
// `pet_status.tmp`, read by the panel to show what the pet is doing. Keys, writer and reader live here together.

#include <filesystem>
#include <string>

namespace velquin
{

/// Keys of the record, in the order the pet writes them.
namespace status_key
{
inline constexpr const char* running = "running";
inline constexpr const char* pid = "pid";
inline constexpr const char* updated_at = "updated_at";
inline constexpr const char* renderer = "renderer";
inline constexpr const char* window_engine = "window_engine";
inline constexpr const char* action = "action";
inline constexpr const char* mode = "mode";
inline constexpr const char* motion_detail = "motion_detail";
inline constexpr const char* auto_big_actions = "auto_big_actions";
inline constexpr const char* idle_breathe = "idle_breathe";
inline constexpr const char* queue_count = "queue_count";
inline constexpr const char* sequence_label = "sequence_label";
inline constexpr const char* sequence_caption = "sequence_caption";
inline constexpr const char* chat_visible = "chat_visible";
inline constexpr const char* ai_busy = "ai_busy";
inline constexpr const char* x = "x";
inline constexpr const char* y = "y";
inline constexpr const char* size = "size";
/// Written only once the pet has run an "apply_settings": that command's `created_at`, and the pet's answer
/// ("已全部生效。" or "重启后生效：…").
inline constexpr const char* settings_applied_at = "settings_applied_at";
inline constexpr const char* settings_answer = "settings_answer";
/// Written only while a focus period runs: when it ends (seconds since the epoch).
inline constexpr const char* focus_until = "focus_until";
} // namespace status_key

/// The status snapshot of a running pet, as the pet writes it.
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
    /// The `created_at` of the last "apply_settings" run, 0 when none ran (the two keys are then not written).
    double settings_applied_at = 0.0;
    std::string settings_answer;
    /// The end of the running focus period, 0 when none runs (the key is then not written).
    double focus_until = 0.0;
};

/// One line of JSON, non-ASCII written as itself; `x`/`y` rounded half to even, `size` truncated.
std::string runtime_status_json(const RuntimeStatus& status);

/// Writes `pet_status.json` through `pet_status.tmp`. Throws std::runtime_error on failure.
void write_runtime_status_file(const std::filesystem::path& path, const RuntimeStatus& status);

/// What the panel reads back from a status file, with its defaults for missing keys. Values that are not text
/// are kept as their JSON text; flags read loosely (missing, null, false, 0, "" and empties are false).
struct StatusReading {
    enum class Outcome {
        Missing, ///< no file
        Malformed, ///< not JSON, or not an object
        Unreadable, ///< the file's time cannot be read, or `updated_at` is not a number
        Read,
    };
    Outcome outcome = Outcome::Missing;
    /// `updated_at`, or the file's modification time when the record has none.
    double updated_at = 0.0;
    std::string action = "rest";
    std::string mode = "normal";
    std::string motion_detail = "stable";
    std::string sequence_label;
    std::string sequence_caption;
    /// `queue_count` as written when it is above 0, else "".
    std::string waiting_steps;
    /// False when `queue_count` holds something other than a number (or null).
    bool queue_count_readable = true;
    bool idle_breathe = false;
    bool ai_busy = false;
    bool chat_visible = false;
    /// `pid` as written, "" when it reads as false.
    std::string pid;
    /// `settings_applied_at` when it is a number, else 0; `settings_answer` as text.
    double settings_applied_at = 0.0;
    std::string settings_answer;
    /// `focus_until` when it is a number, else 0 (no focus period).
    double focus_until = 0.0;
};

StatusReading read_runtime_status(const std::filesystem::path& path);

} // namespace velquin
