#include "channel/ini_lexer.hpp"

#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using Kind = IniLineKind;

// What each line is depends on the lines above it: a deeper indented line continues an open value whatever it
// holds, and only an entry opens one.
TEST(IniLexer, KindsInContext)
{
    const std::vector<std::string> lines = {
        "key=v", // 0 entry
        "  [not a header]", // 1 continues key's value
        "", // 2 blank inside the open value
        "  # note", // 3 comment, never a continuation
        "[DEFAULT]:x", // 4 header "DEFAULT" (text after the bracket is ignored)
        "  deep: 1", // 5 entry: a header opens no value
        "    more", // 6 continues deep
        "  plain line", // 7 invalid: no separator, not deeper than deep
        "    after", // 8 invalid too: an invalid line opens no value
        "[]", // 9 invalid: an empty name is no header
        "\u3000 K : v ", // 10 entry; ideographic space is white space
    };
    const std::vector<IniLine> lexed = lex_ini_lines(lines);
    ASSERT_EQ(lexed.size(), lines.size());
    const Kind kinds[] = {Kind::Entry,
        Kind::Continuation,
        Kind::Blank,
        Kind::Comment,
        Kind::Section,
        Kind::Entry,
        Kind::Continuation,
        Kind::Invalid,
        Kind::Invalid,
        Kind::Invalid,
        Kind::Entry};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lexed[i].kind, kinds[i]);
    }
    EXPECT_EQ(lexed[1].owner, 0u);
    EXPECT_EQ(lexed[2].owner, 0u);
    EXPECT_EQ(lexed[0].header, IniLine::kNone);
    EXPECT_EQ(lexed[4].name, "DEFAULT");
    EXPECT_EQ(lexed[5].header, 4u);
    EXPECT_EQ(lexed[6].owner, 5u);
    EXPECT_EQ(lexed[10].name, "k");
    EXPECT_EQ(lexed[10].value, "v");
    EXPECT_EQ(lexed[10].indent, 2u) << "indentation counts code points";
    EXPECT_EQ(lexed[10].indent_bytes, 4u);
}

TEST(IniLexer, LineEndsAndByteOrderMark)
{
    EXPECT_EQ(split_ini_lines("a\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(split_ini_lines("a\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(without_bom("\xEF\xBB\xBF[DEFAULT]"), "[DEFAULT]");
    EXPECT_EQ(without_bom("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
}

} // namespace
} // namespace velquin
