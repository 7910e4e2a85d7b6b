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
        options.capture_workers = true;
        harness = std::make_unique<PetHarness>(options);
        harness->without_blinks();
    }
    void with_service(const std::string& engine = "qt")
    {
        build(engine, "DEEPSEEK_API_KEY=test-key\nDEEPSEEK_BASE_URL=" + server.url() + "\nMEMORY_ENABLED=true");
    }
    PetController& pet() { return *harness->pet; }
    Platform pet_platform() const
    {
        Platform platform;
        platform.home = harness->program.str();
        platform.program_folder = harness->program.str();
        platform.getenv = Platform::env_from({});
        return platform;
    }
    testing::FakeShell& shell() { return *harness->shell; }
    std::vector<std::string> stored_turns()
    {
        std::vector<std::string> turns;
        const json_io::Json data = pet().memory()->data();
        for (const auto& turn : data["recent_turns"]) {
            turns.push_back(turn["user"].get<std::string>() + "|" + turn["pet"].get<std::string>());
        }
        return turns;
    }

    testing::LoopbackHttpServer server;
    std::unique_ptr<PetHarness> harness;
};

TEST_F(ChatFlow, WithoutKeyTheQuickReplyArrivesOnTheNextTick)
{
    build("qt", "");
    ASSERT_TRUE(pet()._submit_user_text("今天好累"));
    EXPECT_EQ(shell().bubble_text, "「今天好累」");
    EXPECT_EQ(pet().schedule().action(), "look");
    ASSERT_EQ(harness->jobs.size(), 1u);
    EXPECT_TRUE(pet().ai_worker_running());
    harness->jobs[0]();
    const std::string quick = pet().reply().request()->quick_reply;
    harness->tick_after(0.02);
    EXPECT_FALSE(pet().reply().request());
    EXPECT_EQ(shell().bubble_text, quick);
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"今天好累|" + quick});
    EXPECT_EQ(pet().schedule().sequence_label(), "安慰回复"); // "累" asks for comfort: its reply motion runs
    const auto bubbles = shell().bubbles.size();
    EXPECT_EQ(shell().fire_timers(650), 1);
    EXPECT_EQ(shell().bubbles.size(), bubbles); // the quick-reply timer finds nothing to do
}

TEST_F(ChatFlow, SlowAnswerShowsQuickReplyThenFinalReply)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("最终回答")}});
    ASSERT_TRUE(pet()._submit_user_text("你好呀"));
    EXPECT_EQ(shell().fire_timers(650), 1);
    const std::string quick = pet().reply().request()->quick_reply;
    EXPECT_TRUE(pet().reply().request()->quick_shown);
    EXPECT_EQ(shell().bubble_text, quick);
    EXPECT_EQ(pet().schedule().sequence_label(), "确认等待"); // the wait motion of the reaction "好" reads as (ack)
    harness->tick_after(0.5); // still waiting: the wait motion goes on
    EXPECT_TRUE(pet().reply().request());
    harness->jobs[0]();
    harness->tick_after(0.02);
    EXPECT_EQ(shell().bubble_text, "最终回答");
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"你好呀|最终回答"});
    ASSERT_EQ(server.requests_to("/chat/completions").size(), 1u);
}

TEST_F(ChatFlow, FinalReplyEqualToShownQuickReplyIsNotShownAgain)
{
    with_service();
    ASSERT_TRUE(pet()._submit_user_text("你好呀"));
    shell().fire_timers(650);
    const std::string quick = pet().reply().request()->quick_reply;
    server.respond("/chat/completions", {{200, completion("  " + quick + " ")}});
    const auto bubbles = shell().bubbles.size();
    harness->jobs[0]();
    harness->tick_after(0.02);
    EXPECT_EQ(shell().bubbles.size(), bubbles);
    EXPECT_EQ(pet().schedule().action(), "look"); // the reply motion still starts
    EXPECT_FALSE(pet().schedule().queue().empty());
}

TEST_F(ChatFlow, QtRefusesSecondMessageAndCanStop)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("第一条的回答")}});
    ASSERT_TRUE(pet()._submit_user_text("第一条"));
    EXPECT_FALSE(pet()._submit_user_text("第二条", true, {{"mode", "send"}}));
    EXPECT_EQ(shell().busy_notices, 1);
    EXPECT_FALSE(pet()._submit_user_text("第三条"));
    EXPECT_EQ(shell().busy_notices, 1);

    EXPECT_TRUE(pet()._stop_ai_generation());
    EXPECT_FALSE(pet()._stop_ai_generation());
    ASSERT_TRUE(pet()._submit_user_text("新的一条")); // accepted at once although the old worker still runs
    harness->jobs[0](); // the stopped request finishes unseen
    server.respond("/chat/completions", {{200, completion("新的回答")}});
    harness->jobs[1]();
    harness->tick_after(0.02);
    EXPECT_EQ(shell().bubble_text, "新的回答");
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"新的一条|新的回答"});
}

TEST_F(ChatFlow, FallbackNewMessageReplacesPendingOne)
{
    with_service("fallback");
    server.respond("/chat/completions", {{200, completion("回答")}});
    ASSERT_TRUE(pet()._submit_user_text("第一条"));
    ASSERT_TRUE(pet()._submit_user_text("第二条"));
    harness->jobs[0]();
    harness->tick_after(0.02);
    EXPECT_TRUE(pet().reply().request()); // the newer worker still runs
    harness->jobs[1]();
    harness->tick_after(0.02);
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"第二条|回答"});
}

TEST_F(ChatFlow, RegenerateReplacesTheLatestMatchingTurn)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("第一版")}, {200, completion("第二版")}});
    ASSERT_TRUE(pet()._submit_user_text("讲个故事", true, {{"mode", "send"}, {"user_message_id", "a"}}));
    harness->jobs[0]();
    harness->tick_after(0.02);
    ASSERT_TRUE(pet()._submit_user_text("讲个故事", true, {{"mode", "regenerate"}, {"target_message_id", "b"}}));
    harness->jobs[1]();
    harness->tick_after(0.02);
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"讲个故事|第二版"});
    ASSERT_EQ(shell().finished_replies.size(), 2u);
    EXPECT_EQ(shell().finished_replies[1].first, "第二版");
    EXPECT_EQ(shell().finished_replies[1].second.at("mode"), "regenerate");
}

TEST_F(ChatFlow, EmptyMessagesAndEmptyRepliesLeaveNoTrace)
{
    build("qt", "");
    EXPECT_FALSE(pet()._submit_user_text("  \n "));
    EXPECT_TRUE(shell().bubbles.empty());

    auto request = std::make_shared<ChatRequest>();
    request->user = "x";
    auto worker = std::make_shared<ChatWorker>();
    worker->finished = true;
    pet().reply().begin(request, worker);
    const double last_chat = pet().schedule().idle_talk_since();
    harness->tick_after(0.02);
    EXPECT_FALSE(pet().reply().request());
    EXPECT_TRUE(shell().bubbles.empty());
    EXPECT_EQ(pet().schedule().idle_talk_since(), last_chat);
}

TEST_F(ChatFlow, FallbackEntryBox)
{
    build("fallback", "MEMORY_ENABLED=false");
    pet()._manual_chat();
    EXPECT_TRUE(shell().entry_visible);
    EXPECT_EQ(shell().bubble_text, "你现在想说什么？");
    EXPECT_FALSE(shell().has_timer(3600)); // the prompt has no hide timer
    pet()._on_entry_submit("   ");
    EXPECT_FALSE(shell().entry_visible);
    EXPECT_FALSE(pet().bubble().visible());
    pet()._manual_chat();
    pet()._on_entry_cancel();
    EXPECT_FALSE(shell().bubble_visible);
    pet()._manual_chat();
    pet()._on_entry_submit("  在吗 ");
    EXPECT_EQ(shell().bubble_text, "「在吗」");
    EXPECT_EQ(harness->jobs.size(), 1u);
}

TEST_F(ChatFlow, AnswerBefore650msReplacesTheEchoDirectly)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("很快的回答")}});
    ASSERT_TRUE(pet()._submit_user_text("在吗"));
    harness->jobs[0]();
    harness->tick_after(0.3);
    EXPECT_EQ(shell().bubbles, (std::vector<std::string>{"「在吗」", "很快的回答"}));
    EXPECT_EQ(shell().fire_timers(650), 1);
    EXPECT_EQ(shell().bubbles.size(), 2u); // the quick reply never appears
}

TEST_F(ChatFlow, WeatherQuestionsAreAnsweredWithoutTheChatService)
{
    // No key, and a key switched off for the run: the weather responder still answers, the service is never asked.
    for (const bool key_switched_off : {false, true}) {
        SCOPED_TRACE(key_switched_off ? "--no-ai" : "no key");
        if (key_switched_off) {
            with_service();
            pet().disable_ai();
        } else {
            build("qt", "MEMORY_ENABLED=true");
        }
        ASSERT_TRUE(pet()._submit_user_text("天气怎么样"));
        harness->jobs[0]();
        harness->tick_after(0.02);
        EXPECT_EQ(shell().bubble_text, "想查哪里的天气？告诉我城市名就行。");
        EXPECT_EQ(stored_turns(), std::vector<std::string>{"天气怎么样|想查哪里的天气？告诉我城市名就行。"});
        EXPECT_TRUE(server.requests_to("/chat/completions").empty());
    }
}

TEST_F(ChatFlow, QuickRepliesPromiseALaterAnswerOnlyWhenOneWillCome)
{
    // The first neutral line ("我想一下噢。") is the scripted pick: kept with a service, replaced without one, and
    // kept for a weather question, which the weather responder answers even without a key.
    struct Row {
        bool service;
        const char* message;
        const char* quick;
    };
    const Row rows[] = {
        {true, "随便聊聊", "我想一下噢。"},
        {false, "随便聊聊", "嗯，我听见了。"},
        {false, "上海天气", "我想一下噢。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        if (row.service) {
            with_service();
        } else {
            build("qt", "");
        }
        ASSERT_EQ(_detect_reaction(row.message).name, "neutral");
        ASSERT_TRUE(pet()._submit_user_text(row.message));
        EXPECT_EQ(pet().reply().request()->quick_reply, row.quick);
    }
    // --no-ai after a key: no service will answer either.
    with_service();
    pet().disable_ai();
    ASSERT_TRUE(pet()._submit_user_text("随便聊聊"));
    EXPECT_EQ(pet().reply().request()->quick_reply, "嗯，我听见了。");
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
        build("fallback", "MEMORY_ENABLED=false");
        pet()._manual_chat();
        speak(*harness);
        for (auto& job : harness->jobs) {
            job();
        }
        harness->tick_after(0.02); // a reply is handed off here
        EXPECT_TRUE(shell().entry_visible);
        EXPECT_NE(shell().bubble_text, "你现在想说什么？");
        harness->run_with_timers(13.0);
        EXPECT_TRUE(shell().entry_visible);
        EXPECT_TRUE(shell().bubble_visible);
        EXPECT_TRUE(pet().bubble().visible());
        EXPECT_EQ(shell().bubble_text, "你现在想说什么？");
        const auto jobs = harness->jobs.size();
        pet()._on_entry_submit("我打的字");
        EXPECT_FALSE(shell().entry_visible);
        EXPECT_EQ(shell().bubble_text, "「我打的字」");
        EXPECT_EQ(harness->jobs.size(), jobs + 1);
    }
}

TEST(BubblePlacement, WholePixelShellsCutTheCornerOthersRoundIt)
{
    // Mid-glide the character stands at a fractional x: 100.6 + 96 / 2 - 120 / 2 = 88.6.
    BubbleFrame frame{100.6, 400.0, 96, 166, 1280, 800, 120, 40, 8, true};
    EXPECT_EQ(place_bubble(frame), (BubblePlacement{88, 352, 60, false}));
    frame.cut_to_whole_pixels = false;
    EXPECT_EQ(place_bubble(frame), (BubblePlacement{89, 352, 59, false}));
}

TEST(StartupReport, FourLinesFromTheConfiguration)
{
    HarnessOptions options;
    options.config = "PET_OPACITY=75\nPET_TOPMOST=off\nPET_ACTIVITY_MODE=活泼\nPET_MOTION_DETAIL=自然\n"
                     "PET_AUTO_BIG_ACTIONS=yes\nAUTO_CHAT_ENABLED=false\nMEMORY_ENABLED=false";
    ::testing::internal::CaptureStdout();
    PetHarness quiet_one(options);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "[启动信息] DeepSeek AI：未配置，使用本地简易回复\n"
        "[启动信息] 本地记忆：未开启\n"
        "[启动信息] 主动说话：已关闭\n"
        "[启动信息] 外观动作：透明度=75% 置顶=关 模式=lively 细腻度=natural 自动大动作=开\n");

    options.config = "DEEPSEEK_API_KEY=k\nDEEPSEEK_MODEL=deepseek-chat\nMEMORY_PATH=mem/m.json";
    ::testing::internal::CaptureStdout();
    PetHarness talking(options);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[启动信息] DeepSeek AI：已开启 (deepseek-v4-flash)\n"), std::string::npos) << out;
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
        options.start = false;
        EXPECT_THROW(PetHarness{options}, ConfigError);
    }
    HarnessOptions options;
    options.config = "DEEPSEEK_TIMEOUT=slow";
    options.start = false;
    PetHarness harness(options);
    EXPECT_THROW(harness.pet->start(*harness.shell), std::runtime_error);
}

TEST(BubbleDuration, LengthRule)
{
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
        SCOPED_TRACE(row.text.substr(0, 12));
        EXPECT_EQ(_chat_duration_ms(row.text, row.requested), row.expected);
    }
}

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
    harness->clock.advance(1200);
    again->start(second_shell);
    EXPECT_EQ(second_shell.fire_timers(800), 1);
    EXPECT_TRUE(second_shell.bubbles.empty());
    EXPECT_EQ(again->schedule().action(), "look");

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
    build("qt", "AUTO_CHAT_INTERVAL_MIN=420\nAUTO_CHAT_INTERVAL_MAX=900");
    pet().stage_schedule().stage_calm_until(harness->clock.now() + 30);
    pet().stage_schedule().stage_idle_talk_since(harness->clock.now() - 10'000);
    harness->tick_after(1.0);
    EXPECT_TRUE(shell().bubbles.empty()); // calm window
    harness->tick_after(40.0);
    ASSERT_EQ(shell().bubbles.size(), 1u);
    const auto& lines = idle_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), shell().bubble_text), lines.end());

    // While the bubble shows, and while a request is pending, nothing more is said.
    pet().stage_schedule().stage_idle_talk_since(harness->clock.now() - 10'000);
    pet().stage_schedule().stage_calm_until(0);
    harness->tick_after(0.5);
    EXPECT_EQ(shell().bubbles.size(), 1u);
    pet()._hide_chat();
    ASSERT_TRUE(pet()._submit_user_text("等一下"));
    pet().stage_schedule().stage_calm_until(0);
    pet().stage_schedule().stage_idle_talk_since(harness->clock.now() - 10'000);
    pet()._hide_chat();
    const auto count = shell().bubbles.size();
    harness->tick_after(0.5);
    EXPECT_EQ(shell().bubbles.size(), count);
}

} // namespace
} // namespace velquin
