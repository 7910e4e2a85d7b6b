#pragma once
// The pet's view of pet_config.ini: typed access with the pet's defaults and the shared value parsers.

#include "channel/ini_file.hpp"
#include "common/number_text.hpp"
#include "pet/screen_layout.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velquin
{

class StatePaths;

class PetConfig
{
public:
    PetConfig() = default;
    explicit PetConfig(IniFile file)
        : file_(std::move(file))
    {
    }

    /// Reads the configuration file once; a missing file gives every default. Throws ConfigError when invalid.
    static PetConfig load(const StatePaths& paths);

    std::optional<std::string> raw(std::string_view key) const { return file_.get(key); }

    /// Trimmed text, or `fallback` when the key is missing.
    std::string text(std::string_view key, const std::string& fallback = "") const;
    /// Trimmed text; `fallback` when missing or empty (for keys whose empty value means "use the default").
    std::string text_or_default(std::string_view key, const std::string& fallback) const;
    /// Integer; `fallback` when missing. Throws ConfigError naming the key when the value is not an integer.
    long long integer(std::string_view key, long long fallback) const;
    /// Decimal; `fallback` when missing. Throws ConfigError naming the key when the value is not a number.
    double real(std::string_view key, double fallback) const;
    /// Boolean by the `_to_bool` rules.
    bool boolean(std::string_view key, bool fallback) const;

private:
    IniFile file_;
};

/// "1", "y", "on", "yes", "true" → true; "0", "n", "no", "off", "false" → false (trimmed, any case);
/// anything else, the empty text included, and absent give `fallback`.
bool _to_bool(const std::optional<std::string>& value, bool fallback);

/// `PET_OPACITY`: a fraction, or a percentage when greater than 1, clamped to [0.35, 1.0].
double _opacity_from_config(const PetConfig& config, double fallback = 0.98);

/// `PET_ACTIVITY_MODE` → "quiet", "normal" or "lively" (aliases accepted; anything else "normal").
std::string _activity_mode_from_config(const PetConfig& config);
std::string activity_mode_from_text(std::string_view value);

/// `PET_MOTION_DETAIL` → "stable", "natural" or "expressive" (aliases accepted; anything else "stable").
std::string _motion_detail_from_config(const PetConfig& config);
std::string motion_detail_from_text(std::string_view value);

/// `PET_IDLE_BREATHE`, default false.
bool _idle_breathe_from_config(const PetConfig& config);

/// `PET_IDLE_LIFE`, default true: the resting character breathes and looks toward the pointer.
bool _idle_life_from_config(const PetConfig& config);

/// The voice settings: `PET_VOICE` (default false), `PET_VOICE_NAME` (empty: the engine's default Chinese voice)
/// and `PET_VOICE_RATE` (−1.0 … 1.0, default 0; out of range clamped, not a number 0, so a typo never stops the pet).
struct VoiceSettings {
    bool enabled = false;
    std::string name;
    double rate = 0.0;
};
VoiceSettings _voice_from_config(const PetConfig& config);

/// `PET_FREE_ROAM`, default false: the character stands on windows and the task bar, falls, can be thrown and walks.
bool _free_roam_from_config(const PetConfig& config);

/// `PET_SCREENS`: `all` (default) or `primary`.
ScreensMode _screens_mode_from_config(const PetConfig& config);

/// Folder text from the command line, the environment or the configuration → an existing absolute path, or absent.
/// Quotes around the text are dropped, "~" is the home folder and a relative path lies in the program folder.
std::optional<std::string> _normalize_path(const std::optional<std::string>& value, const StatePaths& paths);

} // namespace velquin
