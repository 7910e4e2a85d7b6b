/*
 * Reads one setting, testing the function first because calling an empty std::function throws.
 */
#include "chat/chat_settings.hpp"

namespace velquin
{

std::optional<std::string> lookup_setting(const SettingLookup& lookup, const std::string& key)
{
    return lookup ? lookup(key) : std::nullopt;
}

} // namespace velquin
