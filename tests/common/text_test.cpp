/*
 * Exercises the text helpers, which take UTF-8 strings but count, cut, trim and change case by
 * code point. Expected results follow Python's string methods for white space, lowercasing,
 * splitting and the replacement of broken bytes. Helpers treat invalid UTF-8 in different ways:
 * counting and cutting keep the bytes, decoding and sanitizing replace them, and normalization
 * returns the input untouched.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin::text
{
namespace
{

TEST(TextChars, CountAndCutByCodePoint)
{
    struct Row {
        const char* name;
        std::string text;
        std::size_t count;
        std::size_t cut;
        std::string head;
    };
    // A code point is not always a visible character: "e" with a combining accent counts as two,
    // and a cut can separate them. An ill-formed sequence counts as one unit, so the two bytes of
    // a truncated character stay together and are kept as they are.
    const std::vector<Row> rows = {
        {"ascii", "hello", 5, 3, "hel"},
        {"cjk", "你好世界", 4, 2, "你好"},
        {"emoji beyond BMP", "a😀b😀", 4, 2, "a😀"},
        {"cut longer than text", "猫", 1, 10, "猫"},
        {"cut zero", "猫", 1, 0, ""},
        {"combining mark counts alone", "e\xCC\x81x", 3, 1, "e"},
        {"invalid byte counts as one",
            "a\xFF"
            "b",
            3,
            2,
            "a\xFF"},
        {"truncated sequence counts as one",
            "\xE4\xBD"
            "a",
            2,
            1,
            "\xE4\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(char_count(row.text), row.count);
        EXPECT_EQ(cut_chars(row.text, row.cut), row.head);
    }
}

TEST(TextChars, SubstrByCodePoint)
{
    EXPECT_EQ(substr_chars("你好😀世界", 1, 2), "好😀");
    EXPECT_EQ(substr_chars("你好😀世界", 3), "世界");
    // A start past the end gives an empty text, where std::string::substr would throw.
    EXPECT_EQ(substr_chars("你好", 5, 1), "");
}

TEST(TextUtf8, DecodeEncodeAndValidity)
{
    EXPECT_EQ(to_u32("a猫😀"), std::u32string(U"a猫😀"));
    EXPECT_EQ(from_u32(U"a猫😀"), "a猫😀");
    EXPECT_EQ(encode_code_point(0xD800), "\xEF\xBF\xBD"); // a surrogate is not encodable
    // U+FFFD in the input is ordinary valid text, so sanitized output passes the check.
    EXPECT_TRUE(is_valid_utf8("猫\xEF\xBF\xBD"));
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    // The number of replacements depends on where a sequence stops being possible. After ED only
    // 80 to 9F may follow, so ED A0 80 fails at once and yields three; F0 9F 98 is a proper start
    // of a four-byte character and yields one.
    struct Row {
        const char* name;
        std::string bytes;
        std::string sanitized;
    };
    // Each maximal ill-formed prefix becomes one replacement, as Python's errors="replace" does.
    const std::vector<Row> rows = {
        {"stray continuation", "a\x80z", "a" + r + "z"},
        {"overlong slash", "\xC0\xAF", r + r},
        {"encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated at end", "x\xF0\x9F\x98", "x" + r},
        {"truncated before ascii",
            "\xE4\xBD"
            "a",
            r + "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(is_valid_utf8(row.bytes));
        EXPECT_EQ(sanitize_utf8(row.bytes), row.sanitized);
        // Decoding and encoding again has to agree with sanitizing, so both must split broken
        // input at the same places.
        EXPECT_EQ(from_u32(to_u32(row.bytes)), row.sanitized);
    }
}

TEST(TextSpace, MatchesPythonIsspaceForEveryCodePoint)
{
    // Exactly the code points for which Python's str.isspace() is true.
    const std::vector<char32_t> python = {9,
        10,
        11,
        12,
        13,
        28,
        29,
        30,
        31,
        32,
        133,
        160,
        5760,
        8192,
        8193,
        8194,
        8195,
        8196,
        8197,
        8198,
        8199,
        8200,
        8201,
        8202,
        8232,
        8233,
        8239,
        8287,
        12288};
    std::vector<char32_t> ours;
    // Walks the whole code space in ascending order, so the result can be compared with the sorted
    // list directly, and an extra space character fails as surely as a missing one.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (is_space(cp)) {
            ours.push_back(cp);
        }
    }
    EXPECT_EQ(ours, python);
}

TEST(TextSpace, TrimLikePythonStrip)
{
    struct Row {
        const char* name;
        std::string text;
        std::string both;
        std::string left;
        std::string right;
    };
    // U+0085 is written as its two bytes, C2 85. Both must go together, since removing only one
    // would leave a broken sequence.
    const std::vector<Row> rows = {
        {"ideographic space", "\u3000你好\u3000", "你好", "你好\u3000", "\u3000你好"},
        {"no-break space", "\u00a0a b\u00a0", "a b", "a b\u00a0", "\u00a0a b"},
        {"separators and NEL", "\u2028\x1c x \xC2\x85\n", "x", "x \xC2\x85\n", "\u2028\x1c x"},
        {"all white", " \t\u3000 ", "", "", ""},
        {"zero width space is not white", "\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trim(row.text), row.both);
        EXPECT_EQ(trim_left(row.text), row.left);
        EXPECT_EQ(trim_right(row.text), row.right);
    }
    // The second argument is a set, not a suffix: its characters are removed from both ends in
    // whatever order they occur.
    EXPECT_EQ(strip_chars("「你好」。", U"「」。"), "你好");
}

TEST(TextSpace, CollapseMixedWhiteSpace)
{
    // A run of mixed white space becomes one plain space, and runs at either end disappear
    // entirely.
    EXPECT_EQ(collapse_spaces(" \u3000a \t\n b\u00a0\u2003c\r\n "), "a b c");
    EXPECT_EQ(collapse_spaces("\u3000\u3000"), "");
    EXPECT_EQ(collapse_spaces("你好"), "你好");
}

TEST(TextCase, LowerLikePython)
{
    struct Row {
        const char* name;
        std::string text;
        std::string lowered;
    };
    const std::vector<Row> rows = {
        {"umlauts", "ÄÖ Abc", "äö abc"},
        {"dotted capital I grows a combining dot", "İ", "i\u0307"},
        {"cjk unchanged", "你好ABC", "你好abc"},
        {"full-width letters", "ＡＢＣ", "ａｂｃ"},
        {"final sigma", "ΟΔΟΣ ΣΑ", "οδος σα"},
        {"lone sigma", "Σ", "σ"},
        {"sigma after a cased letter without a mapping", "ªΣ", "ªς"},
        {"sigma before a letter after a mark", "ΑΣ\u0308Α", "ασ\u0308α"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lower(row.text), row.lowered);
    }
    // Works on A to Z alone, so the umlaut keeps its case.
    EXPECT_EQ(ascii_lower("ÄBC"), "Äbc");
}

TEST(TextNormalize, Nfkc)
{
    EXPECT_EQ(nfkc("ＡＢＣ１２３"), "ABC123");
    // Compatibility forms are replaced by plain ones, which can change the length: the ligature
    // becomes two letters.
    EXPECT_EQ(nfkc("ｶ ﬁ ①"), "カ fi 1");
    EXPECT_EQ(nfkc("e\u0301"), "\u00e9");
    EXPECT_EQ(nfkc("a\xFF"), "a\xFF"); // invalid input comes back unchanged
}

TEST(TextSplit, SplitJoinReplace)
{
    // Three separators give four parts, including the empty ones in the middle and at the end; an
    // empty text therefore gives one empty part, not none.
    EXPECT_EQ(split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(split("", "，"), (std::vector<std::string>{""}));
    EXPECT_EQ(split("甲，乙", "，"), (std::vector<std::string>{"甲", "乙"}));
    EXPECT_THROW(split("abc", ""), std::invalid_argument);
    EXPECT_EQ(join({"甲", "乙", "丙"}, "、"), "甲、乙、丙");
    EXPECT_EQ(join({}, ","), "");
    // Replacement runs from the left without overlap: the first two letters become "b" and the
    // third is left over.
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("猫猫", "猫", "狗"), "狗狗");
    EXPECT_THROW(replace_all("abc", "", "x"), std::invalid_argument);
    EXPECT_TRUE(starts_with("你好", "你"));
    EXPECT_FALSE(ends_with("你好", "你"));
}

} // namespace
} // namespace velquin::text
