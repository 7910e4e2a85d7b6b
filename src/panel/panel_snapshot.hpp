#pragma once
// What the panel's cards and information lines show, read from the files in one go, so that it can be read away
// from the window's event loop when the files are large, and the memory file's stamp, to tell when the pet
// changed its memory.

#include "panel/ai_connection_test.hpp"
#include "panel/panel_config.hpp"
#include "panel/status_text.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin::panel
{

struct PanelSnapshot {
    PanelSettings settings;
    AiEndpoint endpoint;
    /// `AI_STREAM`, default true.
    bool stream = true;
    /// `PET_VOICE` (default false), and `PET_VOICE_NAME` and `PET_VOICE_RATE` as the file has them.
    bool voice = false;
    std::string voice_name;
    std::string voice_rate;
    /// Why the pet would refuse the configuration ("配置文件有误：…"), absent when it reads fine.
    std::optional<std::string> problem;
    /// The memory file the configuration names.
    std::string memory_path;
};

PanelSnapshot read_panel_snapshot(const PanelConfig& config);

/// Why the pet would refuse the configuration file at `path`: its first malformed line, or that it cannot be read
/// at all (a folder, a pipe, a file over the size limit). Absent for a file that reads fine, a missing file and
/// one the system will not open (the pet reads that as empty too).
std::optional<std::string> config_file_problem(const std::string& path);

/// Files up to this size are read at once; larger ones (a memory file may hold 64 MB) on a worker.
inline constexpr std::uintmax_t QUICK_READ_BYTES = 64 * 1024;
/// Whether the file at `path` is larger than `QUICK_READ_BYTES` (false when there is none).
bool slow_to_read(const std::string& path);

/// What changes whenever a file is written or replaced (the pet replaces its memory file in one step).
struct FileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::int64_t modified_ns = 0;
    std::uintmax_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::string& path);

} // namespace velquin::panel
