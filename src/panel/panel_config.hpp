#pragma once
// The panel's reading of pet_config.ini: every call reads the file again (so hand edits show at once), with the
// panel's own defaults and bounds, which differ from the pet's in places: the panel knows only the canonical
// English words, works in whole percent and whole seconds, and also finds the API key in the macOS key file.

#include "channel/ini_file.hpp"
#include "panel/panel_paths.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velquin::panel
{

class PanelConfig
{
public:
    explicit PanelConfig(const PanelPaths& paths)
        : paths_(paths)
    {
    }

    const PanelPaths& paths() const { return paths_; }

    /// The parsed file; a missing file is an empty configuration. Throws ConfigError when the file is malformed.
    IniFile read_config() const;
    /// The parse error of the file as it is now, or absent when it reads fine (a missing file reads fine).
    std::optional<std::string> config_error() const;

    /// Trimmed value of `key`, or `fallback` when absent. A malformed file reads as empty: the panel must go on.
    std::string config_value(std::string_view key, const std::string& fallback = "") const;
    bool config_bool(std::string_view key, bool fallback) const;
    /// `PET_OPACITY` in whole percent, 35..100 (a fraction up to 1 is scaled; rounded half to even; 98 when unusable).
    int opacity_percent() const;
    /// Canonical values, or the panel's defaults (normal, stable, short, short) for anything else.
    std::string activity_mode() const;
    std::string motion_detail() const;
    std::string reply_style() const;
    std::string reply_length() const;
    /// `DEEPSEEK_TIMEOUT` truncated to whole seconds, 3..15 (6 when unusable).
    int ai_timeout_seconds() const;
    /// `PET_SIZE` as text, "160" when absent or empty.
    std::string size_text() const;

    /// The environment variable (when non-empty after trimming), then the macOS key file, then the configuration.
    std::string api_key_value() const;
    /// The memory file from `MEMORY_PATH` (default `pet_memory.json`; "~" expanded; relative to the state folder).
    std::string memory_file() const;

    /// The value as stored (untrimmed), absent when the key is missing or the file is malformed.
    std::optional<std::string> raw_value(std::string_view key) const;

private:
    const PanelPaths& paths_;
};

/// Boolean words ("1", "y", "on", "yes", "true" / "0", "n", "no", "off", "false", any case) or `fallback`.
bool bool_from_text(std::string_view value, bool fallback);

} // namespace velquin::panel
