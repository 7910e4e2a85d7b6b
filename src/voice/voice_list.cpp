#include "voice/voice_list.hpp"

#include "common/text.hpp"

#include <set>

namespace velquin
{

bool is_chinese_locale(const std::string& locale)
{
    const std::string lower = text::ascii_lower(locale);
    for (const char* prefix : {"zh", "cmn", "yue", "hak", "nan"}) {
        const std::string p(prefix);
        if (lower == p || text::starts_with(lower, p + "_") || text::starts_with(lower, p + "-")) {
            return true;
        }
    }
    return false;
}

std::vector<VoiceEntry> chinese_first(const std::vector<VoiceEntry>& voices)
{
    std::vector<VoiceEntry> ordered;
    std::set<std::string> seen;
    for (const bool chinese : {true, false}) {
        for (const VoiceEntry& voice : voices) {
            if (is_chinese_locale(voice.locale) == chinese && !seen.count(voice.name)) {
                seen.insert(voice.name);
                ordered.push_back(voice);
            }
        }
    }
    return ordered;
}

const VoiceEntry* pick_voice(const std::vector<VoiceEntry>& voices, const std::string& name)
{
    const std::string wanted = text::trim(name);
    if (!wanted.empty()) {
        for (const VoiceEntry& voice : voices) {
            if (voice.name == wanted) {
                return &voice;
            }
        }
    }
    for (const VoiceEntry& voice : voices) {
        if (is_chinese_locale(voice.locale)) {
            return &voice;
        }
    }
    return nullptr;
}

} // namespace velquin
