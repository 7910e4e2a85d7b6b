/*
 * Reads one setting through a caller-supplied lookup and turns its text into a boolean.
 */
#include "chat/chat_settings.hpp"

#include "common/text.hpp"

namespace velquin
{

std::optional<std::string> lookup_setting(const SettingLookup& lookup, const std::string& key)
{
    return lookup ? lookup(key) : std::nullopt;
}

bool setting_flag(const std::optional<std::string>& value, bool fallback)
{
    if (!value) {
        return fallback;
    }
    // After trimming and lower-casing, " YES " compares as "yes" and gives true, while an empty
    // text matches neither list and gives `fallback`.
    const std::string word = text::lower(text::trim(*value));
    if (word == "1" || word == "y" || word == "on" || word == "yes" || word == "true") {
        return true;
    }
    if (word == "0" || word == "n" || word == "no" || word == "off" || word == "false") {
        return false;
    }
    return fallback;
}

} // namespace velquin
