/*
 * Drives the reader and the writer of the pet's one-slot command file on real files in temporary
 * folders. The fixture plants a file and hands the reader a made-up clock, so a command's age
 * follows from the numbers in the test and not from the time of the run. Standard output is
 * captured to tell a stale command from an unreadable one, and each file that yields no command
 * must be gone afterwards. The last test writes through the state paths and reads the result back.
 */
#include "channel/command_file.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;

class CommandFile : public ::testing::Test
{
protected:
    std::optional<ReceivedCommand> read(double now) { return _read_pet_command(path, now); }

    /// Sets the file's modification time to `seconds` since the epoch.
    void set_mtime(double seconds)
    {
        // A duration counted in double does not turn into the clock's own ticks by itself, so the
        // cast is spelled out.
        const auto system = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
        // File times have a clock of their own whose epoch need not be 1970, hence the conversion.
        fs::last_write_time(path, std::chrono::file_clock::from_sys(system));
    }

    testing::TempDir dir;
    // Must stay below `dir`: members are built in the order they are declared, and this one asks
    // `dir` for its path.
    fs::path path = dir.path() / "pet_command.json";
};

TEST_F(CommandFile, AgeReferenceAndStaleness)
{
    struct Row {
        const char* name;
        std::string body;
        // Decides only when the body holds no usable `created_at` or `ts`: with "soon" as
        // `created_at`, a file 5 seconds old runs and one 400 seconds old does not.
        double mtime;
        bool runs;
    };
    // The age limit lies between the first two rows: 1800000000 - 1799999701 = 299 seconds still
    // runs, 1800000000 - 1799999699 = 301 does not.
    const double now = 1'800'000'000.0;
    const std::vector<Row> rows = {
        {"created_299s_ago", R"({"action": "quit", "created_at": 1799999701.0})", now, true},
        {"created_301s_ago", R"({"action": "quit", "created_at": 1799999699.0})", now, false},
        {"future_accepted", R"({"action": "quit", "created_at": 1800009999.0})", now, true},
        {"ts_when_no_created_at", R"({"action": "quit", "ts": 1799999000.0})", now, false},
        {"created_at_wins_over_ts", R"({"action": "quit", "created_at": 1799999999, "ts": 1.0})", now - 1000, true},
        {"no_reference_uses_mtime_fresh", R"({"action": "quit"})", now - 10, true},
        {"no_reference_uses_mtime_stale", R"({"action": "quit"})", now - 400, false},
        {"word_falls_back_to_mtime", R"({"action": "quit", "created_at": "soon"})", now - 400, false},
        {"word_falls_back_to_fresh_mtime", R"({"action": "quit", "created_at": "soon"})", now - 5, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dir.write("pet_command.json", row.body);
        // Comes after the write, which would itself set the modification time to the present.
        set_mtime(row.mtime);
        ::testing::internal::CaptureStdout();
        const auto command = read(now);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(command.has_value(), row.runs);
        EXPECT_FALSE(fs::exists(path)) << "the command must be consumed";
        // Checks both directions: a dropped command prints exactly this line, and one that runs
        // does not.
        EXPECT_EQ(out == "[COMMAND] stale command discarded\n", !row.runs) << out;
    }
}

TEST_F(CommandFile, MalformedFilesAreConsumed)
{
    EXPECT_FALSE(read(0).has_value()); // no file: nothing, no line

    // Valid JSON that is not an object is dropped without a line, but the file still goes.
    dir.write("pet_command.json", "[1, 2, 3]");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read(0).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(path));

    dir.write("pet_command.json", "{\"action\": ");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read(0).has_value());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // `rfind` from position 0 can match only at the very start, so this is a prefix test that
    // leaves the reason after it open.
    EXPECT_EQ(out.rfind("[COMMAND] read failed: ", 0), 0u) << out;
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(CommandFile, NothingButAPlainFileOfSensibleSizeIsRead)
{
    // A pipe would block the reader forever.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read(0).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("[COMMAND] read failed: ", 0), 0u);
    EXPECT_FALSE(fs::exists(path));

    // The blanks and the braces would parse as JSON, so only the length can be the ground for
    // refusal.
    dir.write("pet_command.json", std::string(std::size_t{2} * 1024 * 1024, ' ') + "{}");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read(0).has_value());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("larger than"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(CommandFile, FreshCommandKeepsItsFields)
{
    // Opens with a UTF-8 byte order mark, which must not spoil the parse. The record keeps the
    // blanks of " chat " while `name()` looks past them.
    dir.write("pet_command.json", "\xEF\xBB\xBF{\"action\": \" chat \", \"text\": \"你好\", \"created_at\": 100.0}");
    const auto command = read(150.0);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->record().at("action"), " chat ");
    EXPECT_EQ(command->name(), CommandName::Chat);
    EXPECT_EQ(command->message(), "你好");
}

TEST(CommandWriter, RecordOrderOverridesAndTheSingleSlot)
{
    testing::TempDir home;
    testing::TempDir program;
    Platform platform;
    platform.os = OsKind::MacOS; // a state folder that does not exist yet
    platform.home = home.str();
    platform.program_folder = program.str();
    const StatePaths paths(platform);
    // Takes away whatever building the paths may have made, so the write below starts from a
    // missing folder.
    fs::remove_all(paths._state_root());

    json_io::Json fields = json_io::Json::object();
    fields["mode"] = "lively";
    fields["text"] = "overridden";
    _write_pet_command(paths, "set_runtime_mode", 1700000000.5, "ignored", fields);
    // `text` from the fields replaces "ignored" but keeps its place before `created_at`; `mode`, a
    // new key, goes to the end.
    EXPECT_EQ(testing::TempDir::read_path(paths._command_file()),
        R"({"action": "set_runtime_mode", "text": "overridden", "created_at": 1700000000.5, "mode": "lively"})");
    EXPECT_FALSE(fs::exists(paths._state_path({"pet_command.tmp"})));

    _write_pet_command(paths, pet_commands::chat("你好"), 1700000001.0);
    const auto command = _read_pet_command(paths._command_file(), 1700000002.0);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->name(), CommandName::Chat); // only the last written command is there
    EXPECT_EQ(command->message(), "你好");
}

} // namespace
} // namespace velquin
