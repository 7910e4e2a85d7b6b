/*
 * Sends each kind of remote command through send_remote_command and checks both sides of it: the
 * record left in the command file and the texts the panel shows. A builder such as chat_command
 * makes a RemoteCommand holding the record's content and its messages; sending adds the time and
 * writes the file. The record is then read back with the pet's own reader, so the two ends are
 * held to one format.
 */
#include "channel/command_file.hpp"
#include "panel/remote_commands.hpp"
#include "panel_fixture.hpp"
#include "support/fake_clock.hpp"

#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

using testing::PanelFixture;

TEST(RemoteCommands, WhatEachButtonWritesAndSays)
{
    struct Row {
        RemoteCommand command;
        const char* record; // the command file's content without created_at
        const char* success;
        const char* error_title;
    };
    // Names without a label are sent unchanged. Their message shows the raw name, as with
    // moonwalk, except for an unknown mode, which is announced as 陪伴模式. An unknown reply reaction
    // also gets the general reply 我在。
    const Row rows[] = {
        {chat_command("你好"),
            R"({"action": "chat", "text": "你好"})",
            "已发送给桌宠。她会在桌面气泡里回复。",
            "发送失败"},
        {open_chat_command(), R"({"action": "open_chat", "text": ""})", "已让桌宠打开输入框。", "打开失败"},
        {runtime_mode_command("lively"),
            R"({"action": "set_runtime_mode", "text": "", "mode": "lively"})",
            "已切换为活泼一下。",
            "切换失败"},
        {runtime_mode_command("party"),
            R"({"action": "set_runtime_mode", "text": "", "mode": "party"})",
            "已切换为陪伴模式。",
            "切换失败"},
        {action_command("curious"),
            R"({"action": "play_action", "text": "", "pet_action": "curious"})",
            "已触发动作：歪头看看。",
            "动作测试失败"},
        {action_command("moonwalk"),
            R"({"action": "play_action", "text": "", "pet_action": "moonwalk"})",
            "已触发动作：moonwalk。",
            "动作测试失败"},
        {sequence_command("head_pat"),
            R"({"action": "play_sequence", "text": "", "sequence": "head_pat"})",
            "已触发组合动作：摸摸头。",
            "组合动作失败"},
        {wait_motion_command("help"),
            R"({"action": "play_wait_motion", "text": "", "reaction": "help"})",
            "已触发等待动作：帮忙等待。",
            "等待动作失败"},
        {reply_motion_command("night"),
            R"({"action": "play_reply_motion", "text": "", "reaction": "night", "reply": "晚安，早点休息。"})",
            "已触发回复动作：晚安回复。",
            "回复动作失败"},
        {click_through_off_command(),
            R"({"action": "set_click_through", "text": "", "on": false})",
            "已取消鼠标穿透，Velquin又能点了。",
            "取消鼠标穿透失败"},
        {reply_motion_command("odd"),
            R"({"action": "play_reply_motion", "text": "", "reaction": "odd", "reply": "我在。"})",
            "已触发回复动作：odd。",
            "回复动作失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.success);
        // A new folder for each row, so a record left by the row before cannot satisfy the checks.
        PanelFixture panel;
        testing::FakeClock clock;
        send_remote_command(panel.paths, clock, row.command);
        auto record = json_io::parse(testing::TempDir::read_path(panel.paths.pet_command_file()));
        // The time is compared first and then erased, since the expected records leave it out.
        EXPECT_EQ(record["created_at"], clock.now());
        record.erase("created_at");
        // Comparing the text and not the parsed values also fixes the order of the keys and keeps
        // Chinese characters unescaped.
        EXPECT_EQ(json_io::dump(record, json_io::Layout::OneLine, json_io::NonAscii::AsIs), row.record);
        EXPECT_EQ(row.command.success_text, row.success);
        EXPECT_EQ(row.command.error_title, row.error_title);
        // Read at the same clock time as it was written, so the record's age is zero. Unknown
        // names have to be accepted here too.
        EXPECT_TRUE(_read_pet_command(panel.paths.pet_command_file(), clock.now())) << "the pet accepts it";
    }
}

} // namespace
} // namespace velquin::panel
