/*
 * Turns the text values of one loaded ini file into the typed settings the pet runs on. The
 * general number getters throw ConfigError on malformed text, while the opacity, mode and voice
 * readers take the raw text and settle on a usable value, so a typo there raises no error. The
 * mode readers reduce aliases to a few fixed words. The path reader works on text handed to it and
 * does not consult the ini file.
 */
#include "pet/config.hpp"

#include "channel/state_paths.hpp"
#include "chat/chat_settings.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

// Callers pass the untrimmed value, so the quotes make stray blanks visible in the error message.
std::string quoted_value(const std::string& value)
{
    return "'" + value + "'";
}

} // namespace

PetConfig PetConfig::load(const StatePaths& paths)
{
    return PetConfig(IniFile::load(paths._config_path()));
}

std::string PetConfig::text(std::string_view key, const std::string& fallback) const
{
    const auto value = file_.get(key);
    return value ? text::trim(*value) : fallback;
}

// Asks text() with an empty fallback, so a missing key and a value of only blanks end in the same
// test.
std::string PetConfig::text_or_default(std::string_view key, const std::string& fallback) const
{
    const std::string value = text(key, "");
    return value.empty() ? fallback : value;
}

long long PetConfig::integer(std::string_view key, long long fallback) const
{
    const auto value = file_.get(key);
    if (!value) {
        return fallback;
    }
    const auto parsed = parse_int_text(*value);
    if (!parsed) {
        throw ConfigError("配置项 " + std::string(key) + " 不是整数: " + quoted_value(*value));
    }
    return *parsed;
}

double PetConfig::real(std::string_view key, double fallback) const
{
    const auto value = file_.get(key);
    if (!value) {
        return fallback;
    }
    const auto parsed = parse_float_text(*value);
    if (!parsed) {
        throw ConfigError("配置项 " + std::string(key) + " 不是数字: " + quoted_value(*value));
    }
    return *parsed;
}

bool PetConfig::boolean(std::string_view key, bool fallback) const
{
    return _to_bool(file_.get(key), fallback);
}

bool _to_bool(const std::optional<std::string>& value, bool fallback)
{
    return setting_flag(value, fallback);
}

// The percentage step and the clamp also apply to the fallback. 85 becomes 0.85 and 1 stays fully
// opaque, but 1.5 counts as a percentage, becomes 0.015 and is raised to 0.35.
double _opacity_from_config(const PetConfig& config, double fallback)
{
    double value = fallback;
    if (const auto raw = config.raw("PET_OPACITY")) {
        const auto parsed = parse_float_text(*raw);
        // NaN is "not a number" for any reasonable reader; keep the fallback for it.
        if (parsed && !std::isnan(*parsed)) {
            value = *parsed;
        }
    }
    if (value > 1.0) {
        value /= 100.0;
    }
    return clamp(value, 0.35, 1.0);
}

std::string activity_mode_from_text(std::string_view value)
{
    static const std::map<std::string, std::string> modes = {
        {"quiet", "quiet"},
        {"calm", "quiet"},
        {"silent", "quiet"},
        {"安静", "quiet"},
        {"normal", "normal"},
        {"companion", "normal"},
        {"陪伴", "normal"},
        {"正常", "normal"},
        {"lively", "lively"},
        {"active", "lively"},
        {"活泼", "lively"},
    };
    // The whole trimmed, lower-cased text must match, so "Calm" gives "quiet" while "calm mode"
    // gives "normal". A new alias has to be entered in lower case to be found.
    const auto it = modes.find(text::lower(text::trim(value)));
    return it == modes.end() ? "normal" : it->second;
}

std::string _activity_mode_from_config(const PetConfig& config)
{
    return activity_mode_from_text(config.raw("PET_ACTIVITY_MODE").value_or(""));
}

// Some aliases also occur in the activity table but lead elsewhere here: "normal" gives "natural"
// and "calm" gives "stable".
std::string motion_detail_from_text(std::string_view value)
{
    static const std::map<std::string, std::string> details = {
        {"stable", "stable"},
        {"calm", "stable"},
        {"soft", "stable"},
        {"稳定", "stable"},
        {"natural", "natural"},
        {"normal", "natural"},
        {"smooth", "natural"},
        {"自然", "natural"},
        {"expressive", "expressive"},
        {"lively", "expressive"},
        {"active", "expressive"},
        {"明显", "expressive"},
    };
    const auto it = details.find(text::lower(text::trim(value)));
    return it == details.end() ? "stable" : it->second;
}

std::string _motion_detail_from_config(const PetConfig& config)
{
    return motion_detail_from_text(config.raw("PET_MOTION_DETAIL").value_or(""));
}

bool _idle_breathe_from_config(const PetConfig& config)
{
    return config.boolean("PET_IDLE_BREATHE", false);
}

bool _idle_life_from_config(const PetConfig& config)
{
    return config.boolean("PET_IDLE_LIFE", true);
}

VoiceSettings _voice_from_config(const PetConfig& config)
{
    VoiceSettings voice;
    voice.enabled = config.boolean("PET_VOICE", false);
    voice.name = text::trim(config.raw("PET_VOICE_NAME").value_or(""));
    const auto rate = parse_float_text(text::trim(config.raw("PET_VOICE_RATE").value_or("")));
    // An infinite rate becomes 0 instead of being clamped to an end of the range; a finite 2.5
    // becomes 1.0.
    voice.rate = rate && std::isfinite(*rate) ? clamp(*rate, -1.0, 1.0) : 0.0;
    return voice;
}

bool _free_roam_from_config(const PetConfig& config)
{
    return config.boolean("PET_FREE_ROAM", false);
}

ScreensMode _screens_mode_from_config(const PetConfig& config)
{
    return screens_mode_from_text(config.raw("PET_SCREENS").value_or(""));
}

std::optional<std::string> _normalize_path(const std::optional<std::string>& value, const StatePaths& paths)
{
    if (!value || value->empty()) {
        return std::nullopt;
    }
    // Double quotes go first, so single quotes directly inside them are removed too.
    std::string cleaned = text::strip_chars(text::strip_chars(text::trim(*value), U"\""), U"'");
    if (cleaned.empty()) {
        return std::nullopt;
    }
    fs::path path(paths.expand_user(cleaned));
    if (path.is_relative()) {
        path = fs::path(paths.platform().program_folder) / path;
    }
    std::error_code ec;
    // With an error_code, a failed lookup also returns false, so an unreachable path counts as
    // absent instead of throwing.
    if (!fs::exists(path, ec)) {
        return std::nullopt;
    }
    // canonical resolves links and dot segments and needs an existing path, hence the check before
    // it. If it still fails, the unresolved path is returned.
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) {
        return path.string();
    }
    return resolved.string();
}

} // namespace velquin
