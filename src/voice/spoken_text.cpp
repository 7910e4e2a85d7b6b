#include "voice/spoken_text.hpp"

#include "common/text.hpp"

#include <utf8proc.h>

namespace velquin
{

namespace
{

/// The caption prefix of the action inspection, a developer's look at every motion.
constexpr const char* INSPECTION_PREFIX = "巡检：";
/// Shown after a reply whose stream broke off.
constexpr const char* CUT_NOTE = "（回复中断了）";

bool is_pictograph(char32_t c)
{
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    // Emoji and symbols (So), private-use glyphs, variation selectors and the zero-width joiner of emoji sequences.
    return category == UTF8PROC_CATEGORY_SO || category == UTF8PROC_CATEGORY_CO || (c >= 0xFE00 && c <= 0xFE0F)
        || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

bool is_word(char32_t c)
{
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO)
        || (category >= UTF8PROC_CATEGORY_ND && category <= UTF8PROC_CATEGORY_NO);
}

} // namespace

bool is_spoken(BubbleKind kind, const std::string& text)
{
    if (kind == BubbleKind::Echo) {
        return false;
    }
    return !text::starts_with(text::trim(text), INSPECTION_PREFIX);
}

std::string speakable(const std::string& sentence)
{
    std::u32string kept;
    bool has_word = false;
    for (const char32_t c : text::to_u32(text::replace_all(sentence, CUT_NOTE, ""))) {
        if (is_pictograph(c)) {
            continue;
        }
        has_word = has_word || is_word(c);
        kept.push_back(text::is_space(c) ? U' ' : c);
    }
    return has_word ? text::collapse_spaces(text::trim(text::from_u32(kept))) : std::string();
}

} // namespace velquin
