// A typed message from submission to the reply hand-off, with the real AI client talking to a loopback server.

#include "chat/conversation_memory.hpp"
#include "chat/reactions.hpp"
#include "common/json_io.hpp"
#include "controller_test_support.hpp"
#include "pet/bubble_placement.hpp"
#include "support/loopback_http_server.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::HarnessOptions;
using testing::PetHarness;

// Most tests here build a PetHarness, which joins a PetController to a fake shell and a clock
// moved by hand, and then play the user. A chat worker is kept as a job: the test runs it to fetch
// the reply, and a later tick passes that reply to the shell. Timers too fire only when asked, so
// each order of echo, quick reply and answer can be forced. Smaller tests cover bubble size and
// position, the startup report, configuration errors and idle talk limits.
std::string completion(const std::string& content)
{
    return R"({"choices": [{"message": {"role": "assistant", "content": ")" + content + R"("}}]})";
}

/// A pet whose chat workers run only when the test says so.
class ChatFlow : public ::testing::Test
{
protected:
    void build(const std::string& engine, const std::string& config)
    {
        HarnessOptions options;
        options.engine = engine;
        options.config = config;
        // Workers land in `harness->jobs` instead of running, so a request stays pending for as
        // long as a test needs.
        options.capture_workers = true;
        harness = std::make_unique<PetHarness>(options);
        harness->without_blinks();
    }
    void with_service(const std::string& engine = "qt")
    {
        // Points the AI client at the loopback server. Memory is switched on so that finished
        // turns can be read back.
        build(engine, "DEEPSEEK_API_KEY=test-key\nDEEPSEEK_BASE_URL=" + server.url() + "\nMEMORY_ENABLED=true");
    }
    PetController& pet() { return *harness->pet; }
    // Uses the harness's own folder and an empty environment, so another controller built from it
    // finds the same saved state.
    Platform pet_platform() const
    {
        Platform platform;
        platform.home = harness->program.str();
        platform.program_folder = harness->program.str();
        platform.getenv = Platform::env_from({});
        return platform;
    }
    testing::FakeShell& shell() { return *harness->shell; }
    // Flattens each remembered turn to `user|pet`, which lets a whole history be compared in one
    // line.
    std::vector<std::string> stored_turns()
    {
        std::vector<std::string> turns;
        const json_io::Json data = pet().memory()->data();
        for (const auto& turn : data["recent_turns"]) {
            turns.push_back(turn["user"].get<std::string>() + "|" + turn["pet"].get<std::string>());
        }
        return turns;
    }

    // Declared before the harness, so it outlives the pet whose client talks to it.
    testing::LoopbackHttpServer server;
    std::unique_ptr<PetHarness> harness;
};

TEST_F(ChatFlow, AConversationMessageGoesFromTheEchoToTheReplyThroughTheTick)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("最终回答")}});
    ASSERT_TRUE(pet().submit_conversation_text("好呀", {{"mode", "send"}, {"user_message_id", "u1"}}));
    EXPECT_EQ(shell().bubble_text, "「好呀」");
    EXPECT_EQ(pet().schedule().action(), "look");
    // Exactly one timer of 650 ms is waiting; firing it swaps the echo for a quick local reply.
    EXPECT_EQ(shell().fire_timers(650), 1);
    const std::string quick = shell().bubble_text;
    EXPECT_NE(quick, "「好呀」");

    // The job has not run yet, so this tick finds the request still open and starts the waiting
    // sequence.
    harness->tick_after(0.5);
    EXPECT_EQ(pet().schedule().sequence_label(), "确认等待");

    // Fetches the answer but does not show it; the hand-off happens in the tick that follows.
    harness->jobs[0]();
    harness->tick_after(0.02);
    EXPECT_EQ(shell().bubble_text, "最终回答");
    ASSERT_EQ(shell().finished_replies.size(), 1u);
    EXPECT_EQ(shell().finished_replies[0].first, "最终回答");
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"好呀|最终回答"});
    EXPECT_FALSE(pet().stop_reply()) << "nothing is pending any more";
}

TEST_F(ChatFlow, StoppingAReplyLetsTheNextMessageThroughAtOnce)
{
    with_service();
    ASSERT_TRUE(pet().submit_conversation_text("第一条", {{"mode", "send"}}));
    // One request at a time: the second message is refused and the shell is told that the pet is
    // busy.
    EXPECT_FALSE(pet().submit_conversation_text("第二条", {{"mode", "send"}}));
    EXPECT_EQ(shell().busy_notices, 1);
    EXPECT_TRUE(pet().stop_reply());
    EXPECT_EQ(pet().schedule().action(), "rest");
    server.respond("/chat/completions", {{200, completion("新的回答")}});
    ASSERT_TRUE(pet().submit_conversation_text("新的一条", {{"mode", "send"}}));
    // This job belongs to the stopped message. It still runs to its end, but its result must not
    // reach the bubble.
    harness->jobs[0]();
    harness->tick_after(0.02);
    EXPECT_NE(shell().bubble_text, "新的回答") << "the stopped request finishes unseen";
    harness->jobs[1]();
    harness->tick_after(0.02);
    EXPECT_EQ(shell().bubble_text, "新的回答");
}

TEST_F(ChatFlow, FallbackEntryBox)
{
    build("fallback", "MEMORY_ENABLED=false");
    pet().open_chat();
    EXPECT_TRUE(shell().entry_visible);
    EXPECT_EQ(shell().bubble_text, "你现在想说什么？");
    EXPECT_FALSE(shell().has_timer(3600)); // the prompt has no hide timer
    // A blank entry closes the box and the prompt without starting a request.
    pet().entry_submitted("   ");
    EXPECT_FALSE(shell().entry_visible);
    EXPECT_FALSE(pet().bubble().visible());
    pet().open_chat();
    pet().entry_cancelled();
    EXPECT_FALSE(shell().bubble_visible);
    pet().open_chat();
    pet().entry_submitted("  在吗 ");
    EXPECT_EQ(shell().bubble_text, "「在吗」");
    // Only the real message made a job; the blank and the cancelled entry added none.
    EXPECT_EQ(harness->jobs.size(), 1u);
}

TEST_F(ChatFlow, AnswerBefore650msReplacesTheEchoDirectly)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("很快的回答")}});
    ASSERT_TRUE(pet().submit_conversation_text("在吗", {{"mode", "send"}}));
    harness->jobs[0]();
    harness->tick_after(0.3);
    EXPECT_EQ(shell().bubbles, (std::vector<std::string>{"「在吗」", "很快的回答"}));
    // The timer is still there and fires, but by then the answer has taken the echo's place, so it
    // must change nothing.
    EXPECT_EQ(shell().fire_timers(650), 1);
    EXPECT_EQ(shell().bubbles.size(), 2u); // the quick reply never appears
}

TEST_F(ChatFlow, FallbackEntryBoxSurvivesEveryOtherBubble)
{
    // Whatever the pet says while the user types, the entry box stays open; when that text runs out the prompt
    // comes back, and Return still sends the message.
    const std::vector<std::pair<const char*, std::function<void(PetHarness&)>>> speakers{
        {"idle line", [](PetHarness& h) { h.pet->_say_something(); }},
        {"click response", [](PetHarness& h) { h.pet->_show_chat("你点到我啦，我在呢。", 1800); }},
        {"reply to a panel message", [](PetHarness& h) { h.send_command(R"({"action": "chat", "text": "在吗"})"); }},
    };
    for (const auto& [name, speak] : speakers) {
        SCOPED_TRACE(name);
        // A fresh pet for each speaker, so no bubble, timer or job is carried over.
        build("fallback", "MEMORY_ENABLED=false");
        pet().open_chat();
        speak(*harness);
        // Speakers that start no worker leave this list empty, and the loop does nothing.
        for (auto& job : harness->jobs) {
            job();
        }
        harness->tick_after(0.02); // a reply is handed off here
        EXPECT_TRUE(shell().entry_visible);
        EXPECT_NE(shell().bubble_text, "你现在想说什么？");
        // Long enough for each speaker's bubble to run out, after which the prompt must return.
        harness->run_with_timers(13.0);
        EXPECT_TRUE(shell().entry_visible);
        EXPECT_TRUE(shell().bubble_visible);
        EXPECT_TRUE(pet().bubble().visible());
        EXPECT_EQ(shell().bubble_text, "你现在想说什么？");
        // Compared with a count taken here, because the panel message may already have left a job
        // behind.
        const auto jobs = harness->jobs.size();
        pet().entry_submitted("我打的字");
        EXPECT_FALSE(shell().entry_visible);
        EXPECT_EQ(shell().bubble_text, "「我打的字」");
        EXPECT_EQ(harness->jobs.size(), jobs + 1);
    }
}

TEST(BubblePlacement, WholePixelShellsCutTheCornerOthersRoundIt)
{
    // Mid-glide the character stands at a fractional x: 100.6 + 96 / 2 - 120 / 2 = 88.6.
    BubbleFrame frame{100.6, 400.0, 96, 166, 1280, 800, 120, 40, 8, true, std::nullopt};
    // 88.6 is cut to 88. The character's middle is at 100.6 + 48 = 148.6, which leaves 60.6 for
    // the tail, cut to 60. The top is 400 - 40 - 8 = 352.
    EXPECT_EQ(place_bubble(frame), (BubblePlacement{88, 352, 60, false}));
    frame.cut_to_whole_pixels = false;
    // Rounding puts the corner at 89, so the tail offset shrinks to 59 and still points at the
    // same middle.
    EXPECT_EQ(place_bubble(frame), (BubblePlacement{89, 352, 59, false}));
}

TEST(StartupReport, FourLinesFromTheConfiguration)
{
    HarnessOptions options;
    // Mixes English and Chinese spellings on purpose; the report must show the normalised mode and
    // detail names.
    options.config = "PET_OPACITY=75\nPET_TOPMOST=off\nPET_ACTIVITY_MODE=活泼\nPET_MOTION_DETAIL=自然\n"
                     "PET_AUTO_BIG_ACTIONS=yes\nAUTO_CHAT_ENABLED=false\nMEMORY_ENABLED=false";
    ::testing::internal::CaptureStdout();
    // The report is printed while the harness is being built, so the capture has to begin before
    // this line.
    PetHarness quiet_one(options);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "[启动信息] AI：未配置，使用本地简易回复\n"
        "[启动信息] 本地记忆：未开启\n"
        "[启动信息] 主动说话：已关闭\n"
        "[启动信息] 外观动作：透明度=75% 置顶=关 模式=lively 细腻度=natural 自动大动作=开\n");

    // Sets no appearance values, so the last line has to show the defaults. The relative memory
    // path is reported inside the program folder.
    options.config = "DEEPSEEK_API_KEY=k\nDEEPSEEK_MODEL=deepseek-chat\nMEMORY_PATH=mem/m.json";
    ::testing::internal::CaptureStdout();
    PetHarness talking(options);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The report names the model that `deepseek-chat` is mapped to, not the name as configured.
    EXPECT_NE(out.find("[启动信息] AI：DeepSeek（deepseek-v4-flash）\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find("[启动信息] 本地记忆：已开启 (" + talking.program.child("mem/m.json") + ")\n"), std::string::npos);
    EXPECT_NE(out.find("透明度=98% 置顶=开 模式=normal 细腻度=stable 自动大动作=关"), std::string::npos);
}

TEST(StartupReport, NumberSettingsThatAreNotNumbersStopConstruction)
{
    for (const char* line : {"AUTO_CHAT_INTERVAL_MIN=soon", "AUTO_CHAT_INTERVAL_MAX=x", "MEMORY_RECENT_TURNS=many"}) {
        SCOPED_TRACE(line);
        HarnessOptions options;
        options.config = line;
        // Keeps start out of the picture, so the error can only come from construction.
        options.start = false;
        EXPECT_THROW(PetHarness{options}, ConfigError);
    }
    HarnessOptions options;
    options.config = "DEEPSEEK_TIMEOUT=slow";
    options.start = false;
    // A bad timeout passes construction and is noticed only when start is called.
    PetHarness harness(options);
    EXPECT_THROW(harness.pet->start(*harness.shell), std::runtime_error);
}

TEST(BubbleDuration, LengthRule)
{
    // The character takes three bytes in UTF-8, so counting bytes would give 180 instead of 60 and
    // a far longer duration.
    std::string sixty_chars;
    for (int i = 0; i < 60; ++i) {
        sixty_chars += "字";
    }
    std::string thousand;
    for (int i = 0; i < 1000; ++i) {
        thousand += "字";
    }
    struct Row {
        std::string text;
        double requested;
        int expected;
    };
    // 3600 ms is the least. Each character after the 24th adds 90 ms and each line feed 450 ms, up
    // to a cap of 12000 ms. A longer request wins over all of that, and 8000.9 loses its fraction.
    const std::vector<Row> rows = {
        {"短", 1800, 3600},
        {"短", 8000.9, 8000},
        {sixty_chars, 6000, 6840}, // 3600 + 36 * 90
        {sixty_chars + "\n\n", 6000, 7740}, // two line feeds add 900
        {std::string(24, 'a') + "   \t", 1000, 3600}, // white space does not count
        {thousand, 6000, 12000}, // capped
        {thousand, 20000, 20000}, // unless more was asked
    };
    for (const auto& row : rows) {
        // Twelve bytes are four whole Chinese characters, so the cut never splits one.
        SCOPED_TRACE(row.text.substr(0, 12));
        EXPECT_EQ(_chat_duration_ms(row.text, row.requested), row.expected);
    }
}

// Each mode has its own lowest bounds: quiet lifts 420 and 900 to 900 and 1800. The upper bound
// stays at least 60 s above the lower, so 2000 and 100 become 2000 and 2060. An unknown mode is
// treated as normal.
TEST(IdleTalkBounds, FloorsByMode)
{
    EXPECT_EQ(_auto_chat_bounds("normal", 420, 900), std::make_pair(420, 900));
    EXPECT_EQ(_auto_chat_bounds("quiet", 420, 900), std::make_pair(900, 1800));
    EXPECT_EQ(_auto_chat_bounds("lively", 10, 20), std::make_pair(180, 420));
    EXPECT_EQ(_auto_chat_bounds("normal", 2000, 100), std::make_pair(2000, 2060));
    EXPECT_EQ(_auto_chat_bounds("weird", 0, 0), std::make_pair(420, 900));
}

TEST_F(ChatFlow, GreetingAtMostOncePerHalfHourAcrossRestarts)
{
    build("qt", "");
    EXPECT_EQ(shell().fire_timers(800), 1);
    EXPECT_EQ(shell().bubble_text, "我在。");
    EXPECT_EQ(pet().schedule().action(), "look");

    // A second pet started 20 minutes later in the same state folder stays silent but still looks up.
    auto again = std::make_unique<PetController>(
        *harness->renderer, ControllerOptions{}, StatePaths(pet_platform()), harness->clock, harness->random);
    testing::FakeShell second_shell;
    // 1200 s is 20 minutes, inside the half hour. The timer still fires and the pet looks up, but
    // no bubble may appear.
    harness->clock.advance(1200);
    again->start(second_shell);
    EXPECT_EQ(second_shell.fire_timers(800), 1);
    EXPECT_TRUE(second_shell.bubbles.empty());
    EXPECT_EQ(again->schedule().action(), "look");

    // Together 1801 s since the greeting, just past the half hour. The silent start in between
    // must not have begun a new wait.
    harness->clock.advance(601);
    testing::FakeShell third_shell;
    auto third = std::make_unique<PetController>(
        *harness->renderer, ControllerOptions{}, StatePaths(pet_platform()), harness->clock, harness->random);
    third->start(third_shell);
    third_shell.fire_timers(800);
    EXPECT_EQ(third_shell.bubbles, std::vector<std::string>{"我在。"});
}

TEST_F(ChatFlow, IdleLinesWaitForCalmNoBubbleAndNoPendingRequest)
{
    // The first wait is 420 s (scripted integers are the low end of their range); a calm window covers its end.
    build("qt", "AUTO_CHAT_INTERVAL_MIN=420\nAUTO_CHAT_INTERVAL_MAX=900");
    harness->clock.advance(400.0);
    // The calm window runs from 400 to 430 s and so covers the end of the wait at 420 s.
    pet()._settle_after_interaction(30.0, false);
    harness->tick_after(25.0);
    EXPECT_TRUE(shell().bubbles.empty()) << "the wait ran out inside the calm window";
    // Now at 435 s: the wait and the calm window are both over, and one line is due.
    harness->tick_after(10.0);
    ASSERT_EQ(shell().bubbles.size(), 1u);
    const auto& lines = idle_lines();
    // Which line is said does not matter, only that it is one of the known ones.
    EXPECT_NE(std::find(lines.begin(), lines.end(), shell().bubble_text), lines.end());

    // While the bubble shows (its hide timer never fires here), and while a request is pending, nothing more is
    // said, however long the wait ran out.
    harness->tick_after(2000.0);
    EXPECT_EQ(shell().bubbles.size(), 1u);
    pet()._hide_chat();
    ASSERT_TRUE(pet().submit_conversation_text("等一下", {{"mode", "send"}}));
    // Hides the echo, so that from here on only the pending request can hold back an idle line.
    pet()._hide_chat();
    const auto count = shell().bubbles.size();
    harness->tick_after(2000.0);
    EXPECT_EQ(shell().bubbles.size(), count);
    // Confirms that the request was still open during the silence, as its job was never run.
    EXPECT_TRUE(pet().ai_worker_running());
}

} // namespace
} // namespace velquin
