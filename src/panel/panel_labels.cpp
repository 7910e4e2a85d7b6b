/*
 * Holds the fixed word tables and the lookups that work on them in both directions. A table is
 * built on its first use and handed out by reference; label_of and value_of then search it from
 * the front, and labels lists its words for a menu. The two number functions stand apart from the
 * tables and compare the English values directly, so a renamed value must be changed there as
 * well.
 */
#include "panel/panel_labels.hpp"

namespace velquin::panel
{

// The function-local static is initialised once, even with several threads, and the reference
// stays valid until program exit. The entries view string literals, so they own no text.
const LabelTable& ACTIVITY_LABELS()
{
    static const LabelTable table{{"quiet", "安静"}, {"normal", "陪伴"}, {"lively", "活泼"}};
    return table;
}

const LabelTable& MOTION_DETAIL_LABELS()
{
    static const LabelTable table{{"stable", "稳定"}, {"natural", "自然"}, {"expressive", "明显"}};
    return table;
}

const LabelTable& REPLY_STYLE_LABELS()
{
    static const LabelTable table{
        {"warm", "温柔"}, {"lively", "活泼"}, {"short", "简短"}, {"clingy", "黏人"}, {"useful", "实用"}};
    return table;
}

const LabelTable& REPLY_LENGTH_LABELS()
{
    static const LabelTable table{{"short", "很短"}, {"normal", "正常"}, {"long", "多说一点"}};
    return table;
}

const LabelTable& ACTION_LABELS()
{
    static const LabelTable table{
        {"rest", "站姿"},
        {"breathe", "轻呼吸"},
        {"blink", "眨眼"},
        {"happy", "开心"},
        {"wave", "挥手"},
        {"sleep", "睡觉"},
        {"nod", "点头"},
        {"shake", "摇头"},
        {"curious", "歪头看看"},
        {"listen", "认真听"},
        {"shy", "害羞"},
        {"stretch", "伸懒腰"},
        {"walk", "走两步"},
        {"drag", "拖动"},
        // Actions the pet plays on its own; words as its menu and patrol captions say them.
        {"look", "看着你"},
        {"glance", "瞄一眼"},
        {"wink", "眨单眼"},
        {"wake_soft", "醒来"},
        {"talk", "说话"},
        {"typing", "打字"},
        {"mouse_watch", "看鼠标"},
        {"edge_peek", "探头"},
    };
    return table;
}

const LabelTable& MEMORY_SOURCE_LABELS()
{
    static const LabelTable table{
        {"auto", "自动"},
        {"explicit", "明确记住"},
        {"manual", "手动"},
        {"legacy", "旧版"},
    };
    return table;
}

std::pair<int, int> activity_interval(std::string_view mode)
{
    if (mode == "quiet") {
        return {900, 1800};
    }
    if (mode == "lively") {
        return {180, 420};
    }
    // Reached for "normal" and for any unknown mode.
    return {420, 900};
}

int reply_length_tokens(std::string_view length)
{
    if (length == "normal") {
        return 120;
    }
    if (length == "long") {
        return 180;
    }
    return 80;
}

// The comparison is exact, so "Quiet" is not found and comes back as it is.
std::string label_of(const LabelTable& table, std::string_view value)
{
    for (const auto& entry : table) {
        if (entry.value == value) {
            return std::string(entry.label);
        }
    }
    return std::string(value);
}

// The first match wins, so words within one table must differ for a chosen word to lead back to
// its own value.
std::string value_of(const LabelTable& table, std::string_view label, std::string_view fallback)
{
    for (const auto& entry : table) {
        if (entry.label == label) {
            return std::string(entry.value);
        }
    }
    return std::string(fallback);
}

// Word number i belongs to table entry i, so a menu position can serve as a table index.
std::vector<std::string> labels(const LabelTable& table)
{
    std::vector<std::string> words;
    for (const auto& entry : table) {
        words.emplace_back(entry.label);
    }
    return words;
}

} // namespace velquin::panel
