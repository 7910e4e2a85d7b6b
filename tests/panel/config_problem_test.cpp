/*
 * Checks how a damaged configuration file is explained and mended. config_problem gives a message
 * for a text the reader refuses and nothing for one it accepts, while repair_config_text returns a
 * mended text. IniFile::parse is the judge of the result, so the repair and the reader cannot
 * drift apart unnoticed.
 */
#include "channel/ini_file.hpp"
#include "panel/config_problem.hpp"

#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

// Only ConfigError counts as a refusal; another exception escapes and fails the test.
bool reader_accepts(const std::string& text)
{
    try {
        IniFile::parse(text, "pet_config.ini");
        return true;
    } catch (const ConfigError&) {
        return false;
    }
}

// Each kind of damage the reader refuses: the message names the line, the repair keeps every readable setting.
TEST(ConfigProblem, NamesTheLineAndTheRepairKeepsTheRest)
{
    struct Row {
        const char* name;
        std::string bytes;
        const char* says;
        std::string repaired;
    };
    // Most damage is mended by dropping lines, and the first of two values wins. A repeated
    // section goes together with its settings, so X=2 is lost and X=1 stays. Settings without a
    // header lose nothing: [DEFAULT] is put above them.
    const Row rows[] = {
        {"random bytes",
            "[DEFAULT]\nPET_SIZE=200\n\x96\x01garbage\xff\nPET_OPACITY=80\n",
            "第 3 行有不是 UTF-8 文字的字节（0x96）",
            "[DEFAULT]\nPET_SIZE=200\nPET_OPACITY=80\n"},
        {"a line that is no setting",
            "[DEFAULT]\n# note\njust words\nPET_SIZE=200\n",
            "第 3 行既不是“名字=值”的设置，也不是注释：“just words”",
            "[DEFAULT]\n# note\nPET_SIZE=200\n"},
        {"a key given twice, its continuation with it",
            "[DEFAULT]\nPET_SIZE=200\npet_size = 300\n  more\nPET_OPACITY=80\n",
            "第 3 行又设置了一次 pet_size（同一个设置只能写一次）",
            "[DEFAULT]\nPET_SIZE=200\nPET_OPACITY=80\n"},
        {"settings before any header",
            "PET_SIZE=200\n[other]\nX=1\n",
            "第 1 行的设置前面没有 [DEFAULT] 这样的节标题",
            "[DEFAULT]\nPET_SIZE=200\n[other]\nX=1\n"},
        {"a repeated section",
            "[DEFAULT]\nPET_SIZE=200\n[a]\nX=1\n[a]\nX=2\n",
            "第 5 行又出现了一次节 [a]",
            "[DEFAULT]\nPET_SIZE=200\n[a]\nX=1\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto problem = config_problem(row.bytes);
        ASSERT_TRUE(problem);
        // Searching backwards from position 0 can match only there, so this tests how the message
        // starts.
        EXPECT_EQ(problem->rfind("配置文件有误：", 0), 0u) << *problem;
        EXPECT_NE(problem->find(row.says), std::string::npos) << *problem;
        const std::string repaired = repair_config_text(row.bytes);
        EXPECT_EQ(repaired, row.repaired);
        EXPECT_TRUE(reader_accepts(repaired));
        EXPECT_FALSE(config_problem(repaired));
    }
}

TEST(ConfigProblem, AFileTheReaderAcceptsIsLeftAlone)
{
    // A byte-order mark, CRLF line ends and a continuation line are all readable, so the repair
    // must return them byte for byte and not tidy them.
    const std::string fine = "\xEF\xBB\xBF[DEFAULT]\r\n; kept\r\nPET_SIZE=200\r\n  continued\r\n";
    EXPECT_FALSE(config_problem(fine));
    EXPECT_EQ(repair_config_text(fine), fine);
    EXPECT_FALSE(config_problem("")) << "a missing or empty file gives every default";
}

} // namespace
} // namespace velquin::panel
