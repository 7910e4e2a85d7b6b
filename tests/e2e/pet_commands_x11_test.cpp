// The real launch_pet on a virtual X display, driven the way the control panel drives it: commands written with
// the panel's own function, each effect read back from the status snapshots the pet rewrites about once a
// second, and a reader hammering the status file never sees a half-written record. Every wait polls with a
// deadline.

#include "channel/command_file.hpp"
#include "channel/state_paths.hpp"
#include "common/json_io.hpp"
#include "pet/motions.hpp"
#include "pet_folder_paths.hpp"
#include "x11_session.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;
using json_io::Json;

const std::vector<std::string> kStatusKeys = {"running",
    "pid",
    "updated_at",
    "renderer",
    "window_engine",
    "action",
    "mode",
    "motion_detail",
    "auto_big_actions",
    "idle_breathe",
    "queue_count",
    "sequence_label",
    "sequence_caption",
    "chat_visible",
    "ai_busy",
    "x",
    "y",
    "size"};

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> keys_of(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

/// One read of the status file: absent while there is none yet; a record that does not parse as a complete
/// status object fails the test (the pet replaces the file in one step, so that must never happen).
std::optional<Json> read_status(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        Json status = json_io::parse(bytes);
        if (status.is_object() && keys_of(status) == kStatusKeys) {
            return status;
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unreadable status: " << error.what() << "\n" << bytes;
        return std::nullopt;
    }
    ADD_FAILURE() << "incomplete status: " << bytes;
    return std::nullopt;
}

/// The first snapshot written after `since` that satisfies `wanted`.
std::optional<Json> wait_for_status(
    const std::string& path, double since, const std::function<bool(const Json&)>& wanted, double seconds = 30)
{
    return wait_for<Json>(
        seconds,
        [&]() -> std::optional<Json> {
            auto status = read_status(path);
            return status && (*status)["updated_at"].get<double>() > since && wanted(*status) ? status : std::nullopt;
        },
        50);
}

TEST(PetCommandsOnX11, FollowsPanelCommandsAndReportsInTheStatusFile)
{
    if (!on_private_display()) {
        run_on_private_display("PetCommandsOnX11.FollowsPanelCommandsAndReportsInTheStatusFile");
        return;
    }

    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\n");
    const StatePaths paths = pet_folder_state_paths(folder);
    const std::string status_path = paths._status_file();
    const auto send = [&](const std::string& action, const std::string& text, const Json& fields) {
        const double at = wall_now();
        _write_pet_command(paths, action, at, text, fields);
        return at;
    };

    const double started = wall_now();
    // Started as the control panel starts it.
    const auto pet = folder.start_pet({"--renderer", "tavi", "--x", "400", "--y", "300", "--no-chat"});
    const auto first = wait_for_status(
        status_path, started, [](const Json&) { return true; }, 90);
    ASSERT_TRUE(first) << "no status file\n" << folder.output();
    EXPECT_EQ((*first)["running"], true);
    EXPECT_EQ((*first)["pid"], pet->pid());
    EXPECT_EQ((*first)["renderer"], "tavi");
    EXPECT_EQ((*first)["window_engine"], "fallback");
    EXPECT_EQ((*first)["mode"], "normal");
    EXPECT_EQ((*first)["sequence_label"], "");
    EXPECT_EQ((*first)["chat_visible"], false);
    EXPECT_EQ((*first)["ai_busy"], false);
    EXPECT_EQ((*first)["x"], 400);
    EXPECT_EQ((*first)["y"], 300);
    // The PID file is written just before the event loop starts, which may be after the first snapshot.
    const auto pid_text = wait_for<std::string>(30, [&]() -> std::optional<std::string> {
        return fs::exists(paths._pid_file()) ? std::optional(testing::TempDir::read_path(paths._pid_file()))
                                             : std::nullopt;
    });
    ASSERT_TRUE(pid_text) << "no PID file";
    EXPECT_EQ(*pid_text, std::to_string(pet->pid()));

    // A reader polling as fast as it can, across at least two rewrites, sees only whole records.
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::set<double> versions;
        long reads = 0;
        while ((std::chrono::steady_clock::now() < until || versions.size() < 3)
            && std::chrono::steady_clock::now() < give_up) {
            const auto status = read_status(status_path);
            ASSERT_TRUE(status) << "after " << reads << " reads";
            versions.insert((*status)["updated_at"].get<double>());
            ++reads;
        }
        EXPECT_GE(versions.size(), 3u) << "the pet rewrites the status about once a second";
        EXPECT_GT(reads, 100);
    }

    // A sequence: its label shows while it plays.
    const SequenceSpec* greet = find_sequence(_command_sequence_specs(), "greet");
    ASSERT_NE(greet, nullptr);
    double sent = send("play_sequence", "", {{"sequence", "greet"}});
    const auto playing =
        wait_for_status(status_path, sent, [&](const Json& s) { return s["sequence_label"] == greet->label; });
    ASSERT_TRUE(playing) << "the sequence did not start\n" << folder.output();
    EXPECT_FALSE(fs::exists(paths._command_file())) << "the pet consumes the command";

    // Something to say, once the sequence's own bubble is gone: the bubble shows and the message is answered
    // (no API key: the quick reply) and remembered like a typed one.
    ASSERT_TRUE(wait_for_status(status_path, sent, [](const Json& s) { return s["chat_visible"] == false; }))
        << "the sequence's bubble never went away";
    sent = send("chat", "hello from the panel", Json::object());
    const auto talking = wait_for_status(status_path, sent, [](const Json& s) { return s["chat_visible"] == true; });
    ASSERT_TRUE(talking) << "no bubble after the chat command\n" << folder.output();
    const auto turn = wait_for<std::pair<std::string, std::string>>(30, [&] { return folder.latest_memory_turn(); });
    ASSERT_TRUE(turn) << "the message was not answered";
    EXPECT_EQ(turn->first, "hello from the panel");
    EXPECT_FALSE(turn->second.empty());

    // A mode change.
    sent = send("set_runtime_mode", "", {{"mode", "lively"}});
    ASSERT_TRUE(wait_for_status(status_path, sent, [](const Json& s) { return s["mode"] == "lively"; }))
        << "the mode did not change\n"
        << folder.output();

    // Quit: the program ends cleanly and takes its PID file with it; the last snapshot stays.
    send("quit", "", Json::object());
    const auto code = pet->wait_exit(60);
    ASSERT_TRUE(code) << "the pet did not end after the quit command";
    EXPECT_EQ(*code, 0) << folder.output();
    EXPECT_NE(folder.output().find("[退出信息]"), std::string::npos) << folder.output();
    EXPECT_FALSE(fs::exists(paths._pid_file())) << "the PID file is removed at exit";
    EXPECT_FALSE(fs::exists(paths._command_file()));
    const auto last = read_status(status_path);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["mode"], "lively");
}

} // namespace
} // namespace velquin
