/*
 * Pins the command line of the launcher: parse_args turns the arguments, without a program name,
 * into an outcome whose kind says whether to read the options or the message. The tests take the
 * kinds in turn: defaults, accepted spellings, usage errors and help. The kind is asserted before
 * the rest is read, since the other field means something only for its own kind. Several rows
 * depend on which option names share a prefix, so adding an option can turn an accepted
 * abbreviation into an ambiguous one.
 */
#include "pet/launch_options.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using Kind = ParseOutcome::Kind;

TEST(ParseArgs, DefaultsAndDestinations)
{
    const auto outcome = parse_args({});
    ASSERT_EQ(outcome.kind, Kind::Options);
    const LaunchOptions& o = outcome.options;
    EXPECT_EQ(o.renderer, "auto");
    EXPECT_EQ(o.size, 0);
    EXPECT_EQ(o.preview_action, "look");
    EXPECT_EQ(o.fps, 0);
    EXPECT_FALSE(o.source_dir.has_value());
    EXPECT_FALSE(o.x.has_value());
    // The text up to the cut is exactly 35 characters long, so the rest of the description is left
    // unchecked; changing the expected text means changing the length too.
    EXPECT_EQ(describe_options(o).substr(0, 35), "renderer='auto', size=0, preview=No");
}

// A name may be shortened while only one option fits, also before an equals sign: --si=200 sets
// the size. A value may be negative, so -5 is not taken for an option. Options with an optional
// value accept none, and --debug after --tavi-dir still counts as a flag instead of becoming the
// directory. A repeated option keeps its last value.
TEST(ParseArgs, AcceptedForms)
{
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::function<bool(const LaunchOptions&)> check;
    };
    const std::vector<Row> rows = {
        {"prefix_renderer", {"--rend", "tavi"}, [](auto& o) { return o.renderer == "tavi"; }},
        {"prefix_flag", {"--ultra"}, [](auto& o) { return o.ultra_smooth; }},
        {"equals_form", {"--renderer=model_gf"}, [](auto& o) { return o.renderer == "model_gf"; }},
        {"prefix_equals", {"--si=200"}, [](auto& o) { return o.size == 200; }},
        {"negative_value", {"--size", "-5"}, [](auto& o) { return o.size == -5; }},
        {"exact_x_not_ambiguous", {"--x", "10", "--y", "20"}, [](auto& o) { return *o.x == 10 && *o.y == 20; }},
        {"optional_without_value_at_end", {"--chat-log"}, [](auto& o) { return o.chat_log == std::string(); }},
        {"optional_before_option",
            {"--tavi-dir", "--debug"},
            [](auto& o) { return o.tavi_dir == std::string() && o.debug; }},
        {"optional_with_value", {"--source-dir", "/tmp/s"}, [](auto& o) { return o.source_dir == "/tmp/s"; }},
        {"last_wins", {"--fps", "30", "--fps", "90"}, [](auto& o) { return o.fps == 90; }},
        {"preview_action",
            {"--preview", "p.png", "--preview-a", "wave"},
            [](auto& o) { return o.preview == "p.png" && o.preview_action == "wave"; }},
        {"all_flags",
            {"--no-chat", "--no-reminder", "--no-ai", "--force-visible", "--fallback-window", "--extra-smooth"},
            [](auto& o) {
                return o.no_chat && o.no_reminder && o.no_ai && o.force_visible && o.fallback_window && o.extra_smooth;
            }},
        {"control_panel", {"--control-panel"}, [](auto& o) { return o.control_panel; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto outcome = parse_args(row.args);
        // Streams the message so that a row refused by the parser shows the reason.
        ASSERT_EQ(outcome.kind, Kind::Options) << outcome.message;
        EXPECT_TRUE(row.check(outcome.options));
    }
}

// Each row holds only a part of the message. --no fits three options, which are named in a fixed
// order, while -x with one dash is not a short form of --x. An option that needs a value does not
// swallow a following option, so --size --debug fails like a bare --size.
TEST(ParseArgs, UsageErrors)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--renderer", "bogus"}, "argument --renderer: invalid choice: 'bogus'"},
        {{"--fps", "abc"}, "argument --fps: invalid int value: 'abc'"},
        {{"--size", "1.5"}, "invalid int value"},
        {{"--bogus"}, "unrecognized arguments: --bogus"},
        {{"stray"}, "unrecognized arguments: stray"},
        {{"--no"}, "ambiguous option: --no could match --no-chat, --no-reminder, --no-ai"},
        {{"--s", "1"}, "ambiguous option"},
        {{"--size"}, "argument --size: expected one argument"},
        {{"--size", "--debug"}, "expected one argument"},
        {{"--debug=1"}, "ignored explicit argument '1'"},
        {{"-x"}, "unrecognized arguments: -x"},
    };
    for (const auto& [args, expected] : rows) {
        SCOPED_TRACE(args.front());
        const auto outcome = parse_args(args);
        ASSERT_EQ(outcome.kind, Kind::UsageError);
        // rfind from position 0 can match only at the start, so this asks for a prefix: every
        // error opens with the usage text, and the reason follows on a line of its own.
        EXPECT_EQ(outcome.message.rfind("usage: launch_pet [-h]", 0), 0u);
        EXPECT_NE(outcome.message.find("\nlaunch_pet: error: "), std::string::npos);
        EXPECT_NE(outcome.message.find(expected), std::string::npos) << outcome.message;
    }
}

TEST(ParseArgs, HelpListsEveryOption)
{
    // The first element spells out its type because the loop deduces the list's type from it; the
    // bare braces after it cannot supply one. --he shows that help can be shortened as well.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"--help"}, {"--he"}}) {
        const auto outcome = parse_args(args);
        ASSERT_EQ(outcome.kind, Kind::Help);
        const std::string& help = outcome.message;
        EXPECT_NE(help.find("Velquin启动器"), std::string::npos);
        // Texts are searched anywhere in the help, so their order and layout stay free. Square
        // brackets mark a value that may be left out, as for --source-dir, and the example path
        // for the preview depends on the platform.
        for (const char* text : {"--renderer {auto,live2d,puppet,tavi,source,model_gf}",
                 "选择角色来源",
                 "--size SIZE",
                 "角色显示高度（默认读取 pet_config.ini）",
#ifdef _WIN32
                 "导出一张预览图，例如 C:\\temp\\preview.png",
#else
                 "导出一张预览图，例如 /tmp/preview.png",
#endif
                 "--preview-action PREVIEW_ACTION",
                 "每秒帧率（默认60，越高越顺但越容易频繁重绘）",
                 "超丝滑 120fps",
                 "更丝滑 75fps",
                 "关闭自动提醒",
                 "关闭AI回复",
                 "--source-dir [SOURCE_DIR]",
                 "指定source目录",
                 "指定tavi目录",
                 "指定model_gf目录",
                 "指定Live2D模型目录",
                 "输出启动调试信息",
                 "导入聊天记录文件路径（txt/json/html 文件/目录/zip）",
                 "聊天记录里你自己的名字",
                 "聊天记录里对方名字",
                 "初始X坐标",
                 "初始Y坐标",
                 "禁用透明窗口，方便Mac排查显示问题",
                 "--fallback-window",
                 "打开Velquin控制面板"}) {
            EXPECT_NE(help.find(text), std::string::npos) << text;
        }
    }
}

} // namespace
} // namespace velquin
