#pragma once
// How the chat code reads its settings without depending on the pet's configuration classes: a lookup by key
// (absent when the key is missing) and the configuration file's number rules.

#include "common/number_text.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velquin
{

/// A setting or environment lookup; absent when the key is missing (an empty value is present).
using SettingLookup = std::function<std::optional<std::string>(const std::string& key)>;

/// The lookup's value, or absent when there is no lookup or no value.
std::optional<std::string> lookup_setting(const SettingLookup& lookup, const std::string& key);

/// A boolean setting: "1", "y", "on", "yes", "true" and "0", "n", "no", "off", "false" (trimmed, any letter case);
/// `fallback` when absent or anything else.
bool setting_flag(const std::optional<std::string>& value, bool fallback);

} // namespace velquin
