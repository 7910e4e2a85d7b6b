/*
 * Checks the status record that one side writes as a JSON file and the other reads back, from its
 * exact text to the reader's defaults. The first test pins the bytes, the second sends records
 * through write_runtime_status_file and read_runtime_status, and the third hands the reader files
 * it must judge on its own. The key names tie both sides together, so a key renamed in the writer
 * alone breaks the round trip.
 */
#include "channel/status_record.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;

// The whole text is compared, so key order, the space after each colon and comma, and unescaped
// UTF-8 all count. Fields not set here, such as auto_big_actions, show their defaults.
TEST(StatusFile, ExactLayout)
{
    RuntimeStatus status;
    status.pid = 4242;
    status.updated_at = 1700000000.25;
    status.renderer = "tavi";
    status.window_engine = "fallback";
    status.action = "rest";
    status.mode = "normal";
    status.motion_detail = "stable";
    status.queue_count = 2;
    status.sequence_label = "巡逻";
    status.sequence_caption = "看看左边";
    // These values show two ways to a whole number: 100.5 becomes 100 and 201.5 becomes 202,
    // halves going to the even neighbour, while the size of 160.9 loses its fraction and becomes
    // 160.
    status.x = 100.5;
    status.y = 201.5;
    status.size = 160.9;
    EXPECT_EQ(runtime_status_json(status),
        R"({"running": true, "pid": 4242, "updated_at": 1700000000.25, "renderer": "tavi", )"
        R"("window_engine": "fallback", "action": "rest", "mode": "normal", "motion_detail": "stable", )"
        R"("auto_big_actions": false, "idle_breathe": false, "queue_count": 2, "sequence_label": "巡逻", )"
        R"("sequence_caption": "看看左边", "chat_visible": false, "ai_busy": false, "x": 100, "y": 202, "size": 160})");

    testing::TempDir dir;
    write_runtime_status_file(dir.path() / "pet_status.json", status);
    EXPECT_EQ(dir.read("pet_status.json"), runtime_status_json(status));

    // The answer to "apply_settings" follows the usual keys, only once one ran.
    status.settings_applied_at = 1700000000.5;
    status.settings_answer = "重启后生效：AI 地址。";
    const std::string answered = runtime_status_json(status);
    // Comparing from the size key to the end of the text proves that both new keys come last and
    // in this order.
    EXPECT_EQ(answered.substr(answered.find(R"("size": 160)")),
        R"("size": 160, "settings_applied_at": 1700000000.5, "settings_answer": "重启后生效：AI 地址。"})");
    EXPECT_FALSE(fs::exists(dir.path() / "pet_status.tmp"));
}

// Whatever the pet writes, the panel reads back under the same keys.
TEST(StatusFile, WhatThePetWritesIsWhatThePanelReads)
{
    RuntimeStatus status;
    status.pid = 4242;
    status.updated_at = 1700000000.25;
    status.action = "wave";
    status.mode = "lively";
    status.motion_detail = "expressive";
    status.idle_breathe = true;
    status.queue_count = 3;
    status.sequence_label = "巡逻";
    status.sequence_caption = "看看左边";
    status.chat_visible = true;
    status.ai_busy = true;
    testing::TempDir dir;
    write_runtime_status_file(dir.path() / "pet_status.json", status);

    const StatusReading read = read_runtime_status(dir.path() / "pet_status.json");
    EXPECT_EQ(read.outcome, StatusReading::Outcome::Read);
    EXPECT_EQ(read.updated_at, status.updated_at);
    EXPECT_EQ(read.action, status.action);
    EXPECT_EQ(read.mode, status.mode);
    EXPECT_EQ(read.motion_detail, status.motion_detail);
    EXPECT_EQ(read.sequence_label, status.sequence_label);
    EXPECT_EQ(read.sequence_caption, status.sequence_caption);
    // Counts and process ids come back as text ready to show, so the number 3 is read as "3".
    EXPECT_EQ(read.waiting_steps, "3");
    EXPECT_TRUE(read.idle_breathe);
    EXPECT_TRUE(read.chat_visible);
    EXPECT_TRUE(read.ai_busy);
    EXPECT_EQ(read.pid, "4242");
    // The writer left the key out, and the reader answers 0.0, which a caller can tell from any
    // real time.
    EXPECT_EQ(read.settings_applied_at, 0.0);

    status.settings_applied_at = 1700000001.75;
    status.settings_answer = "已全部生效。";
    write_runtime_status_file(dir.path() / "pet_status.json", status);
    const StatusReading answered = read_runtime_status(dir.path() / "pet_status.json");
    EXPECT_EQ(answered.settings_applied_at, 1700000001.75);
    EXPECT_EQ(answered.settings_answer, "已全部生效。");

    // A zero count or pid is read as empty text, not as "0", so nothing is shown for it.
    status.queue_count = 0;
    status.pid = 0;
    status.idle_breathe = status.chat_visible = status.ai_busy = false;
    write_runtime_status_file(dir.path() / "pet_status.json", status);
    const StatusReading idle = read_runtime_status(dir.path() / "pet_status.json");
    EXPECT_EQ(idle.waiting_steps, "");
    EXPECT_EQ(idle.pid, "");
    EXPECT_FALSE(idle.idle_breathe || idle.chat_visible || idle.ai_busy);
}

// A wrong type does not weigh the same everywhere: a word in updated_at makes the whole reading
// Unreadable, while a word in queue_count leaves it Read and only lowers queue_count_readable.
TEST(StatusFile, ReaderOutcomesAndDefaults)
{
    struct Row {
        const char* name;
        const char* body; // nullptr: no file
        StatusReading::Outcome outcome;
        // False only for a count that is present but no number; a missing key or a missing file
        // leaves it true.
        bool queue_count_readable;
    };
    const Row rows[] = {
        {"no file", nullptr, StatusReading::Outcome::Missing, true},
        {"not json", "{", StatusReading::Outcome::Malformed, true},
        {"not an object", "[1]", StatusReading::Outcome::Malformed, true},
        {"time is a word", R"({"updated_at": "now"})", StatusReading::Outcome::Unreadable, true},
        {"empty object", "{}", StatusReading::Outcome::Read, true},
        {"queue count is a word", R"({"queue_count": "two"})", StatusReading::Outcome::Read, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row keeps the file of one row from being found by another, which
        // the "no file" row depends on.
        testing::TempDir dir;
        if (row.body) {
            dir.write("pet_status.json", row.body);
        }
        const StatusReading read = read_runtime_status(dir.path() / "pet_status.json");
        EXPECT_EQ(read.outcome, row.outcome);
        EXPECT_EQ(read.queue_count_readable, row.queue_count_readable);
        if (read.outcome == StatusReading::Outcome::Read) {
            EXPECT_EQ(read.action, "rest");
            EXPECT_EQ(read.mode, "normal");
            EXPECT_EQ(read.motion_detail, "stable");
            EXPECT_GT(read.updated_at, 1e9) << "the file's own time stands in for a missing updated_at";
        }
    }
}

} // namespace
} // namespace velquin
