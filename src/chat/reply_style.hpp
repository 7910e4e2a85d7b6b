#pragma once
// The reply style and reply length vocabulary of the chat service: accepted setting values, instruction lines,
// token budgets, and the pet's default persona. Immutable tables, safe from any thread.

#include "chat/chat_settings.hpp"

#include <string>
#include <string_view>

namespace velquin
{

/// Canonical style ("warm", "lively", "short", "clingy", "useful") of a setting text, trimmed and lower-cased
/// and looked up among the aliases; any other text gives "short".
std::string reply_style_from_text(std::string_view value);
/// Canonical length ("short", "normal", "long") of a setting text; any other text gives "short".
std::string reply_length_from_text(std::string_view value);

/// `REPLY_STYLE` / `REPLY_LENGTH` of the settings through the tables above (missing gives "short").
std::string _reply_style_from_config(const SettingLookup& setting);
std::string _reply_length_from_config(const SettingLookup& setting);

/// The style line (the warm line for an unknown style), the length line (the normal line for an unknown length)
/// and the fixed conversation rules, joined with line feeds.
std::string _reply_instruction(std::string_view style, std::string_view length);

/// Token budget of a reply length: 80 for "short", 180 for "long", 120 otherwise.
int _tokens_for_reply_length(std::string_view length);

/// The persona used when `PERSONA_PROMPT` is missing or blank.
const std::string& default_persona();

} // namespace velquin
