/*
 * Checks how a chat message is labelled with a reaction by ordered rules, and which canned line
 * then answers it. Tables feed messages to _detect_reaction; the Reaction it returns, or one built
 * by hand, goes to _quick_reply or no_promise_reply with a scripted random source, so a test
 * chooses the pick and knows the exact line. Loops over _reaction_rules() check each rule's hint,
 * reachability and line pool, so a new rule is covered without a new row.
 */
#include "chat/reactions.hpp"
#include "support/scripted_random.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <set>

namespace velquin
{
namespace
{

using testing::ScriptedRandom;

// The why text labels the row in failure output, and reaction is the expected name of the returned
// record.
struct DetectCase {
    const char* why;
    const char* message;
    const char* reaction;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DetectCase; without it a failing row would be shown as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os)
{
    *os << c.why;
}

class DetectReactionTest : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(DetectReactionTest, FirstMatchingRuleWins)
{
    const DetectCase& c = GetParam();
    EXPECT_EQ(_detect_reaction(c.message).name, c.reaction) << c.why << ": \"" << c.message << "\"";
}

// Tests are named by row index because GoogleTest allows only letters, digits and underscores in
// these names, which rules out the why texts; a row inserted in the middle renumbers those after
// it. Keywords match anywhere in the lower-cased message, so "Lemon tea" hits "emo". In "好。 。" the
// last mark goes, then the blank stops the stripping, and what is left is not the exact word "好".
INSTANTIATE_TEST_SUITE_P(Messages,
    DetectReactionTest,
    ::testing::Values(
        // Exact words: the whole normalised message, with white space and then sentence marks stripped from the ends.
        DetectCase{"exact word", "好", "ack"},
        DetectCase{"exact word with blanks and marks", "  嗯。 ", "ack"},
        DetectCase{"exact word with a run of marks", "行!!～", "ack"},
        DetectCase{"exact word lower-cased", " OK~ ", "ack"},
        DetectCase{"exact word in mixed case", "Ok", "ack"},
        DetectCase{"marks at both ends", "~好.", "ack"},
        DetectCase{"blank inside the marks is not stripped again", "好。 。", "neutral"},
        DetectCase{"exact word only as the whole message", "好久不见", "neutral"},
        DetectCase{"ack keyword", "好的，那就这样", "ack"},
        DetectCase{"ack keyword 嗯嗯", "嗯嗯", "ack"},
        // A keyword of an earlier rule beats the exact word and the keywords of a later rule.
        DetectCase{"question mark beats the ack exact word", "嗯？", "question"},
        DetectCase{"ASCII question mark too", "ok?", "question"},
        DetectCase{"可以吗 beats the ack keyword 可以", "可以吗", "question"},
        DetectCase{"可以 alone is ack", "可以", "ack"},
        DetectCase{"comfort comes before night", "好困，晚安", "comfort"},
        DetectCase{"night alone", "我去休息", "night"},
        DetectCase{"喜欢你 is praise", "我喜欢你", "praise"},
        DetectCase{"喜欢 without 你 is happy", "我喜欢这首歌", "happy"},
        DetectCase{"help", "这样不行", "help"},
        DetectCase{"correct", "不对", "correct"},
        DetectCase{"affection", "抱抱", "affection"},
        DetectCase{"thanks in any case", "THANKS a lot", "thanks"},
        DetectCase{"thanks in mixed case", "ThAnKs", "thanks"},
        DetectCase{"3q", "3Q", "thanks"},
        DetectCase{"emo in capitals", "EMO了", "comfort"},
        DetectCase{"emo inside a longer word", "Lemon tea", "comfort"},
        DetectCase{"empty message", "", "neutral"},
        DetectCase{"only white space", " \t\n", "neutral"},
        DetectCase{"only marks", "。。。", "neutral"},
        DetectCase{"nothing matches", "今天吃了面条", "neutral"}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return "row" + std::to_string(info.index); });

TEST(DetectReaction, RecordsCarryTheRuleHintOrTheNeutralHint)
{
    const Reaction thanks = _detect_reaction("谢谢你");
    EXPECT_EQ(thanks.hint, "用户在感谢。回复自然一点，别客套太长。");

    const Reaction neutral = _detect_reaction("随便说说");
    EXPECT_EQ(neutral, (Reaction{"neutral", "普通日常聊天。回复自然、短一点，像真实对话。"}));

    // Every rule's hint reaches the record, and no rule is shadowed by an earlier one on its own first keyword
    // (or exact word, for a rule that has only those).
    for (const ReactionRule& rule : _reaction_rules()) {
        SCOPED_TRACE(rule.name);
        // Each rule needs at least one keyword or exact word, since front() on an empty list is
        // undefined. A rule placed too late in the order fails here, because an earlier rule would
        // claim its first keyword.
        const Reaction found = _detect_reaction(rule.keywords.empty() ? rule.exact.front() : rule.keywords.front());
        EXPECT_EQ(found.name, rule.name);
        EXPECT_EQ(found.hint, rule.hint);
    }
}

TEST(DetectReaction, InvalidUtf8IsHandledLikeAnyText)
{
    // The bytes FF and FE occur nowhere in valid UTF-8, yet the keyword behind them must still be
    // found. The next case is a lead byte whose continuation is cut off.
    EXPECT_EQ(_detect_reaction("\xFF\xFE 谢谢").name, "thanks");
    EXPECT_EQ(_detect_reaction("\xC3").name, "neutral");
}

TEST(QuickReply, PicksUniformlyFromThePoolOfTheReactionName)
{
    struct Row {
        std::optional<Reaction> reaction;
        long long index;
        const char* line;
    };
    const Row rows[] = {
        {Reaction{"comfort", std::nullopt}, 2, "先缓一下，我陪你。"},
        {Reaction{"thanks", "hint"}, 1, "嗯哼，我收到啦。"},
        {Reaction{"question", std::nullopt}, 0, "嗯？我想一下。"},
        {_detect_reaction("好"), 2, "好，我知道了。"},
        {std::nullopt, 0, "我想一下噢。"},
        {Reaction{"", std::nullopt}, 1, "等我一下，我在看。"},
        {Reaction{"sleepy", std::nullopt}, 2, "嗯，我听见了。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ScriptedRandom random;
        random.push_int(row.index);
        EXPECT_EQ(_quick_reply(random, row.reaction), row.line);
        // One draw per reply: a second one would shift later values of a shared random source.
        EXPECT_EQ(random.int_calls, 1);
    }
}

TEST(QuickReply, WithoutALaterAnswerNeutralLinesMakeNoPromise)
{
    // Neutral and unnamed reactions give the one neutral line that asks for no patience; the other reactions
    // keep all their lines.
    for (const std::optional<Reaction>& reaction : {std::optional<Reaction>{},
             std::optional<Reaction>{Reaction{"", {}}},
             std::optional<Reaction>{Reaction{"neutral", {}}}}) {
        ScriptedRandom random;
        EXPECT_EQ(_quick_reply(random, reaction, false), "嗯，我听见了。");
        EXPECT_EQ(_quick_reply(random, reaction, true), "我想一下噢。");
    }
    ScriptedRandom random;
    // The pick is made after filtering: dropping the line at 0 moves this one from 2 to 1, while
    // index 1 of the full pool is "嗯哼，我收到啦。", as the table above shows.
    random.push_int(1);
    EXPECT_EQ(_quick_reply(random, Reaction{"thanks", {}}, false), "小事，我在。")
        << "\"不用谢，等我一下。\" is left out";
}

TEST(QuickReply, EveryReactionHasItsOwnThreeLines)
{
    // A rule without its own pool would silently answer with the neutral lines.
    const std::vector<std::string>& neutral = quick_reply_lines("neutral");
    std::set<std::string> seen(neutral.begin(), neutral.end());
    for (const ReactionRule& rule : _reaction_rules()) {
        SCOPED_TRACE(rule.name);
        const std::vector<std::string>& lines = quick_reply_lines(rule.name);
        EXPECT_EQ(lines.size(), 3u);
        // Addresses are compared, not contents: getting the very same vector back means the rule
        // has no pool and fell through to the neutral one.
        EXPECT_NE(&lines, &neutral);
        seen.insert(lines.begin(), lines.end());
    }
    // The extra 1 stands for the neutral pool, which is no rule. With 10 rules, 33 different lines
    // are expected; one shared line would give 32.
    EXPECT_EQ(seen.size(), 3 * (_reaction_rules().size() + 1)); // no pool repeats another's line
}

TEST(CannedLines, IdleLinesAndClickResponses)
{
    EXPECT_EQ(idle_lines().size(), 12u);
    EXPECT_EQ(idle_lines().front(), "我在这边安静陪你。");
    EXPECT_EQ(click_responses().size(), 7u);
    EXPECT_EQ(click_responses().back(), "那我先说句温柔的话吧。");
}

TEST(QuickReply, GreetingsInKindAndNoPromiseWithoutAService)
{
    struct Row {
        const char* message;
        bool answer_follows;
        const char* reaction;
        std::vector<std::string> allowed; ///< the lines a pick may give
    };
    const std::string no_service(NO_SERVICE_REPLY);
    // Whether NO_SERVICE_REPLY is given depends on the message as well as the reaction: "翻译一下
    // apple" is neutral but asks for work, while "随便聊聊" is neutral and gets an ordinary line. The
    // same help message with an answer to follow keeps the usual help lines.
    const Row rows[] = {
        {"你好", true, "greeting", {"你好呀，我在。", "嗨，我在这儿。", "你好，想聊点什么都行。"}},
        {"你好呀！", false, "greeting", {"你好呀，我在。", "嗨，我在这儿。", "你好，想聊点什么都行。"}},
        {"早上好", false, "greeting", {"早上好，今天也慢慢来。", "早呀，我在。"}},
        {"晚安~", false, "night", {"晚安，睡个好觉。", "晚安，做个好梦。"}},
        {"你好，我今天好累", false, "comfort", {"我在呢，先别急。", "靠过来一点，我听着。", "先缓一下，我陪你。"}},
        {"好呀", false, "ack", {"收到啦。", "嗯嗯。", "好，我知道了。"}},
        {"帮我翻译早上好", false, "help", {no_service}},
        {"帮我查一下快递", false, "help", {no_service}},
        {"为什么天是蓝的", false, "question", {no_service}},
        {"翻译一下 apple", false, "neutral", {no_service}},
        {"帮我查一下快递", true, "help", {"我看一下，我们慢慢来。", "先别急，我帮你想。", "这个可以拆开看。"}},
        {"哈哈哈", false, "happy", {"哈哈，我先跟着开心一下。", "你这样讲我都笑了。"}},
        {"想你了", false, "affection", {"抱一下，我在。", "嗯，我听到了。"}},
        {"随便聊聊", false, "neutral", {"嗯，我听见了。"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const Reaction reaction = _detect_reaction(row.message);
        EXPECT_EQ(reaction.name, row.reaction);
        // Each index below allowed.size() is scripted in turn, with a fresh random source per
        // pick. The line is only looked up in the list, so the order of allowed does not matter.
        for (std::size_t pick = 0; pick < row.allowed.size(); ++pick) {
            ScriptedRandom random;
            random.push_int(static_cast<long long>(pick));
            const std::string line = _quick_reply(random, reaction, row.answer_follows, row.message);
            EXPECT_NE(std::find(row.allowed.begin(), row.allowed.end(), line), row.allowed.end()) << line;
        }
    }
    // A failed service: a quick reply that promised is replaced, one that did not stays.
    ScriptedRandom random;
    // The last argument is the line already shown. "等我一下，我在看。" asks the user to wait, so it gives
    // way to the one neutral line without a promise, and the draw has no influence.
    EXPECT_EQ(no_promise_reply(random, Reaction{"neutral", {}}, "在吗", "等我一下，我在看。"), "嗯，我听见了。");
    EXPECT_EQ(no_promise_reply(random, Reaction{"thanks", {}}, "谢谢", "小事，我在。"), "小事，我在。");
}

} // namespace
} // namespace velquin
