/*
 * Checks the size-rotated log file and the console output that feeds it. The tests create a
 * LogFile, or call start_console_log, on a logs folder inside a TempDir, write lines, and read the
 * files back, mostly through lines_of, which also insists that each line is complete. Two tests
 * plant links and other odd files first and verify that nothing outside the folder changes. The
 * console test relies on a line sink that stays set between calls, so it removes the sink before
 * reading the log.
 */
#include "common/console.hpp"
#include "common/log_file.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using testing::TempDir;

// Splits at newlines and drops them: "a\nb\n" gives "a" and "b", and empty text gives no lines. An
// unterminated tail is reported as a failure and left out, while the lines before it are still
// returned.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated line: " << text.substr(begin);
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

TEST(LogFile, RotatesBySizeKeepingTheNewestGenerationsWithWholeLines)
{
    const TempDir dir;
    const std::string folder = dir.child("logs");
    {
        // 10-byte lines ("line NN" + padding + newline) against a 35-byte limit: three lines per file.
        LogFile log(folder, "velquin.log", LogRotation{35, 3});
        // A fourth line would bring a file from 30 to 40 bytes, over the limit of 35, so the
        // rotation comes before that line and no line is split. The block closes this log before
        // it is opened again below.
        for (int i = 1; i <= 14; ++i) {
            log.write_line("line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "..");
        }
    }
    // 14 lines: files of lines 1-3, 4-6, 7-9, 10-12, 13-14; the oldest file went when the fourth rotation came.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"velquin.log", {"line 13..", "line 14.."}},
        {"velquin.log.1", {"line 10..", "line 11..", "line 12.."}},
        {"velquin.log.2", {"line 07..", "line 08..", "line 09.."}},
        {"velquin.log.3", {"line 04..", "line 05..", "line 06.."}},
    };
    for (const auto& [name, lines] : expected) {
        EXPECT_EQ(lines_of(TempDir::read_path(folder + "/" + name)), lines) << name;
    }
    // Three generations are kept beside the live file, so a fourth number must never appear.
    EXPECT_FALSE(fs::exists(folder + "/velquin.log.4"));

    // Reopened later, the program appends to what is there and goes on rotating from it.
    LogFile again(folder, "velquin.log", LogRotation{35, 3});
    again.write_line("line 15..");
    again.write_line("line 16..");
    EXPECT_EQ(lines_of(TempDir::read_path(folder + "/velquin.log")), std::vector<std::string>{"line 16.."});
    EXPECT_EQ(lines_of(TempDir::read_path(folder + "/velquin.log.1")),
        (std::vector<std::string>{"line 13..", "line 14..", "line 15.."}));
    EXPECT_EQ(lines_of(TempDir::read_path(folder + "/velquin.log.3")),
        (std::vector<std::string>{"line 07..", "line 08..", "line 09.."}));
}

TEST(LogFile, RefusesAnythingButTheUsersOwnSingleFileAndTouchesNothingElse)
{
    struct Case {
        const char* name;
        // Plants something at `folder` (the logs folder) or at its log name; `outside` is a file the log must not
        // reach.
        std::function<void(const std::string& folder, const std::string& outside)> plant;
    };
    const std::vector<Case> cases{
        {"link_at_the_name",
            [](const std::string& folder, const std::string& outside) {
                fs::create_directories(folder);
                fs::create_symlink(outside, folder + "/velquin.log");
            }},
        {"dangling_link_at_the_name",
            [](const std::string& folder, const std::string& outside) {
                fs::create_directories(folder);
                // Opening with creation through this link would make a new file outside the
                // folder; the check for outside + ".new" looks for it.
                fs::create_symlink(outside + ".new", folder + "/velquin.log");
            }},
        {"link_at_the_folder",
            [](const std::string& folder, const std::string& outside) {
                // Points the whole folder at the one holding the outside file, so a log opened
                // here would be created beside it.
                fs::create_symlink(fs::path(outside).parent_path(), folder);
            }},
        {"hard_link_at_the_name",
            [](const std::string& folder, const std::string& outside) {
                fs::create_directories(folder);
                // A hard link looks like an ordinary file and is no symlink; its link count of 2
                // is what gives it away.
                fs::create_hard_link(outside, folder + "/velquin.log");
            }},
        {"fifo_without_reader",
            [](const std::string& folder, const std::string&) {
                fs::create_directories(folder);
                // Opening a pipe for writing normally waits for a reader, so a careless open would
                // hang the test. The assertion leaves only this lambda.
                ASSERT_EQ(::mkfifo((folder + "/velquin.log").c_str(), 0600), 0);
            }},
        {"folder_at_the_name",
            [](const std::string& folder, const std::string&) { fs::create_directories(folder + "/velquin.log"); }},
        {"file_at_the_folder",
            [](const std::string& folder, const std::string&) { std::ofstream(folder) << "not a folder"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string outside = dir.write("elsewhere/secret.txt", "keep me");
        const std::string folder = dir.child("logs");
        c.plant(folder, outside);
        try {
            // The refusal may come from the constructor or from the write; the failure below is
            // reached only if both went through.
            LogFile log(folder, "velquin.log");
            log.write_line("should not land anywhere");
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            // The folder is also the start of the log file's path, so this holds whichever of the
            // two the message names.
            EXPECT_NE(std::string(error.what()).find(folder), std::string::npos) << error.what();
        }
        EXPECT_EQ(TempDir::read_path(outside), "keep me");
        EXPECT_FALSE(fs::exists(outside + ".new"));
    }
}

TEST(LogFile, RotationMovesLinksAtRotatedNamesWithoutWritingThroughThem)
{
    const TempDir dir;
    const std::string outside = dir.write("elsewhere/secret.txt", "keep me");
    const std::string folder = dir.mkdir("logs");
    fs::create_symlink(outside, folder + "/velquin.log.1");
    fs::create_symlink(outside, folder + "/velquin.log.2");
    {
        LogFile log(folder, "velquin.log", LogRotation{20, 3});
        // A line takes 17 bytes and two would take 34, over the limit of 20, so each file holds
        // one line. Six lines mean five rotations; the third already pushes the last link off the
        // end, and the rest fill all four names with real files.
        for (int i = 0; i < 6; ++i) {
            log.write_line("0123456789abcdef");
        }
    }
    EXPECT_EQ(TempDir::read_path(outside), "keep me");
    // The planted links were pushed along and dropped off the end, never replaced by writes.
    for (const char* name : {"velquin.log", "velquin.log.1", "velquin.log.2", "velquin.log.3"}) {
        EXPECT_FALSE(fs::is_symlink(folder + "/" + name)) << name;
        EXPECT_EQ(TempDir::read_path(folder + "/" + name), "0123456789abcdef\n") << name;
    }
}

TEST(LogFile, ConsoleLinesReachTheLogWithTheTimeAndAnUnopenableLogLeavesTheConsoleAsItWas)
{
    const TempDir dir;
    const std::string folder = dir.child("logs");
    // An empty result means the log was opened; otherwise the result holds a value, as the second
    // call below expects.
    ASSERT_EQ(start_console_log(folder, "control_panel.log"), std::nullopt);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    console::info("[启动信息] 控制面板已打开");
    // The byte 0xFF is not valid UTF-8 and must come out as the replacement character EF BF BD,
    // both on the console and in the log.
    console::error("bad \xFF byte");
    console::debug("hidden while debug is off");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    // An ordinary file where the folder should be makes the second open fail, which must leave the
    // first sink in place.
    const std::string other = dir.write("file_not_folder", "x");
    EXPECT_NE(start_console_log(other, "control_panel.log"), std::nullopt);
    console::info("after a failed open the first log still gets this");
    console::set_line_sink({});
    console::info("not logged once the sink is removed");

    EXPECT_EQ(out, "[启动信息] 控制面板已打开\n");
    EXPECT_EQ(err, "bad \xEF\xBF\xBD byte\n");
    const std::vector<std::string> lines = lines_of(TempDir::read_path(folder + "/control_panel.log"));
    // Fatal on purpose: the loop below uses the same index for expected, which has three entries.
    ASSERT_EQ(lines.size(), 3u);
    // The group takes what follows the date and time, so the text can be compared without knowing
    // the clock.
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    const std::vector<std::string> expected{
        "[启动信息] 控制面板已打开", "bad \xEF\xBF\xBD byte", "after a failed open the first log still gets this"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, stamp)) << lines[i];
        EXPECT_EQ(match[1], expected[i]);
    }
    EXPECT_EQ(fs::status(folder + "/control_panel.log").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
} // namespace velquin
