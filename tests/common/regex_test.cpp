/*
 * Pins down the pattern wrapper, whose error texts come from PCRE and whose results follow
 * Python's re module where the two could differ. A pattern is compiled once, then asked for
 * matches, searches or replacements, and the match objects give text, byte offsets and groups. Bad
 * patterns throw when compiled, whereas broken bytes in a subject do not throw. One compiled
 * pattern is also used from two threads at the same time.
 */
#include "common/regex.hpp"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace velquin
{
namespace
{

// Reduces matches to their whole text so that a failed comparison prints readable strings.
std::vector<std::string> texts(const std::vector<RegexMatch>& matches)
{
    std::vector<std::string> out;
    out.reserve(matches.size());
    for (const RegexMatch& m : matches) {
        out.push_back(m.str());
    }
    return out;
}

TEST(Regex, UnicodeClassesAndFlags)
{
    struct Row {
        const char* name;
        const char* pattern;
        unsigned flags;
        std::string subject;
        std::vector<std::string> expected;
    };
    // Classes, case folding and the dot work on code points: the emoji is four bytes, yet "^.$"
    // matches it as one character. Rows with and without a flag share a pattern, so the flag alone
    // explains the different result.
    const std::vector<Row> rows = {
        {"\\s takes the ideographic and no-break space", R"(\s)", Regex::None, "a\u3000b\u00a0c", {"\u3000", "\u00a0"}},
        {"\\d takes full-width digits", R"(\d+)", Regex::None, "第１２３号 and 45", {"１２３", "45"}},
        {"\\w takes CJK", R"(\w+)", Regex::None, "你好，world！", {"你好", "world"}},
        {"ignore case beyond ASCII", "äö", Regex::IgnoreCase, "ÄÖ äÖ ao", {"ÄÖ", "äÖ"}},
        {"case matters without the flag", "äö", Regex::None, "ÄÖ äö", {"äö"}},
        {"dot stops at a line feed", "a.b", Regex::None, "a\nb a-b", {"a-b"}},
        {"dot-all crosses it", "a.b", Regex::DotAll, "a\nb", {"a\nb"}},
        {"dot takes one whole code point", "^.$", Regex::None, "😀", {"😀"}},
        {"multiline anchors", "^\\w", Regex::Multiline, "ab\ncd", {"a", "c"}},
        {"anchors without multiline", "^\\w", Regex::None, "ab\ncd", {"a"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(texts(Regex(row.pattern, row.flags).find_all(row.subject)), row.expected);
    }
}

TEST(Regex, EmptyMatchesAdvanceByCodePointLikePython)
{
    // Python: [m.span() for m in re.finditer('', '汉字')] == [(0, 0), (1, 1), (2, 2)] in characters.
    const auto empties = Regex("").find_all("汉字");
    ASSERT_EQ(empties.size(), 3u);
    // Offsets are in bytes, and each of these characters takes three: Python's positions 1 and 2
    // become 3 and 6. Advancing by one byte would produce matches inside a character.
    EXPECT_EQ(empties[1].begin(), 3u);
    EXPECT_EQ(empties[2].begin(), 6u);

    // Python 3.7+: re.findall(r'\w*', 'ab 汉字 cd') == ['ab', '', '汉字', '', 'cd', '']
    EXPECT_EQ(
        texts(Regex(R"(\w*)").find_all("ab 汉字 cd")), (std::vector<std::string>{"ab", "", "汉字", "", "cd", ""}));
    // An empty match may directly follow a non-empty one. Here the matches are empty at 0, "x" at
    // 3, empty at 4 and empty at the end, which puts two dashes between the characters.
    EXPECT_EQ(Regex("x*").replace_all("汉x字", "-"), "-汉--字-");
}

TEST(Regex, MatchSearchFullMatch)
{
    const Regex re("a|ab");
    // The first alternative that fits wins, not the longest one.
    EXPECT_EQ(re.match("abc")->str(), "a");
    EXPECT_FALSE(re.match("cab").has_value());
    EXPECT_EQ(re.search("cab")->begin(), 1u);
    EXPECT_EQ(re.full_match("ab")->str(), "ab"); // backtracks into the longer branch, as re.fullmatch does
    EXPECT_FALSE(re.full_match("abc").has_value());
    // A start offset still lets look-behind see the text before it.
    EXPECT_FALSE(Regex("(?<=x)b").search("xb", 1) == std::nullopt);
    // A start beyond the end of the subject finds nothing instead of failing.
    EXPECT_FALSE(Regex("b").search("ab", 5).has_value());
    EXPECT_TRUE(Regex("猫").contains("小猫咪"));
}

TEST(Regex, GroupsByNumberAndName)
{
    const Regex re(R"((?<city>\p{Han}+)(?:天气)(?<day>今天|明天)?(x)?)");
    // The full-width colon is not a Han character, so "请问" cannot be part of the city. The greedy
    // city group first takes all the text after the colon and then gives characters back until
    // "天气" can follow.
    const auto m = re.search("请问：北京天气明天怎样");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->str(), "北京天气明天");
    EXPECT_EQ(m->named("city"), "北京");
    EXPECT_EQ(m->named("day"), "明天");
    // The count includes the whole match as group 0; the (?:...) part adds none. Numbers 0 to 3
    // are therefore valid, and 4 throws, unlike group 3, which exists but matched nothing.
    EXPECT_EQ(m->group_count(), 4u);
    EXPECT_EQ(m->group(3), std::nullopt); // did not take part
    EXPECT_EQ(m->str(3), "");
    EXPECT_THROW(m->group(4), std::out_of_range);
    EXPECT_THROW(m->named("nope"), std::out_of_range);

    // Text between matches, here the comma, is copied through, and the callback sees an absent day
    // as an empty optional.
    const std::string out = re.replace_all("上海天气，广州天气今天", [](const RegexMatch& match) {
        return "[" + match.named("city").value() + "|" + match.named("day").value_or("-") + "]";
    });
    EXPECT_EQ(out, "[上海|-]，[广州|今天]");
}

TEST(Regex, MalformedPatternThrowsWithPcreMessage)
{
    struct Row {
        const char* pattern;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"(abc", "missing closing parenthesis"},
        {"[a-", "missing terminating ] for character class"},
        {"a{2,1}", "numbers out of order"},
        {"(?<n>a)(?<n>b)", "two named subpatterns have the same name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        try {
            Regex re(row.pattern);
            ADD_FAILURE() << "compiled";
        } catch (const std::invalid_argument& e) {
            // Only a fragment is looked for, since the message may carry more around it, such as a
            // position.
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
    }
}

TEST(Regex, BrokenUtf8SubjectNeverThrows)
{
    const Regex re(R"(\w+)");
    // The literal is split because "c" and "d" are hex digits and would be read as part of the
    // \xFF escape. Both the stray byte and the cut-off character at the end merely separate or end
    // words.
    EXPECT_EQ(texts(re.find_all("ab\xFF"
                                "cd\xE4\xBD")),
        (std::vector<std::string>{"ab", "cd"}));
}

TEST(Regex, OneCompiledPatternServesTwoThreads)
{
    const Regex re(R"((\p{Han}+)(\d+))");
    std::string subject;
    for (int i = 0; i < 200; ++i) {
        subject += "猫" + std::to_string(i) + " ";
    }
    const auto expected = texts(re.find_all(subject));
    ASSERT_EQ(expected.size(), 200u);
    // Each thread counts in its own element, so the counters need no lock; they are read only
    // after both joins.
    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    threads.reserve(2);
    for (int t = 0; t < 2; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                if (texts(re.find_all(subject)) != expected) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
}

} // namespace
} // namespace velquin
