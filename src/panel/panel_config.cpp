/*
 * Answers each question about the configuration by loading the file anew, so nothing is cached and
 * two calls in a row may see different contents. The typed getters take trimmed text from
 * config_value and narrow it to a known word or a bounded number. Load errors end in raw_value,
 * which reports no value, while config_error calls read_config directly to get their text.
 * PanelConfig holds only a reference to its PanelPaths, which must outlive it.
 */
#include "panel/panel_config.hpp"

#include "common/atomic_file.hpp"
#include "common/number_text.hpp"
#include "common/numbers.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"
#include "panel/panel_labels.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

// Only the table's values are compared, and they must be lower-case to match: "Lively" gives
// "lively", but the shown word "活泼" gives the fallback.
std::string canonical_or(const LabelTable& table, const std::string& value, const char* fallback)
{
    std::string lowered = text::lower(value);
    for (const auto& entry : table) {
        if (entry.value == lowered) {
            return lowered;
        }
    }
    return fallback;
}

} // namespace

// Does not trim, so " yes" gives the fallback; config_bool passes text that is already trimmed.
bool bool_from_text(std::string_view value, bool fallback)
{
    const std::string lowered = text::lower(value);
    if (lowered == "1" || lowered == "y" || lowered == "on" || lowered == "yes" || lowered == "true") {
        return true;
    }
    if (lowered == "0" || lowered == "n" || lowered == "no" || lowered == "off" || lowered == "false") {
        return false;
    }
    return fallback;
}

IniFile PanelConfig::read_config() const
{
    return IniFile::load(paths_.CONFIG_PATH());
}

std::optional<std::string> PanelConfig::config_error() const
{
    try {
        read_config();
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// The fallback replaces an absent value, not an empty one. Getters that cannot use empty text test
// for it themselves, as size_text and memory_file do.
std::string PanelConfig::config_value(std::string_view key, const std::string& fallback) const
{
    // A malformed file reads as empty (defaults shown); refresh_status reports it in the status card.
    return text::trim(raw_value(key).value_or(fallback));
}

bool PanelConfig::config_bool(std::string_view key, bool fallback) const
{
    return bool_from_text(config_value(key, fallback ? "true" : "false"), fallback);
}

int PanelConfig::opacity_percent() const
{
    const auto parsed = parse_float_text(config_value("PET_OPACITY", "98"));
    // Converting NaN to int is undefined, so non-finite values leave before any arithmetic.
    if (!parsed || !std::isfinite(*parsed)) {
        return 98;
    }
    double value = *parsed;
    // "0.85" becomes 85 and "1" means 100 percent; "0.2" becomes 20 and is then raised to 35.
    if (value <= 1.0) {
        value *= 100.0;
    }
    return static_cast<int>(clamp(round_half_even(value), 35.0, 100.0));
}

std::string PanelConfig::activity_mode() const
{
    return canonical_or(ACTIVITY_LABELS(), config_value("PET_ACTIVITY_MODE", "normal"), "normal");
}

std::string PanelConfig::motion_detail() const
{
    return canonical_or(MOTION_DETAIL_LABELS(), config_value("PET_MOTION_DETAIL", "stable"), "stable");
}

std::string PanelConfig::reply_style() const
{
    return canonical_or(REPLY_STYLE_LABELS(), config_value("REPLY_STYLE", "short"), "short");
}

std::string PanelConfig::reply_length() const
{
    return canonical_or(REPLY_LENGTH_LABELS(), config_value("REPLY_LENGTH", "short"), "short");
}

int PanelConfig::ai_timeout_seconds() const
{
    const auto parsed = parse_float_text(config_value("DEEPSEEK_TIMEOUT", "6"));
    if (!parsed || !std::isfinite(*parsed)) {
        return 6;
    }
    // Truncated before the bounds apply: "7.9" gives 7, "2.9" gives 2 and then 3, "40" gives 15.
    return static_cast<int>(clamp(static_cast<double>(truncate(*parsed)), 3.0, 15.0));
}

std::string PanelConfig::size_text() const
{
    const std::string size = config_value("PET_SIZE", "160");
    return size.empty() ? "160" : size;
}

// A source that is blank after trimming counts as absent and the next one is asked. The last may
// be empty too, so callers must expect an empty result.
std::string PanelConfig::api_key_value() const
{
    std::string from_env = text::trim(paths_.platform().env("DEEPSEEK_API_KEY").value_or(""));
    if (!from_env.empty()) {
        return from_env;
    }
    if (paths_.IS_MAC()) {
        try {
            std::string from_file = text::trim(read_regular_file(
                (fs::path(paths_.mac_state_root()) / "deepseek_api_key").string(), file_limit::SMALL_STATE));
            if (!from_file.empty()) {
                return from_file;
            }
        } catch (const std::exception&) {
            // An unreadable key file counts as no key there.
        }
    }
    return config_value("DEEPSEEK_API_KEY", "");
}

std::string PanelConfig::memory_file() const
{
    std::string configured = config_value("MEMORY_PATH", "pet_memory.json");
    if (configured.empty()) {
        configured = "pet_memory.json";
    }
    return paths_.state().memory_path(configured);
}

std::optional<std::string> PanelConfig::raw_value(std::string_view key) const
{
    try {
        return read_config().get(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace velquin::panel
