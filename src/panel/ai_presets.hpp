#pragma once
// The chat card's service presets: well-known OpenAI-compatible services with the address and model that fill
// the card's fields, and which preset an address already set corresponds to. Pure data and functions.

#include <span>
#include <string>
#include <string_view>

namespace velquin::panel
{

struct AiPreset {
    std::string_view label; ///< as shown in the chooser
    std::string_view base_url; ///< empty for the custom entry, which fills nothing
    std::string_view model;
};

inline constexpr std::string_view CUSTOM_PRESET_LABEL = "自定义";

/// DeepSeek (the default service), Ollama, llama.cpp server, LM Studio, then the custom entry, in chooser order.
std::span<const AiPreset> ai_presets();

/// The preset of that label, or nullptr.
const AiPreset* find_ai_preset(std::string_view label);

/// The label of the preset whose address `base_url` names, compared without letter case, surrounding blanks and
/// trailing "/"; "localhost" and "[::1]" count as 127.0.0.1. An empty address means the default, DeepSeek.
/// CUSTOM_PRESET_LABEL when none matches.
std::string_view preset_label_for_address(std::string_view base_url);

} // namespace velquin::panel
