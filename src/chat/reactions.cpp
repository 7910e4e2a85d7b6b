/*
 * Sorts a chat message into a tone by walking an ordered rule table, then draws a canned line for
 * that tone. _detect_reaction supplies the name and hint; _quick_reply uses the name to find a
 * pool of lines and, when no answer will follow, filters out those that announce one.
 * no_promise_reply repeats that choice later if the expected answer did not come. The rule table
 * and the line table are linked only by the spelling of the reaction names, and a name without
 * lines falls back to the neutral pool.
 */
#include "chat/reactions.hpp"

#include "common/text.hpp"

#include <utility>

namespace velquin
{

namespace
{

/// Sentence marks dropped from both ends before the exact-word test, so "好。" and "ok~" still count as "好"/"ok".
constexpr std::u32string_view EXACT_TRIM_MARKS = U"。.!！?？~～";

// Order matters because keywords are plain substrings: "不开心" in comfort has to come before "开心" in
// happy, "喜欢你" in praise before "喜欢" in happy, and "可以吗" in question before "可以" in ack. Keywords
// must be written in lower case, since they are searched for in lower-cased text and are not
// converted themselves. Very short words such as "行" belong in the exact list; as a keyword it
// would turn "我在银行" into an acknowledgement.
std::vector<ReactionRule> build_rules()
{
    std::vector<ReactionRule> rules{
        // First, and by whole message only: "你好呀" is a greeting, not the acknowledgement "好呀".
        {"greeting",
            {"你好",
                "你好呀",
                "你好啊",
                "您好",
                "嗨",
                "hi",
                "hello",
                "哈喽",
                "早",
                "早呀",
                "早上好",
                "早安",
                "上午好",
                "中午好",
                "下午好",
                "晚上好"},
            {},
            "用户在打招呼。像熟人见面一样自然地回一句招呼，短一点。"},
        {"comfort",
            {},
            {"累",
                "困",
                "难受",
                "委屈",
                "不开心",
                "烦",
                "崩溃",
                "压力",
                "焦虑",
                "害怕",
                "疼",
                "生病",
                "emo",
                "太惨",
                "淋湿",
                "淋透",
                "湿透",
                "着凉"},
            "用户可能有点累、低落、不舒服，或刚经历了狼狈的事情。先回应她说的具体经历，再给一句简短关心；不要忽略消息后"
            "半段，"
            "也不要把生活描述当成查询。"},
        {"praise",
            {},
            {"漂亮", "好看", "可爱", "厉害", "真棒", "好棒", "乖", "不错", "夸你", "喜欢你"},
            "用户在夸奖或表达喜欢。回复要有一点不好意思和开心，但不要夸张。"},
        {"happy",
            {},
            {"开心", "高兴", "哈哈", "笑死", "好笑", "太棒", "喜欢"},
            "用户情绪偏开心。回复可以轻快一点，像一起分享开心事。"},
        {"affection",
            {},
            {"想你", "爱你", "抱抱", "亲亲", "陪我", "撒娇"},
            "用户在表达亲近。回复可以亲密一点，但不要油腻，不要长篇。"},
        {"help",
            {},
            {"怎么办", "怎么弄", "不行", "失败", "报错", "帮我", "不会", "卡住"},
            "用户需要帮忙解决问题。回复要直接、有用、别说空话。"},
        {"correct",
            {},
            {"不对", "不是这样", "错了", "错误", "别这样", "不要这样", "不太对", "改一下"},
            "用户在纠正或否定前面的内容。先承认并收住语气，再给一个更稳的回应。"},
        {"question",
            {},
            {"？", "?", "为什么", "是不是", "要不要", "能不能", "可不可以", "可以吗", "怎么会", "真的吗"},
            "用户在询问或确认。先表现出认真听懂问题，再简短回答，不要装懂。"},
        {"thanks", {}, {"谢谢", "谢啦", "thanks", "3q"}, "用户在感谢。回复自然一点，别客套太长。"},
        {"night", {}, {"晚安", "睡觉", "睡了", "困了", "休息"}, "用户可能要休息。回复温柔、短，提醒早点睡。"},
        {"ack",
            {"好", "嗯", "行", "ok", "OK"},
            {"好的", "好呀", "好啊", "可以", "收到", "明白", "知道了", "嗯嗯", "行呀", "行啊"},
            "用户在确认、答应或表示收到。回复要短，像轻轻点头，不要过度兴奋。"},
    };
    return rules;
}

/// Exact words as they are compared: lower-cased once, in rule order.
const std::vector<std::vector<std::string>>& lowered_exact_words()
{
    static const std::vector<std::vector<std::string>> words = [] {
        std::vector<std::vector<std::string>> out;
        for (const ReactionRule& rule : _reaction_rules()) {
            std::vector<std::string> lowered;
            for (const std::string& word : rule.exact) {
                lowered.push_back(text::lower(word));
            }
            // Pushed even when empty, so that index i here always belongs to rule i;
            // _detect_reaction walks both tables with one index.
            out.push_back(std::move(lowered));
        }
        return out;
    }();
    return words;
}

using LinePool = std::pair<std::string, std::vector<std::string>>;

// The "neutral" row must stay, because quick_reply_lines dereferences it as the fallback. No pool
// may be empty, as a line is drawn from it at random.
const std::vector<LinePool>& quick_reply_table()
{
    static const std::vector<LinePool> table{
        {"comfort", {"我在呢，先别急。", "靠过来一点，我听着。", "先缓一下，我陪你。"}},
        {"happy", {"哈哈，我先跟着开心一下。", "这个我喜欢，等我想想怎么回。", "你这样讲我都笑了。"}},
        {"praise", {"嗯哼，我有点不好意思。", "这句我收下啦。", "那我偷偷开心一下。"}},
        {"affection", {"抱一下，我在。", "我也想你，等我一下。", "嗯，我听到了。"}},
        {"help", {"我看一下，我们慢慢来。", "先别急，我帮你想。", "这个可以拆开看。"}},
        {"correct", {"嗯，我收回来。", "好，不这样。", "我重新听你说。"}},
        {"question", {"嗯？我想一下。", "我听到了，等我一下。", "这个我认真看一下。"}},
        {"thanks", {"不用谢，等我一下。", "嗯哼，我收到啦。", "小事，我在。"}},
        {"night", {"嗯，别撑太久。", "我陪你收个尾。", "好，慢慢来。"}},
        {"ack", {"收到啦。", "嗯嗯。", "好，我知道了。"}},
        {"neutral", {"我想一下噢。", "等我一下，我在看。", "嗯，我听见了。"}},
        {"greeting", {"你好呀，我在。", "嗨，我在这儿。", "你好，想聊点什么都行。"}},
    };
    return table;
}

/// Greetings answered in kind: the normalised message → its lines.
const std::vector<LinePool>& greeting_replies()
{
    // Keys must be lower case and free of end marks, because they are compared with the normalised
    // message. A greeting without a row, such as "嗨", gets a line from the general "greeting"
    // pool.
    static const std::vector<LinePool> table{
        {"早", {"早呀，我在。", "早上好，今天也慢慢来。"}},
        {"早呀", {"早呀，我在。", "早上好，今天也慢慢来。"}},
        {"早上好", {"早上好，今天也慢慢来。", "早呀，我在。"}},
        {"早安", {"早安，今天也慢慢来。", "早呀，我在。"}},
        {"上午好", {"上午好，我在这儿。"}},
        {"中午好", {"中午好，记得吃饭。"}},
        {"下午好", {"下午好，我在这儿。"}},
        {"晚上好", {"晚上好，今天辛苦啦。"}},
        {"晚安", {"晚安，睡个好觉。", "晚安，做个好梦。"}},
        {"晚安啦", {"晚安，睡个好觉。", "晚安，做个好梦。"}},
        {"晚安呀", {"晚安，睡个好觉。", "晚安，做个好梦。"}},
    };
    return table;
}

/// Lines that say an answer is coming ("等我一下", "我帮你想"): kept only when one will.
bool promises_an_answer(std::string_view line)
{
    // Matched as substrings, so "等我" covers both "等我一下" and "等我想想怎么回". A new line in the
    // quick-reply table that announces an answer needs a phrase here, or it may be given as the
    // final reply.
    static const std::vector<std::string_view> promises{
        "等我", "我想一下", "我看一下", "我帮你想", "可以拆开看", "认真看一下", "想想怎么回", "我在看"};
    for (const std::string_view promise : promises) {
        if (line.find(promise) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

/// The message asks for something only a chat service could give: a task, a look-up or a question.
bool asks_for_an_answer(std::string_view reaction_name, const std::string& lowered)
{
    // These two tones are requests by themselves. The word list below catches requests whose tone
    // was decided by an earlier rule: "好累，帮我查一下" is comfort because of "累", yet still asks for
    // something.
    if (reaction_name == "help" || reaction_name == "question") {
        return true;
    }
    static const std::vector<std::string_view> tasks{
        "翻译", "查", "搜", "帮我", "告诉我", "是什么", "什么是", "怎么", "多少", "计算", "写一", "解释", "translate"};
    for (const std::string_view task : tasks) {
        if (lowered.find(task) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

const std::vector<ReactionRule>& _reaction_rules()
{
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<ReactionRule> rules = build_rules();
    return rules;
}

// Exact words are compared with the trimmed text, while keywords are sought in the untrimmed one,
// because the question rule looks for "？" itself. "OK~" is trimmed to "ok" and becomes ack.
Reaction _detect_reaction(std::string_view message)
{
    const std::string lowered = text::lower(message);
    // Only the ends are stripped: white space once, then any run of sentence marks (white space is not re-stripped).
    const std::string normalised = text::strip_chars(text::trim(lowered), EXACT_TRIM_MARKS);

    const std::vector<ReactionRule>& rules = _reaction_rules();
    const auto& exact_words = lowered_exact_words();
    // A rule is tried completely before the next, so an earlier rule's keyword beats a later
    // rule's exact word: "好？" is a question through its mark, although "好" alone is an exact word
    // of ack.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ReactionRule& rule = rules[i];
        for (const std::string& word : exact_words[i]) {
            if (normalised == word) {
                return Reaction{rule.name, rule.hint};
            }
        }
        for (const std::string& keyword : rule.keywords) {
            if (lowered.find(keyword) != std::string::npos) {
                return Reaction{rule.name, rule.hint};
            }
        }
    }
    // An empty message also ends here, as it equals no word and contains no keyword.
    return Reaction{std::string(NEUTRAL_REACTION), std::string(NEUTRAL_HINT)};
}

std::string reaction_name_or_neutral(const std::optional<Reaction>& reaction)
{
    if (!reaction || reaction->name.empty()) {
        return std::string(NEUTRAL_REACTION);
    }
    return reaction->name;
}

const std::vector<std::string>& quick_reply_lines(std::string_view reaction_name)
{
    const std::vector<LinePool>& table = quick_reply_table();
    // Remembered during the scan, so that an unknown name needs no second pass.
    const std::vector<std::string>* neutral = nullptr;
    for (const auto& [name, lines] : table) {
        if (name == reaction_name) {
            return lines;
        }
        if (name == NEUTRAL_REACTION) {
            neutral = &lines;
        }
    }
    return *neutral;
}

std::string _quick_reply(
    Random& random, const std::optional<Reaction>& reaction, bool answer_follows, std::string_view message)
{
    const std::string name = reaction_name_or_neutral(reaction);
    // Tested before answer_follows, so a matching greeting gets its own lines whether or not an
    // answer is coming. "晚安啦！" is normalised to "晚安啦" and finds its row, while the default empty
    // message matches none and goes on to the pools.
    if (name == "greeting" || name == "night") {
        const std::string normalised = text::strip_chars(text::trim(text::lower(message)), EXACT_TRIM_MARKS);
        for (const auto& [word, lines] : greeting_replies()) {
            if (normalised == word) {
                return random.choice(lines);
            }
        }
    }
    // With an answer on its way, lines that ask the user to wait are welcome too, so the whole
    // pool is used.
    if (answer_follows) {
        return random.choice(quick_reply_lines(name));
    }
    // The quick reply is then the final answer: it may not promise one, and a request only a service could
    // answer gets told plainly what the pet can do without one.
    if (asks_for_an_answer(name, text::lower(message))) {
        return std::string(NO_SERVICE_REPLY);
    }
    std::vector<std::string> kept;
    for (const std::string& line : quick_reply_lines(name)) {
        if (!promises_an_answer(line)) {
            kept.push_back(line);
        }
    }
    // With the present tables only the help and question pools would be emptied by the filter, and
    // both were answered above; the fallback keeps a changed table from leading to a draw from an
    // empty list.
    return kept.empty() ? std::string(NO_SERVICE_REPLY) : random.choice(kept);
}

std::string no_promise_reply(
    Random& random, const std::optional<Reaction>& reaction, std::string_view message, const std::string& quick_reply)
{
    // A line without a promise can stand as the final answer and is returned without a new draw.
    // "等我一下，我在看。" is replaced: for a neutral message that asks for nothing, only "嗯，我听见了。" passes
    // the filter.
    if (!promises_an_answer(quick_reply)) {
        return quick_reply;
    }
    return _quick_reply(random, reaction, false, message);
}

// These lines and the click lines below do not pass through the promise filter, so none of them
// should announce an answer.
const std::vector<std::string>& idle_lines()
{
    static const std::vector<std::string> lines{
        "我在这边安静陪你。",
        "你慢慢来就好。",
        "不用急，我在。",
        "先把手边这一点做完也可以。",
        "记得喝一口水。",
        "我没有走。",
        "累了就停一下。",
        "你按自己的节奏来。",
        "我在这里。",
        "先呼吸一下。",
        "今天也慢慢来。",
        "我陪你收个尾。",
    };
    return lines;
}

const std::vector<std::string>& click_responses()
{
    static const std::vector<std::string> lines{
        "你点到我啦，我在呢。",
        "有什么事尽管说。",
        "我看到你了。",
        "你点我一下很好玩。",
        "我在听。",
        "想我就说。",
        "那我先说句温柔的话吧。",
    };
    return lines;
}

} // namespace velquin
