#pragma once
// The voices an engine offers, in the order the panel lists them and the pet picks its default.

#include <string>
#include <vector>

namespace velquin
{

struct VoiceEntry {
    std::string name;
    /// The locale's name as the engine gives it ("zh_CN", "en_US", ...).
    std::string locale;
    bool operator==(const VoiceEntry&) const = default;
};

/// Whether `locale` names a Chinese locale ("zh", "zh_CN", "zh-TW", "cmn", "yue", ...).
bool is_chinese_locale(const std::string& locale);

/// How Chinese a voice is, for ordering: 0 Mandarin (a zh or cmn locale, or a Mandarin name), 1 another Chinese
/// language (Cantonese, ...), 2 not Chinese. The name counts because some engines give locales Qt does not know:
/// espeak-ng's Mandarin reaches Qt as the "C" locale, named "Chinese (Mandarin, ...)".
int chinese_rank(const VoiceEntry& voice);

/// Mandarin voices first, then other Chinese voices, then the rest, each group in the engine's order; a name
/// listed twice (one voice under several locales) is kept once, at its first place.
std::vector<VoiceEntry> chinese_first(const std::vector<VoiceEntry>& voices);

/// The voice that `name` chooses: the one of that name, or, for an empty or unknown name, the first Chinese
/// voice (Mandarin before other Chinese); absent when there is none of either.
const VoiceEntry* pick_voice(const std::vector<VoiceEntry>& voices, const std::string& name);

} // namespace velquin
