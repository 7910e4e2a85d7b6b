// The reminders file: what is written reads back the same, the file is replaced whole and owner-only, and a file
// (or an entry) that cannot be read is kept aside before anything could replace it.

#include "chat/reminder_store.hpp"
#include "common/atomic_file.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velquin
{
namespace
{

// Three shapes that together fill the optional fields: a span, a weekly repeat that has already
// come once, and a single clock time with a date. The last has no text and no creation time, so
// defaults must survive the file too.
std::vector<Reminder> sample()
{
    Reminder span;
    span.id = "a1b2c3d4e5f6";
    span.text = "喝水";
    // The half second shows whether fractions are kept.
    span.when.due = 1798856000.5;
    span.when.span_seconds = 600.0;
    span.created_at = 1798855400.0;
    Reminder weekly;
    weekly.id = "0f0e0d0c0b0a";
    weekly.text = "写周报";
    weekly.when.due = 1799312400.0;
    weekly.when.repeat = ReminderRepeat::Weekly;
    weekly.when.weekday = 5;
    weekly.when.hour = 17;
    weekly.when.minute = 0;
    // Exactly one week, 604800 seconds, before the due time.
    weekly.last_due = 1798707600.0;
    Reminder clock;
    clock.id = "123456789abc";
    clock.when.due = 1798920000.0;
    clock.when.hour = 8;
    clock.when.minute = 5;
    clock.when.date = LocalDate{2027, 1, 3};
    return {span, weekly, clock};
}

// Compares field by field so that a failure names the field; a field added to Reminder must be
// added here, or its loss in the file goes unnoticed.
void expect_same(const std::vector<Reminder>& read, const std::vector<Reminder>& written)
{
    // Stops before the loop could index past the shorter list. It leaves only this helper, not the
    // calling test, and such a check needs a function returning void.
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(written[i].id);
        EXPECT_EQ(read[i].id, written[i].id);
        EXPECT_EQ(read[i].text, written[i].text);
        // Exact equality of doubles is meant: the file must hold enough digits to give back the
        // same value.
        EXPECT_EQ(read[i].when.due, written[i].when.due);
        EXPECT_EQ(read[i].when.repeat, written[i].when.repeat);
        EXPECT_EQ(read[i].when.weekday, written[i].when.weekday);
        EXPECT_EQ(read[i].when.hour, written[i].when.hour);
        EXPECT_EQ(read[i].when.minute, written[i].when.minute);
        EXPECT_EQ(read[i].when.date, written[i].when.date);
        EXPECT_EQ(read[i].when.span_seconds, written[i].when.span_seconds);
        EXPECT_EQ(read[i].created_at, written[i].created_at);
        EXPECT_EQ(read[i].last_due, written[i].last_due);
    }
}

TEST(ReminderStore, WhatIsSavedReadsBackTheSame)
{
    testing::TempDir dir;
    const ReminderStore store(dir.child("state/pet_reminders.json"));
    EXPECT_TRUE(store.load().reminders.empty()); // no file yet: nothing, and no problem
    EXPECT_TRUE(store.load().problem.empty());

    store.save(sample());
    const ReminderStore::Loaded loaded = store.load();
    EXPECT_TRUE(loaded.problem.empty());
    expect_same(loaded.reminders, sample());

    // A round trip alone would accept any format that load and save agree on, so the text itself
    // is checked. Hour 8 and minute 5 must be padded to "08:05".
    const std::string bytes = read_file_bytes(store.path());
    EXPECT_NE(bytes.find("\"text\": \"喝水\""), std::string::npos); // non-ASCII as itself, 2-space indent
    EXPECT_NE(bytes.find("\"time\": \"08:05\""), std::string::npos);
    EXPECT_NE(bytes.find("\"date\": \"2027-01-03\""), std::string::npos);
    struct stat info {
    };
    ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(store.path() + ".tmp"));
}

TEST(ReminderStore, AFileThatCannotBeReadIsKeptAside)
{
    // The readable count is how many entries must still load: a bad entry costs only itself, while
    // a broken document yields none.
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t readable;
    };
    // A minimal valid entry, without clock time or date. It stands before the bad one in two rows,
    // to show that it survives its neighbour.
    const std::string good_entry = R"({"id": "aaaaaaaaaaaa", "text": "开会", "due": 1798866000.0, "repeat": "none"})";
    const Row rows[] = {
        {"broken JSON", "{\"version\": 1, \"reminders\": [", 0},
        {"not an object", "[1, 2]", 0},
        {"no list", R"({"version": 1})", 0},
        {"an entry without a time", R"({"reminders": [)" + good_entry + R"(, {"id": "b", "text": "x"}]})", 1},
        {"an unknown repeat",
            R"({"reminders": [)" + good_entry + R"(, {"id": "c", "due": 1, "repeat": "hourly"}]})",
            1},
        {"a repeat without its time", R"({"reminders": [{"id": "d", "due": 1, "repeat": "daily"}]})", 0},
        {"a bad date", R"({"reminders": [{"id": "e", "due": 1, "time": "08:00", "date": "2027-13-01"}]})", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir dir;
        const ReminderStore store(dir.write("pet_reminders.json", row.bytes));
        // Loading alone must set the bytes aside, with no save involved, so a later save cannot
        // destroy what was not understood.
        const ReminderStore::Loaded loaded = store.load();
        EXPECT_FALSE(loaded.problem.empty());
        EXPECT_EQ(loaded.reminders.size(), row.readable);
        ASSERT_TRUE(std::filesystem::exists(store.path() + ".unreadable"));
        // The whole original is expected, not just the rejected entry, even where one reminder
        // could be read.
        EXPECT_EQ(read_file_bytes(store.path() + ".unreadable"), row.bytes);
    }
}

TEST(ReminderStore, AFailedSaveLeavesTheOldFileWhole)
{
    testing::TempDir dir;
    const ReminderStore store(dir.child("pet_reminders.json"));
    // This save must come before the folder is made, since it needs the same temporary path.
    store.save(sample());
    const std::string before = read_file_bytes(store.path());
    // A folder where the temporary file must go makes the write fail.
    std::filesystem::create_directory(store.path() + ".tmp");
    // An empty list is saved because it differs from the sample, so any write that reached the
    // real file would show in the comparison below.
    EXPECT_THROW(store.save({}), std::runtime_error);
    EXPECT_EQ(read_file_bytes(store.path()), before);
}

} // namespace
} // namespace velquin
