// Commands from the panel reaching a running pet through the command file, one per tick.

#include "chat/chat_motions.hpp"
#include "chat/conversation_memory.hpp"
#include "common/json_io.hpp"
#include "controller_test_support.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace velquin
{
namespace
{

using testing::HarnessOptions;
using testing::PetHarness;

// The harness pointer stays null until build() runs, so a test calls build() before any other
// helper. Commands then travel as they would from the panel: send() writes pet_command.json in the
// harness's program folder, and a later tick of the simulated clock lets the pet pick it up.
class Commands : public ::testing::Test
{
protected:
    // Takes the pet's configuration as KEY=value lines. With capture_workers on, chat jobs are
    // collected in harness->jobs, so a test decides when a worker "runs" by calling the job
    // itself.
    void build(const std::string& config = "")
    {
        HarnessOptions options;
        options.config = config;
        options.capture_workers = true;
        harness = std::make_unique<PetHarness>(options);
        harness->without_blinks();
    }
    void send(const std::string& json_body) { harness->program.write("pet_command.json", json_body); }
    // Builds the JSON by pasting, without escaping, so extra must start with a comma and hold
    // valid JSON members. An extra "text" repeats a key that is already there; the tests rely on
    // the later one winning. created_at is the simulated time of this call, printed by
    // std::to_string with six decimals.
    std::string command(const std::string& action, const std::string& extra = "")
    {
        return R"({"action": ")" + action + R"(", "text": "", "created_at": )" + std::to_string(harness->clock.now())
            + extra + "}";
    }
    PetController& pet() { return *harness->pet; }
    // The pet removes the file when it takes a command, so a missing file means consumed, whether
    // or not the command had any effect.
    bool command_pending() const { return std::filesystem::exists(harness->program.child("pet_command.json")); }

    std::unique_ptr<PetHarness> harness;
};

// "Chat" is consumed yet starts no worker job, while " chat " loses its spaces and starts exactly
// one. The message text is trimmed as well before it becomes the user part of the request.
TEST_F(Commands, ActionNameIsTrimmedButCaseSensitive)
{
    build();
    send(command("Chat", R"(, "text": "你好")"));
    harness->tick_after(0.02);
    EXPECT_FALSE(command_pending());
    EXPECT_TRUE(harness->jobs.empty());
    send(R"({"action": " chat ", "text": "  你好  ", "created_at": )" + std::to_string(harness->clock.now()) + "}");
    harness->tick_after(0.02);
    ASSERT_EQ(harness->jobs.size(), 1u);
    EXPECT_EQ(pet().chat().reply().request()->user, "你好");
}

TEST_F(Commands, RuntimeModes)
{
    build();
    struct Row {
        // Pasted into the command after its empty "text", as command() expects.
        std::string extra;
        std::string mode;
        // Expected time left in lively mode; 0 marks a row whose expiry is not checked.
        double lively_seconds;
    };
    // The mode value is trimmed, lower-cased and mapped from synonyms, such as "active" to lively.
    // Lively lasts 120 seconds unless "duration" or "seconds" gives a number; the text "soon"
    // leaves it at 120. Without a "mode" member, "text" names the mode.
    const std::vector<Row> rows = {
        {R"(, "mode": "LIVELY")", "lively", 120.0},
        {R"(, "mode": "active", "duration": 5)", "lively", 5.0},
        {R"(, "mode": "lively", "duration": "soon")", "lively", 120.0},
        {R"(, "mode": "lively", "seconds": 30)", "lively", 30.0},
        {R"(, "mode": " Quiet ")", "quiet", 0.0},
        {R"(, "mode": "companion")", "normal", 0.0},
        {R"(, "mode": "stand")", "normal", 0.0},
        {R"(, "text": "quiet")", "quiet", 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extra);
        // Each row starts from normal, so a lively or quiet result cannot be left over from the
        // row before.
        pet().normal_mode();
        send(command("set_runtime_mode", row.extra));
        harness->tick_after(0.02);
        EXPECT_EQ(pet().schedule().activity().mode, row.mode);
        if (row.lively_seconds > 0) {
            // lively_until is a point in time, so the clock is subtracted to get the remainder.
            // For the 5-second row that is 5.0 if counted from the tick, or about 4.98 if counted
            // from the command's creation; the tolerance accepts both.
            EXPECT_NEAR(pet().schedule().activity().lively_until - harness->clock.now(), row.lively_seconds, 0.05);
        }
    }
    // Starting from quiet shows that an unknown mode leaves the current one alone; a fallback to
    // normal would be noticed here.
    pet().quiet_mode();
    send(command("set_runtime_mode", R"(, "mode": "party")"));
    harness->tick_after(0.02);
    EXPECT_EQ(pet().schedule().activity().mode, "quiet");
}

TEST_F(Commands, ReplyAndWaitMotions)
{
    build();
    // No reaction is given, so the neutral motion is expected.
    send(command("play_reply_motion"));
    harness->tick_after(0.02);
    EXPECT_EQ(pet().schedule().sequence_label(), _reply_motion_label("neutral"));
    const auto expected = _reply_motion_steps_for_reaction("neutral", 3); // "我在。" has three characters
    EXPECT_EQ(pet().schedule().action(), expected.front().action);
    // The first step is already running as the current action, so the queue holds just the rest:
    // steps A, B, C give action A and queue B, C.
    EXPECT_EQ(pet().schedule().queue(), std::vector<Step>(expected.begin() + 1, expected.end()));

    // Unlike the action name, the reaction is matched without regard to case, after trimming.
    send(command("play_wait_motion", R"(, "reaction": " QUESTION ")"));
    // Taken before the tick, so the lower bound of eight calm seconds holds even though the clock
    // moves on before the command is handled.
    const double before = harness->clock.now();
    harness->tick_after(0.02);
    EXPECT_EQ(pet().schedule().sequence_label(), _wait_motion_label("question"));
    EXPECT_EQ(pet().schedule().sequence_caption(), "");
    EXPECT_GE(pet().schedule().calm_until(), before + 8.0);
    EXPECT_EQ(pet().schedule().action(), _wait_motion_steps_for_reaction("question").front().action);
}

// Both commands go to the same path, so the second write replaces the first before any tick has
// looked. "nod" is lost and one tick is enough to leave nothing pending.
TEST_F(Commands, OneCommandPerTickAndOnlyTheLastWritten)
{
    build();
    send(command("play_action", R"(, "pet_action": "nod")"));
    send(command("play_action", R"(, "pet_action": "shake")"));
    harness->tick_after(0.02);
    EXPECT_EQ(pet().schedule().action(), "shake");
    EXPECT_FALSE(command_pending());
}

TEST_F(Commands, WithTheFolderWatchedACommandIsReadWhenReportedOrWithTheNextStatusWrite)
{
    build();
    // From here on the pet stops looking for the file on every tick and waits for a report or for
    // its next status write.
    pet().command_folder_watched();
    harness->tick_after(0.016); // the first tick writes the status and looks once
    send(command("play_action", R"(, "pet_action": "nod")"));
    // The status was written on the tick just before, and 0.3 seconds is well inside the interval
    // of about a second, so no look at the file falls into this run.
    harness->run_for(0.3, 0.016);
    EXPECT_TRUE(command_pending()) << "a watched folder is not looked at on every tick";
    // The report itself runs nothing; the command is read on the tick that follows.
    pet().command_file_changed();
    harness->tick_after(0.016);
    EXPECT_EQ(pet().schedule().action(), "nod");
    EXPECT_FALSE(command_pending());

    // A change the watch did not report is still found with the status write, about a second later.
    send(command("play_action", R"(, "pet_action": "shake")"));
    // Slightly longer than the status interval, so a status write, and with it a look at the file,
    // falls within this run.
    harness->run_for(1.05, 0.016);
    EXPECT_EQ(pet().schedule().action(), "shake");
    EXPECT_FALSE(command_pending());
}

TEST_F(Commands, WaitWhileAReplyIsPending)
{
    build();
    // Puts one job into harness->jobs and leaves the reply pending until that job has run.
    ASSERT_TRUE(pet().submit_conversation_text("在吗", {{"mode", "send"}}));
    send(command("play_action", R"(, "pet_action": "nod")"));
    harness->tick_after(0.02);
    EXPECT_TRUE(command_pending()); // the worker runs: the file is not even read
    // Plays the worker's part on the test's own thread. The command still has to wait for the next
    // tick, which first collects the reply.
    harness->jobs[0]();
    harness->tick_after(0.02); // hand-off, then the command
    EXPECT_FALSE(command_pending());
    EXPECT_EQ(pet().schedule().action(), "nod");
}

TEST_F(Commands, PositionMemoryAndQuit)
{
    build("MEMORY_ENABLED=true");
    // Changed before the command, so the expected corner has to come from the current screen size
    // and not from the one seen at start.
    harness->shell->screen = std::pair{1000, 700}; // the home corner moved
    send(command("reset_position"));
    harness->tick_after(0.02);
    EXPECT_EQ(harness->shell->bubble_text, "我回来啦。");
    // Screen size minus window size minus margin: 1000 - 96 - 60 = 844 across and 700 - 166 - 120
    // = 414 down.
    EXPECT_EQ(harness->window(), (std::pair{1000 - 96 - 60, 700 - 166 - 120}));
    EXPECT_TRUE(std::filesystem::exists(harness->position_file()));

    pet().memory()->learn_from_user("我叫小林");
    // Saved to disk first, so that the check after the clear is about a file that was really
    // there.
    pet().memory()->save();
    send(command("clear_memory"));
    harness->tick_after(0.02);
    EXPECT_EQ(harness->shell->bubble_text, "记忆清空啦。");
    EXPECT_FALSE(std::filesystem::exists(pet().memory()->path()));

    // The memory file was deleted just above, so this also shows that reloading without a file
    // still ends in the normal answer.
    send(command("reload_memory"));
    harness->tick_after(0.02);
    EXPECT_EQ(harness->shell->bubble_text, "记忆已更新。");

    // Comes last because the pet is quitting afterwards and the earlier steps need it running.
    send(command("quit"));
    harness->tick_after(0.02);
    EXPECT_EQ(harness->shell->quit_calls, 1);
    EXPECT_TRUE(pet().quitting());
}

TEST_F(Commands, FailedMemoryClearIsReported)
{
    // A folder at the memory path: neither deleted nor overwritten.
    build("MEMORY_ENABLED=true\nMEMORY_PATH=blocked");
    // The child folder matters: std::filesystem::remove can delete an empty folder but not one
    // with contents.
    std::filesystem::create_directories(std::filesystem::path(pet().memory()->path()) / "inside");
    ::testing::internal::CaptureStdout();
    send(command("clear_memory"));
    harness->tick_after(0.02);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the prefix is the error text, which the test leaves open.
    EXPECT_EQ(harness->shell->bubble_text.rfind("记忆没清空：", 0), 0u) << harness->shell->bubble_text;
    EXPECT_NE(printed.find("[Memory] clear failed: "), std::string::npos) << printed;
}

TEST_F(Commands, MemoryOffCommands)
{
    build("MEMORY_ENABLED=false");
    send(command("clear_memory"));
    harness->tick_after(0.02);
    EXPECT_EQ(harness->shell->bubble_text, "现在没有开启记忆。");
    // With memory off, clearing gets an answer but reloading stays silent, so the number of
    // bubbles is compared instead of the last text.
    const auto bubbles = harness->shell->bubbles.size();
    send(command("reload_memory"));
    harness->tick_after(0.02);
    EXPECT_EQ(harness->shell->bubbles.size(), bubbles);
}

TEST_F(Commands, AFolderInPlaceOfTheCommandIsReportedOnce)
{
    build();
    // Writing a file below the command path turns pet_command.json itself into a folder.
    harness->program.write("pet_command.json/inside.txt", "x");
    ::testing::internal::CaptureStdout();
    // About thirty ticks, enough for a message repeated per tick to show up more than once.
    harness->run_for(0.5, 0.016);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[COMMAND] read failed: "), 0u) << out;
    // The first report starts at index 0, so a search from index 1 finds only a second one.
    EXPECT_EQ(out.find("[COMMAND]", 1), std::string::npos) << "reported on every tick";
    // Once it is gone, commands flow again.
    std::filesystem::remove_all(harness->program.child("pet_command.json"));
    send(command("play_action", R"(, "pet_action": "nod")"));
    harness->tick_after(0.02);
    EXPECT_EQ(pet().schedule().action(), "nod");
}

/// Makes a file undeletable while it lives: its folder read-only for an ordinary user; for root, whom that does not
/// stop, the file's immutable flag.
class Undeletable
{
public:
    // The file must already exist, because the flag is set through an open descriptor. Check
    // active() afterwards: a refused flag is not thrown but leaves the object inactive.
    explicit Undeletable(std::filesystem::path file)
        : file_(std::move(file))
    {
        // Deleting a file needs write permission on its folder, not on the file itself, which is
        // why the folder is locked. Root passes such permission checks and needs the flag instead.
        if (::geteuid() != 0) {
            std::filesystem::permissions(
                file_.parent_path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
            folder_locked_ = true;
        } else {
            immutable_ = set_immutable(true);
        }
    }
    // Undoes the lock even when an assertion leaves the test early, so that the temporary folder
    // can be removed.
    ~Undeletable() { release(); }
    bool active() const { return folder_locked_ || immutable_; }
    // Reverts only what the constructor achieved and clears the marks, so the destructor's call
    // after an explicit release does nothing.
    void release()
    {
        if (folder_locked_) {
            std::filesystem::permissions(
                file_.parent_path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
            folder_locked_ = false;
        }
        if (immutable_) {
            set_immutable(false);
            immutable_ = false;
        }
    }

private:
    // Changes one bit and keeps the file's other flags by reading them first. Returns false if the
    // file cannot be opened or either ioctl is refused.
    bool set_immutable(bool on) const
    {
        // Read-only access is enough for the ioctls, and an immutable file could not be opened for
        // writing when the flag has to be cleared again.
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Skipped when the flags could not be read; otherwise the zero in flags would wipe the
        // file's other attributes.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::filesystem::path file_;
    bool folder_locked_ = false;
    bool immutable_ = false;
};

TEST_F(Commands, AnUndeletableCommandFileIsReportedOnceAndPollingGoesOn)
{
    build();
    send(command("play_action", R"(, "pet_action": "nod")"));
    // Created after send(), since the locked folder or file would refuse the write.
    Undeletable lock(harness->program.child("pet_command.json"));
    ASSERT_TRUE(lock.active()) << "this file system cannot make a file undeletable here";
    ::testing::internal::CaptureStdout();
    harness->run_for(0.5, 0.016);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[COMMAND] read failed: "), 0u) << out;
    EXPECT_EQ(out.find("[COMMAND]", 1), std::string::npos) << "reported on every tick";
    // Removal has to succeed before the action runs; otherwise the same command would run again on
    // each look.
    EXPECT_NE(pet().schedule().action(), "nod") << "a command that cannot be consumed is not run";

    // The folder becomes writable again and the panel writes a new command: it is read and run.
    lock.release();
    send(command("play_action", R"(, "pet_action": "nod")"));
    harness->tick_after(0.02);
    EXPECT_EQ(pet().schedule().action(), "nod");
    EXPECT_FALSE(command_pending());
}

TEST_F(Commands, StatusWrittenAboutOnceASecond)
{
    build();
    const std::string path = harness->program.child("pet_status.json");
    EXPECT_FALSE(std::filesystem::exists(path));
    harness->tick_after(0.016);
    ASSERT_TRUE(std::filesystem::exists(path)); // the first tick writes
    const auto first = json_io::read_file(path)["updated_at"].get<double>();
    // Together the two runs make about 1.1 seconds: after 0.9 the old time stamp must still stand,
    // and the further 0.2 must bring a new one.
    harness->run_for(0.9, 0.016);
    EXPECT_EQ(json_io::read_file(path)["updated_at"].get<double>(), first);
    harness->run_for(0.2, 0.016);
    const auto status = json_io::read_file(path);
    EXPECT_GT(status["updated_at"].get<double>(), first);
    EXPECT_EQ(status["window_engine"], "qt");
    EXPECT_EQ(status["renderer"], "tavi");
    EXPECT_EQ(status["size"], 160);
}

TEST_F(Commands, SavedSettingsApplyWhileRunningAndTheStatusAnswers)
{
    build("PET_ACTIVITY_MODE=normal\nPET_SIZE=160\nMEMORY_ENABLED=true\nREPLY_STYLE=short");
    ASSERT_TRUE(pet().memory());
    // The panel saves, then asks the running pet to take the saved keys over.
    harness->program.write("pet_config.ini",
        "[DEFAULT]\nPET_ACTIVITY_MODE=quiet\nPET_MOTION_DETAIL=expressive\nPET_AUTO_BIG_ACTIONS=true\n"
        "PET_SIZE=240\nMEMORY_ENABLED=false\nREPLY_STYLE=gentle\n");
    send(command("apply_settings",
        R"(, "keys": "PET_ACTIVITY_MODE,PET_MOTION_DETAIL,PET_AUTO_BIG_ACTIONS,PET_SIZE,MEMORY_ENABLED,REPLY_STYLE")"));
    // The clock has not moved since command() stamped created_at, so both hold the same time apart
    // from rounding in the text.
    const double sent = harness->clock.now();
    harness->run_for(1.2, 0.016); // the command, then the next status write
    const auto& activity = pet().schedule().activity();
    EXPECT_EQ(activity.mode, "quiet");
    EXPECT_EQ(activity.motion_detail, "expressive");
    EXPECT_TRUE(activity.big_actions);
    EXPECT_FALSE(pet().memory()) << "memory turned off";
    const auto status = json_io::read_file(harness->program.child("pet_status.json"));
    EXPECT_EQ(status["mode"], "quiet");
    EXPECT_EQ(status["motion_detail"], "expressive");
    EXPECT_EQ(status["settings_answer"], "已全部生效。");
    EXPECT_NEAR(status["settings_applied_at"].get<double>(), sent, 1e-3) << "the command's own time, echoed";
    EXPECT_EQ(status["size"], 240);

    // A configuration the pet would refuse changes nothing and says so.
    const std::size_t looks = harness->shell->looks.size();
    // The first line is a valid change to lively; the line without "=" makes the whole file fail,
    // so that change must not be applied either.
    harness->program.write("pet_config.ini", "[DEFAULT]\nPET_ACTIVITY_MODE=lively\nthis line is no setting\n");
    send(command("apply_settings", R"(, "keys": "PET_ACTIVITY_MODE")"));
    harness->run_for(1.2, 0.016);
    EXPECT_EQ(pet().schedule().activity().mode, "quiet");
    const auto refused = json_io::read_file(harness->program.child("pet_status.json"));
    EXPECT_EQ(refused["settings_answer"].get<std::string>().rfind("配置文件有误，没有应用：", 0), 0u)
        << refused["settings_answer"];
    EXPECT_EQ(harness->shell->looks.size(), looks) << "the windows keep their look";
}

TEST_F(Commands, SavedLookAndSizeChangeTheRunningWindows)
{
    build("PET_SIZE=160\nPET_OPACITY=98\nPET_TOPMOST=true");
    const int height_before = harness->shell->frames.back().image.height();
    harness->shell->window_dimensions = std::pair{96, 166};
    harness->tick_after(0.016);
    const std::pair<int, int> standing = harness->window();

    harness->program.write("pet_config.ini", "[DEFAULT]\nPET_SIZE=240\nPET_OPACITY=60\nPET_TOPMOST=false\n");
    send(command("apply_settings", R"(, "keys": "PET_SIZE,PET_OPACITY,PET_TOPMOST")"));
    harness->tick_after(0.02);
    ASSERT_FALSE(harness->shell->looks.empty());
    // The percentage 60 arrives at the shell as the fraction 0.60, paired with the topmost flag.
    EXPECT_EQ(harness->shell->looks.back(), (std::pair{0.60, false}));
    EXPECT_EQ(pet().window_look().opacity, 0.60) << "a window made later takes the new look";
    EXPECT_FALSE(pet().window_look().topmost);

    // The renderer of the new size is prepared on a worker thread; the frames keep coming meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (
        harness->shell->frames.back().image.height() == height_before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        harness->tick_after(0.016);
    }
    const int height_after = harness->shell->frames.back().image.height();
    // The multiplication comes first on purpose of integer arithmetic: a height of 200 gives 200 *
    // 240 / 160 = 300, while 240 / 160 alone would be cut to 1.
    EXPECT_NEAR(height_after, height_before * 240 / 160, 3) << "drawn at the new size";
    // The shell shows the larger frame: the window grows around the character's feet.
    harness->shell->window_dimensions = std::pair{144, 249};
    harness->tick_after(0.016);
    // The bottom centre stays put. The window grows by 144 - 96 = 48 in width, half of it to the
    // left (24), and by 249 - 166 = 83 in height, all of it upwards.
    EXPECT_EQ(harness->window(), (std::pair{standing.first - 24, standing.second - 83}));
}

} // namespace
} // namespace velquin
