/*
 * Orders voices by how well they suit Chinese speech, going by their locale and name alone.
 * chinese_rank gives the grade, chinese_first sorts a list by it, and pick_voice falls back on it
 * when no voice has the wanted name.
 */
#include "voice/voice_list.hpp"

#include "common/text.hpp"

#include <set>

namespace velquin
{

bool is_chinese_locale(const std::string& locale)
{
    const std::string lower = text::ascii_lower(locale);
    for (const char* prefix : {"zh", "cmn", "yue", "hak", "nan"}) {
        // The code must stand alone or be followed by a separator: "zh_CN" matches, "zha" does
        // not.
        const std::string p(prefix);
        if (lower == p || text::starts_with(lower, p + "_") || text::starts_with(lower, p + "-")) {
            return true;
        }
    }
    return false;
}

// Lower is better: 0 for Mandarin, 1 for other Chinese, 2 for the rest. The name can decide when
// the locale does not: "Mandarin" under "C" gets 0, while a "yue_HK" voice without a Mandarin word
// in its name gets 1.
int chinese_rank(const VoiceEntry& voice)
{
    const std::string locale = text::ascii_lower(voice.locale);
    const std::string name = text::lower(voice.name);
    const auto named = [&name](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            if (name.find(word) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const bool mandarin_locale =
        is_chinese_locale(locale) && (text::starts_with(locale, "zh") || text::starts_with(locale, "cmn"));
    if (mandarin_locale || named({"mandarin", "普通话", "国语", "汉语"})) {
        return 0;
    }
    if (is_chinese_locale(locale) || named({"chinese", "cantonese", "中文", "粤语"})) {
        return 1;
    }
    return 2;
}

std::vector<VoiceEntry> chinese_first(const std::vector<VoiceEntry>& voices)
{
    std::vector<VoiceEntry> ordered;
    std::set<std::string> seen;
    // One pass per rank keeps the given order within a rank; of voices sharing a name, the best
    // ranked stays.
    for (const int rank : {0, 1, 2}) {
        for (const VoiceEntry& voice : voices) {
            if (chinese_rank(voice) == rank && !seen.count(voice.name)) {
                seen.insert(voice.name);
                ordered.push_back(voice);
            }
        }
    }
    return ordered;
}

// The result points into `voices`, so it lasts only as long as that vector is unchanged; null when
// neither the name nor a Chinese voice is found.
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
    const VoiceEntry* best = nullptr;
    for (const VoiceEntry& voice : voices) {
        const int rank = chinese_rank(voice);
        // The strict comparison keeps the first of equally ranked voices.
        if (rank < 2 && (!best || rank < chinese_rank(*best))) {
            best = &voice;
        }
    }
    return best;
}

} // namespace velquin
