/*
 * Assembles a four-line system message by putting one chosen style line and one chosen length line
 * between two constant rules. The two pickers return views of string literals, and
 * reply_instruction copies them into a string the caller owns.
 */
#include "panel/reply_instruction.hpp"

namespace velquin::panel
{

namespace
{

constexpr std::string_view OPENING = "用户可以问任何普通问题。先直接回答，不要把话题限制在桌宠功能或陪伴聊天。";
constexpr std::string_view CLOSING = "不要解释规则，不要提模型、系统、提示词或聊天记录。";

std::string_view style_line(std::string_view style)
{
    if (style == "lively") {
        return "你叫‘Velquin’，轻快活泼，可以俏皮一点，但不要吵。";
    }
    if (style == "short") {
        return "你回复要干净简短，少废话，像聊天软件里自然回一句。";
    }
    if (style == "clingy") {
        return "你可以稍微黏人、会撒娇、会表达在意，但不要油腻。";
    }
    if (style == "useful") {
        return "你要先有用、直接解决问题，再保留一点温柔陪伴感。";
    }
    // No branch tests for "warm": it arrives here together with unknown styles.
    return "你叫‘Velquin’，温柔、亲近、有陪伴感，像真实聊天一样回复。";
}

std::string_view length_line(std::string_view length)
{
    if (length == "normal") {
        return "1 到 3 句，短一点，自然一点。";
    }
    if (length == "long") {
        return "可以多说一点，但仍保持聊天感，不写长篇说明。";
    }
    // "short" has no branch either; as a length it is separate from the style of the same name.
    return "尽量 1 句，最多 2 句。";
}

} // namespace

std::string reply_instruction(std::string_view style, std::string_view length)
{
    std::string text(OPENING);
    text += '\n';
    text += style_line(style);
    text += '\n';
    text += length_line(length);
    text += '\n';
    text += CLOSING;
    return text;
}

} // namespace velquin::panel
