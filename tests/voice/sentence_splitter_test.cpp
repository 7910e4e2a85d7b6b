// A reply cut into sentences while it streams in: what is ready to be said after each piece arrives, and what the
// end of the reply adds.

#include "common/text.hpp"
#include "voice/sentence_splitter.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

std::string joined(const std::vector<std::string>& sentences)
{
    return text::join(sentences, "|");
}

TEST(SentenceSplitter, StreamedPiecesGiveEachSentenceOnceItIsComplete)
{
    struct Row {
        const char* name;
        std::vector<std::string> pieces;
        /// After each piece: the sentences it completed, joined with "|".
        std::vector<std::string> after_piece;
        /// What the end of the reply adds.
        std::string at_end;
    };
    const Row rows[] = {
        {"Chinese ends, one per piece",
            {"你好。", "今天天气不错！", "出去走走？"},
            {"", "你好。", "今天天气不错！"},
            "出去走走？"},
        {"a sentence split across pieces",
            {"从前有", "座山，山里", "有只猫。它"},
            {"", "", "从前有座山，山里有只猫。"},
            "它"},
        {"a closing quote after the end stays with it",
            {"她说：“好。", "”然后走了。"},
            {"", "她说：“好。”"},
            "然后走了。"},
        {"repeated marks are one end", {"真的吗？！", "太好了……", "嗯"}, {"", "真的吗？！", "太好了……"}, "嗯"},
        {"line feeds end a sentence", {"第一行\n", "第二行\n第"}, {"", "第一行|第二行"}, "第"},
        {"Latin sentences", {"Hello there. ", "How are you? Fine"}, {"Hello there.", "How are you?"}, "Fine"},
        {"a decimal point is no end, even when it arrives alone",
            {"气温是3.", "5度。明天"},
            {"", "气温是3.5度。"},
            "明天"},
        {"a dotted name is no end", {"打开 example.com 看看。", "好"}, {"", "打开 example.com 看看。"}, "好"},
        {"a Latin full stop before Chinese text ends", {"OK.我们走", "吧"}, {"OK.", ""}, "我们走吧"},
        {"semicolons end clauses", {"一是早睡；二是", "多喝水。"}, {"一是早睡；", ""}, "二是多喝水。"},
        {"white space alone is not a sentence", {"好。   ", "\n\n"}, {"好。", ""}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SentenceSplitter splitter;
        std::string so_far;
        for (std::size_t i = 0; i < row.pieces.size(); ++i) {
            so_far += row.pieces[i];
            EXPECT_EQ(joined(splitter.feed(so_far)), row.after_piece[i]) << "after piece " << i;
        }
        EXPECT_TRUE(splitter.continues(so_far));
        EXPECT_EQ(joined(splitter.finish(so_far)), row.at_end);
        EXPECT_FALSE(splitter.active()) << "the reply is done";
    }
}

TEST(SentenceSplitter, TheSameTextAgainGivesNothingNewAndAnotherTextStartsOver)
{
    SentenceSplitter splitter;
    EXPECT_EQ(joined(splitter.feed("一。二。三")), "一。|二。");
    EXPECT_EQ(joined(splitter.feed("一。二。三")), "") << "an unchanged text repeats nothing";
    EXPECT_TRUE(splitter.continues("一。二。三四"));
    EXPECT_FALSE(splitter.continues("一。二")) << "shorter: not the same reply grown";
    EXPECT_FALSE(splitter.continues("另一句。"));
    // A text that does not continue the reply is a new one, read from its start.
    EXPECT_EQ(joined(splitter.feed("另一句。还有")), "另一句。");
    splitter.reset();
    EXPECT_FALSE(splitter.continues("另一句。还有")) << "after a reset nothing continues";
}

} // namespace
} // namespace velquin
