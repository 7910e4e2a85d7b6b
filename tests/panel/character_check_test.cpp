// The panel's verdict on a character folder from the pack check's exit status and output.

#include "panel/character_check.hpp"
#include "panel_fixture.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace velquin::panel
{
namespace
{

// The runner is passed in as a callable, so the verdict is tested without starting a process.
TEST(CharacterCheck, VerdictFromTheChecksExitAndWords)
{
    testing::PanelFixture panel;
    // Exit statuses 0 and 3 both mean usable, 3 with a warning; 1 and 2 do not. A usable verdict
    // quotes the summary from standard output without its prefix and line feed, a refusal quotes
    // standard error. With both empty, the exit status itself goes into the message, as in 退出码 2.
    const struct {
        const char* name;
        int code;
        std::string out;
        std::string err;
        bool usable;
        std::string message;
    } rows[] = {
        {"steady", 0, "动作体检摘要: 19 个动作全部平稳\n", "", true, "角色文件夹可以使用（19 个动作全部平稳）"},
        {"unsteady",
            3,
            "动作体检摘要: 1 个动作不稳: wave\n",
            "",
            true,
            "角色文件夹可以使用，但有动作不稳（1 个动作不稳: wave）"},
        {"cannot load",
            1,
            "",
            "找不到可用的tavi角色图片：/p 里需要 idle.png\n",
            false,
            "角色文件夹不能用：找不到可用的tavi角色图片：/p 里需要 idle.png"},
        {"silent failure", 2, "", "", false, "角色文件夹不能用：角色检查失败（退出码 2）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CharacterVerdict verdict = check_character_folder(panel.paths, "/p", [&](const ProcessLaunch&, double) {
            return ProcessOutput{row.code, row.out, row.err};
        });
        EXPECT_EQ(verdict.usable, row.usable);
        EXPECT_EQ(verdict.message, row.message);
    }
    // An exception from the runner must not escape: it becomes an unusable verdict whose wording
    // says that the check did not run, which differs from a folder that failed it.
    const CharacterVerdict failed = check_character_folder(
        panel.paths, "/p", [](const ProcessLaunch&, double) -> ProcessOutput { throw std::runtime_error("no fork"); });
    EXPECT_FALSE(failed.usable);
    EXPECT_EQ(failed.message, "角色检查没有运行：no fork");
}

} // namespace
} // namespace velquin::panel
