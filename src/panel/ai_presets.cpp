/*
 * Keeps the preset table and answers lookups by label or by address. Address lookups bring both
 * sides into one spelling with comparable_address and compare the results as plain strings. The
 * table is constant for the whole run, so the spans, pointers and labels handed out stay valid.
 */
#include "panel/ai_presets.hpp"

#include "chat/ai_client.hpp"
#include "chat/ai_service.hpp"
#include "common/text.hpp"

#include <array>
#include <optional>

namespace velquin::panel
{

namespace
{

// Order matters: preset_label_for_address takes the first row as the default for a blank address.
constexpr std::array<AiPreset, 5> PRESETS{{
    {"DeepSeek", DEFAULT_DEEPSEEK_BASE_URL, DEFAULT_DEEPSEEK_MODEL},
    {"Ollama", "http://127.0.0.1:11434/v1", "qwen2.5:7b"},
    // llama-server answers with whatever model it was started with, whatever name the request gives.
    {"llama.cpp server", "http://127.0.0.1:8080/v1", "default"},
    {"LM Studio", "http://127.0.0.1:1234/v1", "qwen2.5-7b-instruct"},
    {CUSTOM_PRESET_LABEL, "", ""},
}};

/// Scheme, host, port and path in one comparable form: lower case, loopback names as 127.0.0.1, the scheme's
/// default port written out, no trailing "/".
std::string comparable_address(std::string_view url)
{
    const std::string trimmed = text::trim(url);
    const std::string lowered = text::ascii_lower(trimmed);
    const bool https = lowered.rfind("https://", 0) == 0;
    if (!https && lowered.rfind("http://", 0) != 0) {
        return lowered;
    }
    std::string host = url_host(trimmed);
    if (host == "localhost" || host == "::1") {
        host = "127.0.0.1";
    }
    const int port = url_port(trimmed).value_or(https ? 443 : 80);
    const std::size_t authority = lowered.find("//") + 2;
    const std::size_t slash = lowered.find('/', authority);
    std::string path = slash == std::string::npos ? std::string() : lowered.substr(slash);
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return (https ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
}

} // namespace

std::span<const AiPreset> ai_presets()
{
    return PRESETS;
}

const AiPreset* find_ai_preset(std::string_view label)
{
    for (const AiPreset& preset : PRESETS) {
        if (preset.label == label) {
            return &preset;
        }
    }
    return nullptr;
}

std::string_view preset_label_for_address(std::string_view base_url)
{
    if (text::trim(base_url).empty()) {
        return PRESETS.front().label;
    }
    const std::string wanted = comparable_address(base_url);
    for (const AiPreset& preset : PRESETS) {
        // The custom row has no address to compare; it is the answer when the loop finds nothing.
        if (!preset.base_url.empty() && comparable_address(preset.base_url) == wanted) {
            return preset.label;
        }
    }
    return CUSTOM_PRESET_LABEL;
}

} // namespace velquin::panel
