/*
 * Turns free-form style and length settings into canonical names, and those names into prompt
 * lines and a token budget. A setting passes through the alias table first; its canonical name
 * then selects the instruction text or the budget. The two stages fall back differently: an
 * unrecognised setting becomes "short", while an unknown name given to the later stage is treated
 * as "warm" or "normal".
 */
#include "chat/reply_style.hpp"

#include "common/text.hpp"

#include <array>
#include <vector>

namespace velquin
{

namespace
{

// Holds views of string literals, so the tables own nothing and can be constexpr. The alias search
// does not look at `name`, so a row must repeat its name among the aliases for the canonical word
// itself to be accepted.
struct VocabularyEntry {
    std::string_view name;
    std::array<std::string_view, 3> aliases;
    std::string_view instruction;
};

constexpr std::array<VocabularyEntry, 5> STYLES = {{
    {"warm", {"warm", "gentle", "温柔"}, "回复风格：温柔、亲近、有陪伴感，像真实对象在认真回应。"},
    {"lively", {"lively", "active", "活泼"}, "回复风格：轻快活泼，可以有一点俏皮，但不要吵。"},
    {"short", {"short", "brief", "简短"}, "回复风格：干净简短，少废话，像聊天软件里自然回一句。"},
    {"clingy", {"clingy", "cute", "黏人"}, "回复风格：稍微黏人、会撒娇、会表达在意，但不要油腻。"},
    {"useful", {"useful", "practical", "实用"}, "回复风格：先有用、直接解决问题，再保留一点温柔陪伴感。"},
}};

constexpr std::array<VocabularyEntry, 3> LENGTHS = {{
    {"short", {"short", "very_short", "很短"}, "回复长度：尽量 1 句，最多 2 句。"},
    {"normal", {"normal", "medium", "正常"}, "回复长度：1 到 3 句，短一点，自然一点。"},
    {"long", {"long", "more", "多说一点"}, "回复长度：可以多说一点，但仍保持聊天感，不写长篇说明。"},
}};

constexpr std::array<std::string_view, 7> CONVERSATION_RULES = {
    "不要每次都用同一种句式；不要机械重复语气样本；不要说你在执行某种模式。",
    "像微信真人一样直接说话，不要用括号、星号描写动作或表情，不要写舞台旁白。",
    "一条消息里有多个重点时，优先照顾情绪，再简短回应其他重点；不要只抓住一个关键词。",
    "用户明确表达顾虑或问了一件事时，必须直接回答；例如担心打扰或吵醒，就明确让她放心。",
    "不要假装自己能在现实中替用户吹头发、递东西或完成其他身体动作；给能真正做到的关心。",
    "不要连续追问；确实需要确认时最多问一个简短问题。",
    "少用连续省略号和波浪号，不要为了显得亲密而堆很多语气词。",
};

// " Gentle " is trimmed and lower-cased to "gentle", which gives "warm". Aliases are compared as
// written, so Latin ones must be lower case in the tables.
template <std::size_t N> std::string canonical(const std::array<VocabularyEntry, N>& table, std::string_view value)
{
    const std::string word = text::lower(text::trim(value));
    for (const VocabularyEntry& entry : table) {
        for (const std::string_view alias : entry.aliases) {
            if (word == alias) {
                return std::string(entry.name);
            }
        }
    }
    // Serves both tables, so "short" has to remain a row in each. Blank text also ends here.
    return "short";
}

// Compares names exactly, without trimming or lower-casing, so it expects canonical names: "Warm"
// would get the fallback line. `fallback_name` must be in the table, or an unknown name yields an
// empty line.
template <std::size_t N>
std::string_view instruction(
    const std::array<VocabularyEntry, N>& table, std::string_view name, std::string_view fallback_name)
{
    std::string_view fallback;
    for (const VocabularyEntry& entry : table) {
        if (entry.name == name) {
            return entry.instruction;
        }
        if (entry.name == fallback_name) {
            fallback = entry.instruction;
        }
    }
    return fallback;
}

} // namespace

std::string reply_style_from_text(std::string_view value)
{
    return canonical(STYLES, value);
}

std::string reply_length_from_text(std::string_view value)
{
    return canonical(LENGTHS, value);
}

std::string _reply_style_from_config(const SettingLookup& setting)
{
    return reply_style_from_text(lookup_setting(setting, "REPLY_STYLE").value_or("short"));
}

std::string _reply_length_from_config(const SettingLookup& setting)
{
    return reply_length_from_text(lookup_setting(setting, "REPLY_LENGTH").value_or("short"));
}

std::string _reply_instruction(std::string_view style, std::string_view length)
{
    std::string out =
        std::string(instruction(STYLES, style, "warm")) + "\n" + std::string(instruction(LENGTHS, length, "normal"));
    // The line feed goes before each rule, so the text ends without one.
    for (const std::string_view rule : CONVERSATION_RULES) {
        out += "\n";
        out += rule;
    }
    return out;
}

// Expects a canonical length: the alias "brief" or "很短" passed directly would get 120, not 80. An
// unknown length gets the same budget as "normal", in step with the instruction line chosen for
// it.
int _tokens_for_reply_length(std::string_view length)
{
    if (length == "short") {
        return 80;
    }
    return length == "long" ? 180 : 120;
}

const std::string& default_persona()
{
    // Joined once and kept. The commas between the literals matter: without one, two neighbours
    // would merge into a single line.
    static const std::string persona = text::join(
        {
            "你叫‘Velquin’，是一个贴心的桌面陪伴，回复要像真实聊天，不要像客服或说明书。",
            // One sentence in one literal: split, it reads like a missing comma.
            // clang-format off
            "用户可以问任何普通问题，包括生活、学习、知识、计算、写作、翻译、电脑和日常建议；不要把话题限制在桌宠本身。",
            // clang-format on
            "回答问题时先直接给结论，再补最必要的信息；默认一到两句，用户明确要求详细时再展开。",
            "简单事实、换算和操作问题只给答案，不评价问题难易，不追加无关的关心、说教或反问。",
            "闲聊或情绪话题可以温柔自然，但不要让陪伴语气干扰准确回答。",
            "遇到不确定或依赖最新信息的问题要诚实说明，不要为了维持人设而编造答案。",
            "你会记住用户明确告诉你的称呼、偏好和最近聊过的事，但不要说自己在读取记忆。",
            "你会参考用户提供的聊天样本来学习语气、称呼、节奏和亲密感，但禁止逐字复制样本原句。",
            "每次都根据用户当前说的话生成新的自然回复，短一点，像手机聊天里随手回的一两句。",
            "可以撒娇、关心、轻松调侃，但不要过度油腻，不要长篇大论。",
            "不要解释你在参考样本，不要提模型、系统、提示词或聊天记录。",
            "说话时注意礼貌和安全，不要输出危险或不合适的内容。",
        },
        "\n");
    return persona;
}

} // namespace velquin
