// The panel's reading of the reminders file and its focus line: it reads only (an unreadable file is the pet's to
// keep aside), and a running focus period shows in the running-state line.

#include "channel/status_record.hpp"
#include "chat/reminder_store.hpp"
#include "panel/reminder_rows.hpp"
#include "panel/status_text.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

TEST(ReminderRows, AFileThatCannotBeReadIsReportedAndLeftAlone)
{
    testing::TempDir dir;
    EXPECT_TRUE(reminder_list(dir.child("pet_reminders.json"), 0.0).problem.empty()); // no file: no reminders
    const std::string path = dir.write("pet_reminders.json", "{\"reminders\": [");
    const ReminderList list = reminder_list(path, 0.0);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_NE(list.problem.find("提醒文件读不出来"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".unreadable"));
    EXPECT_EQ(testing::TempDir::read_path(path), "{\"reminders\": [");
}

TEST(ReminderRows, ARunningFocusPeriodShowsInTheRunningLine)
{
    testing::TempDir dir;
    RuntimeStatus status;
    status.pid = 7;
    status.updated_at = 1000.0;
    status.action = "rest";
    status.mode = "quiet";
    status.motion_detail = "stable";
    status.focus_until = 1000.0 + 12 * 60.0 - 20.0;
    write_runtime_status_file(dir.child("pet_status.json"), status);
    EXPECT_NE(
        runtime_status_text(dir.child("pet_status.json"), 1001.0).find("专注中，还剩 12 分钟"), std::string::npos);
    EXPECT_EQ(focus_text(status.focus_until, status.focus_until + 1.0), "");
    status.focus_until = 0.0;
    write_runtime_status_file(dir.child("pet_status.json"), status);
    EXPECT_EQ(runtime_status_text(dir.child("pet_status.json"), 1001.0).find("专注"), std::string::npos);
}

} // namespace
} // namespace velquin::panel
