/*
 * Pins down how the panel picks a preview size, reads the preview tool's printed output and words
 * the result for the user. A size goes to the tool as an argument, the tool's labelled lines
 * become a PreviewReport, and the report plus a file-existence check becomes the message. No real
 * tool or image is involved: a lambda takes the place of the process runner, and a set of paths
 * takes the place of the disk.
 */
#include "panel/action_preview.hpp"
#include "panel_fixture.hpp"

#include <gtest/gtest.h>
#include <set>

namespace velquin::panel
{
namespace
{

using testing::PanelFixture;

TEST(PreviewSize, Rules)
{
    // The field text wins over the configured text, and 155 is used when neither gives a number.
    // The result is cut to a whole number and held within 100 to 320, so "90" beside a configured
    // "200" gives 100, not 200. "1e300" is a finite number and lands on the upper bound, while
    // "nan" counts as no number.
    EXPECT_EQ(preview_size("", std::nullopt), 155);
    EXPECT_EQ(preview_size("  ", std::string("200")), 200);
    EXPECT_EQ(preview_size("", std::string("abc")), 155);
    EXPECT_EQ(preview_size("90", std::string("200")), 100);
    EXPECT_EQ(preview_size("999", std::nullopt), 320);
    EXPECT_EQ(preview_size("180.9", std::nullopt), 180);
    EXPECT_EQ(preview_size("1e300", std::nullopt), 320);
    EXPECT_EQ(preview_size("nan", std::nullopt), 155);
}

TEST(PreviewReport, LinesInOrderStopAtTheSummary)
{
    // The action image label comes twice and the later path wins, with its spaces and carriage
    // return trimmed. The sequence label ends in the same words as the action label, so a search
    // anywhere in the line would mix up the two.
    const PreviewReport report = parse_preview_output("noise\n"
                                                      "动作预览图: /a/old.png\r\n"
                                                      "动作预览图:  /a/动作预览.png \n"
                                                      "组合动作预览图: /a/seq.png\n"
                                                      "动作体检摘要: 19 个动作全部平稳\n"
                                                      "动作动态图: /a/late.gif\n");
    EXPECT_EQ(report.action_image, "/a/动作预览.png");
    EXPECT_EQ(report.sequence_image, "/a/seq.png");
    EXPECT_EQ(report.summary, "19 个动作全部平稳");
    EXPECT_EQ(report.animation, "") << "a line after the summary is not read";
}

TEST(PreviewReport, MessageByWhichFilesExist)
{
    PreviewReport report{"/p/a.png", "/p/a.gif", "/p/s.png", "/p/c.png", "/p/t.png", "全部平稳"};
    struct Row {
        std::set<std::string> present;
        const char* expected;
    };
    // A sequence file is named only when the chat file exists too: the second and fourth rows have
    // it and leave it out, the third names both. The action image is in none of the sets, yet its
    // path is in every message.
    const Row rows[] = {
        {{"/p/a.gif", "/p/s.png", "/p/c.png", "/p/t.png"},
            "动作预览图、组合预览、聊天预览、切换预览和动图已生成：/p/a.png；全部平稳"},
        {{"/p/a.gif", "/p/s.png"}, "动作预览图和动图已生成：/p/a.png；全部平稳"},
        {{"/p/s.png", "/p/c.png"}, "动作预览图、组合预览和聊天预览已生成：/p/a.png；全部平稳"},
        {{"/p/s.png"}, "动作预览图已生成：/p/a.png；全部平稳"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(
            preview_message(report, [&](const std::string& p) { return row.present.count(p) > 0; }), row.expected);
    }
    // Without a summary the separator before it goes as well.
    report.summary.clear();
    EXPECT_EQ(preview_message(report, [](const std::string&) { return false; }), "动作预览图已生成：/p/a.png");
}

TEST(PreviewTool, RunAndFailures)
{
    PanelFixture panel;
    ProcessLaunch seen;
    double seen_timeout = 0;
    ProcessOutput output;
    // Records what it was called with and returns whatever `output` holds at that moment, so each
    // check sets `output` first.
    const auto run = [&](const ProcessLaunch& launch, double timeout) {
        seen = launch;
        seen_timeout = timeout;
        return output;
    };
    output = {0, "动作预览图: /x.png\n动作体检摘要: ok\n", "warning\n"};
    EXPECT_EQ(run_preview_tool(panel.paths, 100, run).action_image, "/x.png");
    EXPECT_EQ(seen,
        (ProcessLaunch{panel.program.child("tools/preview_actions"),
            {"--size", "100", "--renderer", "tavi", "--check", "--fail-on-unstable"},
            panel.program.str()}));
    EXPECT_EQ(seen_timeout, 45.0);

    // Gives the text of the exception the tool run throws, or "no failure" when it returns
    // normally, which matches none of the expected texts.
    const auto failure = [&](ProcessOutput result) -> std::string {
        output = std::move(result);
        try {
            run_preview_tool(panel.paths, 160, run);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no failure";
    };
    // Standard output and error output are joined with a line break and trimmed. The output
    // already ends in one, hence the empty line in the middle.
    EXPECT_EQ(failure({3, "动作预览图: /x.png\n", "1 个动作不稳: wave\n"}), "动作预览图: /x.png\n\n1 个动作不稳: wave");
    EXPECT_EQ(failure({1, " \n", ""}), "动作预览工具运行失败。");
    EXPECT_EQ(failure({0, "", ""}), "没有找到生成的预览图路径。");
    // Exit code 0 is still a failure when no image path was printed, and the printed text then
    // becomes the message.
    EXPECT_EQ(failure({0, "只有别的输出", ""}), "只有别的输出");
}

} // namespace
} // namespace velquin::panel
