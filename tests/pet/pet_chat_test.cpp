// The chat part built on its own: a fake shell, a stage that records the acting (and plays holds on a real
// schedule), a clock that stands still, scripted random values, workers run by hand and, where a service answers,
// the real AI client talking to a loopback server.

#include "channel/ini_file.hpp"
#include "chat/ai_client.hpp"
#include "chat/conversation_memory.hpp"
#include "chat/reactions.hpp"
#include "common/platform.hpp"
#include "pet/config.hpp"
#include "pet/pet_chat.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_shell.hpp"
#include "support/fake_voice.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scripted_random.hpp"
#include "support/temp_dir.hpp"
#include "voice/narrator.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velquin
{
namespace
{

std::string completion(const std::string& content)
{
    return R"({"choices": [{"message": {"role": "assistant", "content": ")" + content + R"("}}]})";
}

/// The rest of the pet as the chat part sees it: what was said, and holds and settles played on the schedule.
class RecordingStage final : public ChatStage
{
public:
    RecordingStage(ActionSchedule& schedule, const Clock& clock)
        : schedule_(schedule)
        , clock_(clock)
    {
    }
    void say(const std::string& text, double requested_ms) override { shown(text, requested_ms, BubbleKind::Line); }
    void echo(const std::string& text, double requested_ms) override { shown(text, requested_ms, BubbleKind::Echo); }
    void say_partial(const std::string& text, double requested_ms) override
    {
        shown(text, requested_ms, BubbleKind::Partial);
    }
    void hold_action(const std::string& name, double seconds) override
    {
        schedule_.hold(name, seconds, clock_.now(), 0.0);
    }
    void settle(double seconds) override { settles.push_back(seconds); }
    void advance_queue() override { ++queue_advances; }
    void end_edge_peek() override { ++peeks_ended; }

    std::string last_said() const { return said.empty() ? std::string() : said.back().first; }

    std::vector<std::pair<std::string, double>> said;
    /// Runs for every bubble text with its kind (the voice listens here).
    std::function<void(const std::string&, BubbleKind)> heard;
    std::vector<double> settles;
    int queue_advances = 0;
    int peeks_ended = 0;

private:
    void shown(const std::string& text, double requested_ms, BubbleKind kind)
    {
        said.emplace_back(text, requested_ms);
        if (heard) {
            heard(text, kind);
        }
    }

    ActionSchedule& schedule_;
    const Clock& clock_;
};

/// A chat part over a fake shell ("qt": one pending message and a conversation window; "fallback": neither).
class PetChatTest : public ::testing::Test
{
protected:
    /// `config` lines for the AI client; `memory` switches the conversation memory on.
    void build(const std::string& engine, const std::string& config, bool memory = true)
    {
        shell = std::make_unique<testing::FakeShell>(engine);
        shell->clock = &clock;
        schedule = std::make_unique<ActionSchedule>(ActivitySettings{}, clock.now());
        stage = std::make_unique<RecordingStage>(*schedule, clock);
        chat = std::make_unique<PetChat>(*shell, *stage, *schedule, clock, random, [this](int ms, auto callback) {
            return shell->start_timer(ms, std::move(callback));
        });
        chat->set_capabilities(shell->capabilities());
        chat->set_worker_launcher([this](std::function<void()> job) { jobs.push_back(std::move(job)); });
        if (memory) {
            chat->set_memory(std::make_shared<ConversationMemory>(
                folder.child("memory_" + std::to_string(++builds) + ".json"), 16, clock));
        }
        Platform platform;
        platform.home = folder.str();
        platform.program_folder = folder.str();
        platform.getenv = Platform::env_from({});
        const PetConfig settings(IniFile::parse("[DEFAULT]\n" + config + "\n", "pet_config.ini"));
        chat->set_ai_client(PetChat::default_ai_client(settings, platform, chat->memory(), nullptr));
    }
    void with_service(const std::string& engine = "qt")
    {
        build(engine, "DEEPSEEK_API_KEY=test-key\nDEEPSEEK_BASE_URL=" + server.url());
    }
    std::vector<std::string> stored_turns() const
    {
        std::vector<std::string> turns;
        for (const auto& turn : chat->recent_turns()) {
            turns.push_back(turn["user"].get<std::string>() + "|" + turn["pet"].get<std::string>());
        }
        return turns;
    }
    /// The worker of the `index`th message finishes; the next tick hands its reply over.
    void answer(std::size_t index)
    {
        jobs.at(index)();
        clock.advance(0.02);
        chat->hand_off();
    }

    testing::TempDir folder;
    int builds = 0;
    testing::FakeClock clock;
    testing::ScriptedRandom random;
    testing::LoopbackHttpServer server;
    std::unique_ptr<testing::FakeShell> shell;
    std::unique_ptr<ActionSchedule> schedule;
    std::unique_ptr<RecordingStage> stage;
    std::unique_ptr<PetChat> chat;
    std::vector<std::function<void()>> jobs;
};

TEST_F(PetChatTest, WithoutAServiceTheQuickReplyIsTheAnswer)
{
    build("qt", "");
    ASSERT_TRUE(chat->submit("今天好累"));
    EXPECT_EQ(stage->last_said(), "「今天好累」");
    EXPECT_EQ(schedule->action(), "look");
    EXPECT_EQ(stage->settles, std::vector<double>{12.0});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(chat->worker_running());
    const std::string quick = chat->reply().request()->quick_reply;
    answer(0);
    EXPECT_FALSE(chat->pending());
    EXPECT_EQ(stage->last_said(), quick);
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"今天好累|" + quick});
    EXPECT_EQ(schedule->sequence_label(), "安慰回复"); // "累" asks for comfort: its reply motion runs
    const auto said = stage->said.size();
    EXPECT_EQ(shell->fire_timers(650), 1);
    EXPECT_EQ(stage->said.size(), said); // the quick-reply timer finds nothing to do
}

TEST_F(PetChatTest, ASlowAnswerShowsTheQuickReplyAndTheWaitMotionThenTheFinalReply)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("最终回答")}});
    ASSERT_TRUE(chat->submit("好呀"));
    EXPECT_EQ(shell->fire_timers(650), 1);
    const std::string quick = chat->reply().request()->quick_reply;
    EXPECT_TRUE(chat->reply().request()->quick_shown);
    EXPECT_EQ(stage->said.back(), std::make_pair(quick, 6500.0));
    EXPECT_EQ(schedule->sequence_label(), "确认等待"); // the wait motion of the reaction "好" reads as (ack)
    clock.advance(0.5);
    chat->hand_off(); // still waiting: the wait motion goes on
    EXPECT_TRUE(chat->pending());
    answer(0);
    EXPECT_EQ(stage->said.back(), std::make_pair(std::string("最终回答"), 6000.0));
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"好呀|最终回答"});
    EXPECT_EQ(server.requests_to("/chat/completions").size(), 1u);
    EXPECT_GT(stage->peeks_ended, 0) << "reply and wait motions play in the open";
}

TEST_F(PetChatTest, AFinalReplyEqualToTheShownQuickReplyIsNotSaidAgain)
{
    with_service();
    ASSERT_TRUE(chat->submit("好呀"));
    shell->fire_timers(650);
    const std::string quick = chat->reply().request()->quick_reply;
    server.respond("/chat/completions", {{200, completion("  " + quick + " ")}});
    const auto said = stage->said.size();
    answer(0);
    EXPECT_EQ(stage->said.size(), said);
    EXPECT_EQ(schedule->action(), "look"); // the reply motion still starts
    EXPECT_FALSE(schedule->queue().empty());
}

TEST_F(PetChatTest, OnePendingMessageRefusesASecondOtherwiseTheNewestWins)
{
    with_service("qt");
    server.respond("/chat/completions", {{200, completion("第一条的回答")}});
    ASSERT_TRUE(chat->submit("第一条"));
    EXPECT_FALSE(chat->submit("第二条", true, {{"mode", "send"}}));
    EXPECT_EQ(shell->busy_notices, 1);
    EXPECT_FALSE(chat->submit("第三条"));
    EXPECT_EQ(shell->busy_notices, 1) << "only the conversation window is told";

    EXPECT_TRUE(chat->stop());
    EXPECT_FALSE(chat->stop());
    EXPECT_EQ(schedule->action(), "rest");
    ASSERT_TRUE(chat->submit("新的一条")); // accepted at once although the old worker still runs
    jobs[0](); // the stopped request finishes unseen
    server.respond("/chat/completions", {{200, completion("新的回答")}});
    answer(1);
    EXPECT_EQ(stage->last_said(), "新的回答");
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"新的一条|新的回答"});

    with_service("fallback");
    jobs.clear();
    server.respond("/chat/completions", {{200, completion("回答")}});
    ASSERT_TRUE(chat->submit("第一条"));
    ASSERT_TRUE(chat->submit("第二条"));
    answer(0);
    EXPECT_TRUE(chat->pending()); // the newer worker still runs
    answer(1);
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"第二条|回答"});
}

TEST_F(PetChatTest, RegenerateReplacesTheLatestTurnAndTheConversationWindowGetsEachReply)
{
    with_service();
    server.respond("/chat/completions", {{200, completion("第一版")}, {200, completion("第二版")}});
    ASSERT_TRUE(chat->submit("讲个故事", true, {{"mode", "send"}, {"user_message_id", "a"}}));
    answer(0);
    ASSERT_TRUE(chat->submit("讲个故事", true, {{"mode", "regenerate"}, {"target_message_id", "b"}}));
    answer(1);
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"讲个故事|第二版"});
    ASSERT_EQ(shell->finished_replies.size(), 2u);
    EXPECT_EQ(shell->finished_replies[1].first, "第二版");
    EXPECT_EQ(shell->finished_replies[1].second.at("mode"), "regenerate");
}

TEST_F(PetChatTest, EmptyMessagesAndEmptyRepliesLeaveNoTrace)
{
    build("qt", "");
    EXPECT_FALSE(chat->submit("  \n "));
    EXPECT_TRUE(stage->said.empty());
    EXPECT_TRUE(jobs.empty());

    ASSERT_TRUE(chat->submit("x"));
    const auto said = stage->said.size();
    const double talk_since = schedule->idle_talk_since();
    jobs[0]();
    chat->reply().request()->reply = std::string(); // a worker that wrote nothing
    clock.advance(1.0);
    chat->hand_off();
    EXPECT_FALSE(chat->pending());
    EXPECT_EQ(stage->said.size(), said);
    EXPECT_TRUE(stored_turns().empty());
    EXPECT_EQ(schedule->idle_talk_since(), talk_since);
}

TEST_F(PetChatTest, WeatherQuestionsAreAnsweredWithoutTheChatService)
{
    // No key, and a key switched off for the run: the weather responder still answers, the service is never asked.
    for (const bool key_switched_off : {false, true}) {
        SCOPED_TRACE(key_switched_off ? "--no-ai" : "no key");
        jobs.clear();
        if (key_switched_off) {
            with_service();
            chat->disable_ai();
        } else {
            build("qt", "");
        }
        ASSERT_TRUE(chat->submit("天气怎么样"));
        answer(0);
        EXPECT_EQ(stage->last_said(), "想查哪里的天气？告诉我城市名就行。");
        EXPECT_EQ(stored_turns(), std::vector<std::string>{"天气怎么样|想查哪里的天气？告诉我城市名就行。"});
        EXPECT_TRUE(server.requests_to("/chat/completions").empty());
    }
}

TEST_F(PetChatTest, QuickRepliesPromiseALaterAnswerOnlyWhenOneWillCome)
{
    // The first neutral line ("我想一下噢。") is the scripted pick: kept with a service, replaced without one, and
    // kept for a weather question, which the weather responder answers even without a key.
    struct Row {
        const char* name;
        bool service;
        bool switched_off;
        const char* message;
        const char* quick;
    };
    const Row rows[] = {
        {"service", true, false, "随便聊聊", "我想一下噢。"},
        {"no service", false, false, "随便聊聊", "嗯，我听见了。"},
        {"weather without service", false, false, "上海天气", "我想一下噢。"},
        {"service switched off", true, true, "随便聊聊", "嗯，我听见了。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.service) {
            with_service();
        } else {
            build("qt", "");
        }
        if (row.switched_off) {
            chat->disable_ai();
        }
        ASSERT_EQ(_detect_reaction(row.message).name, "neutral");
        ASSERT_TRUE(chat->submit(row.message));
        EXPECT_EQ(chat->reply().request()->quick_reply, row.quick);
    }
}

TEST_F(PetChatTest, SwitchingTheServiceOffBeforeTheClientExistsHoldsForTheClientSetLater)
{
    build("qt", "DEEPSEEK_API_KEY=test-key", false);
    ASSERT_TRUE(chat->ai_client()->enabled());
    chat->disable_ai();
    EXPECT_FALSE(chat->ai_client()->enabled());

    auto fresh = std::make_unique<PetChat>(*shell, *stage, *schedule, clock, random, PetChat::StartTimer{});
    fresh->disable_ai();
    fresh->set_ai_client(chat->ai_client());
    EXPECT_FALSE(fresh->ai_client()->enabled());
}

TEST_F(PetChatTest, MemoryCommandsSayWhatHappened)
{
    build("fallback", "", false);
    chat->clear_memory();
    chat->reload_memory();
    EXPECT_EQ(stage->said, (std::vector<std::pair<std::string, double>>{{"现在没有开启记忆。", 2500.0}}));

    build("fallback", "");
    chat->memory()->learn_from_user("我叫小林");
    chat->memory()->save();
    chat->clear_memory();
    chat->reload_memory();
    EXPECT_EQ(
        stage->said, (std::vector<std::pair<std::string, double>>{{"记忆清空啦。", 2500.0}, {"记忆已更新。", 1800.0}}));
}

TEST_F(PetChatTest, TheWaitMotionPreviewStartsItsSequenceInTheOpen)
{
    build("fallback", "", false);
    chat->play_wait_motion("happy");
    EXPECT_EQ(stage->peeks_ended, 1);
    EXPECT_EQ(stage->settles, std::vector<double>{8.0});
    EXPECT_EQ(stage->queue_advances, 1);
    EXPECT_FALSE(schedule->queue().empty());
    EXPECT_FALSE(schedule->sequence_label().empty());
}

namespace streaming
{

/// A streamed answer of `pieces`, `interval` seconds apart, with a comment line and a reasoning delta first.
testing::CannedResponse streamed(const std::vector<std::string>& pieces, double interval)
{
    testing::CannedResponse response;
    response.content_type = "text/event-stream";
    response.chunk_seconds = interval;
    response.chunks.push_back(
        ": keep-alive\n\ndata: {\"choices\":[{\"delta\":{\"reasoning_content\":\"先想一想\"}}]}\n\n");
    for (const std::string& piece : pieces) {
        response.chunks.push_back(testing::sse_content_chunk(piece));
    }
    response.chunks.push_back("data: [DONE]\n\n");
    return response;
}

bool is_partial(const ConversationRequest& request)
{
    return request.count(std::string(PARTIAL_REPLY_KEY)) > 0;
}

} // namespace streaming

/// The worker on a real thread while the test plays the frame loop: every 20 ms the pet clock moves 50 ms on and
/// the hand-off runs, until `done` (or 10 s pass).
class PetChatStreamTest : public PetChatTest
{
protected:
    struct Shown {
        std::string text;
        double at;
        std::string sequence_label;
    };

    void run_worker_while(const std::function<bool()>& done)
    {
        ASSERT_EQ(jobs.size(), 1u);
        worker = std::thread(jobs[0]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            clock.advance(0.05);
            const std::size_t before = stage->said.size();
            chat->hand_off();
            if (stage->said.size() != before) {
                bubbles.push_back({stage->last_said(), clock.now(), schedule->sequence_label()});
            }
        }
    }
    void TearDown() override
    {
        if (worker.joinable()) {
            worker.join();
        }
    }

    std::thread worker;
    std::vector<Shown> bubbles;
};

TEST_F(PetChatStreamTest, WordsGrowInTheBubbleAndTheWindowAndTheWholeReplyIsRemembered)
{
    const std::vector<std::string> pieces = {"从前", "有座山，", "山里", "有只猫，", "它很爱睡觉。"};
    server.respond("/chat/completions", {streaming::streamed(pieces, 0.2)});
    with_service();
    ASSERT_TRUE(chat->submit("讲个故事", true, {{"mode", "send"}, {"user_message_id", "u1"}}));
    run_worker_while([&] { return !chat->pending(); });
    worker.join();

    std::string joined;
    for (const std::string& piece : pieces) {
        joined += piece;
    }
    ASSERT_FALSE(chat->pending()) << "the reply was handed off";
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"讲个故事|" + joined});

    // The window: the row grows through prefixes of the reply, in order, then gets the whole of it.
    ASSERT_GE(shell->finished_replies.size(), 3u);
    std::string previous;
    for (std::size_t i = 0; i + 1 < shell->finished_replies.size(); ++i) {
        const auto& [text, request] = shell->finished_replies[i];
        EXPECT_TRUE(streaming::is_partial(request)) << i;
        EXPECT_EQ(request.at("user_message_id"), "u1");
        EXPECT_EQ(joined.rfind(text, 0), 0u) << "a prefix of the reply: " << text;
        EXPECT_GT(text.size(), previous.size()) << "it only grows";
        EXPECT_EQ(text.find("先想一想"), std::string::npos) << "reasoning is never shown";
        previous = text;
    }
    EXPECT_EQ(shell->finished_replies.back().first, joined);
    EXPECT_FALSE(streaming::is_partial(shell->finished_replies.back().second));

    // The bubble: the same growing words after the echo, at most every quarter second, the reply motion from the
    // first of them on; the quick reply never came between them.
    ASSERT_GE(bubbles.size(), 3u);
    EXPECT_EQ(bubbles.back().text, joined);
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
        EXPECT_EQ(joined.rfind(bubbles[i].text, 0), 0u) << bubbles[i].text;
        EXPECT_NE(bubbles[i].sequence_label.find("回复"), std::string::npos) << bubbles[i].sequence_label;
        if (i > 0 && i + 1 < bubbles.size()) {
            EXPECT_GE(bubbles[i].at - bubbles[i - 1].at, 0.25 - 1e-9) << "update " << i;
        }
    }
    EXPECT_FALSE(chat->reply().request());
}

TEST_F(PetChatStreamTest, TheVoiceSaysAStreamedReplySentenceBySentenceWhileItArrivesButNeverTheEcho)
{
    server.respond(
        "/chat/completions", {streaming::streamed({"你好", "呀。今天", "过得怎么样？", "我一直", "在等你"}, 0.3)});
    with_service();
    testing::FakeVoice voice;
    Narrator narrator(voice);
    narrator.set_enabled(true);
    stage->heard = [&](const std::string& text, BubbleKind kind) { narrator.bubble_shown(text, kind); };
    std::vector<bool> said_while_streaming;
    ASSERT_TRUE(chat->submit("嗨", true, {{"mode", "send"}, {"user_message_id", "u1"}}));
    EXPECT_TRUE(voice.said.empty()) << "the echo is not said";
    run_worker_while([&] {
        // The engine says each sentence at once; note whether the reply was still on its way.
        while (voice.speaking()) {
            said_while_streaming.push_back(chat->pending());
            voice.finish();
        }
        return !chat->pending();
    });
    worker.join();
    voice.finish_all();
    EXPECT_EQ(voice.said, (std::vector<std::string>{"你好呀。", "今天过得怎么样？", "我一直在等你"}));
    ASSERT_GE(said_while_streaming.size(), 2u);
    EXPECT_TRUE(said_while_streaming[0]) << "the first sentence was said before the reply was complete";
}

TEST_F(PetChatStreamTest, StopEndsTheStreamAndKeepsWhatArrived)
{
    server.respond("/chat/completions", {streaming::streamed({"第一句。", "第二句。", "第三句。", "第四句。"}, 0.3)});
    with_service();
    ASSERT_TRUE(chat->submit("讲个故事", true, {{"mode", "send"}, {"user_message_id", "u1"}}));
    run_worker_while([&] { return !shell->finished_replies.empty(); });
    ASSERT_FALSE(shell->finished_replies.empty()) << "no words arrived";
    const auto stopped_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(chat->stop());
    worker.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped_at).count(), 0.5)
        << "the stream ended with the stop, not with the answer";

    // Memory and the window keep what arrived by the stop (at least the words shown).
    const auto& [last_text, last_request] = shell->finished_replies.back();
    EXPECT_TRUE(streaming::is_partial(last_request));
    EXPECT_EQ(std::string("第一句。第二句。第三句。第四句。").rfind(last_text, 0), 0u);
    EXPECT_EQ(stored_turns(), std::vector<std::string>{"讲个故事|" + last_text});
    const std::size_t window_calls = shell->finished_replies.size();
    chat->hand_off();
    EXPECT_EQ(shell->finished_replies.size(), window_calls) << "nothing more reaches the window";
}

TEST_F(PetChatTest, FailuresAreToldOncePerKindAndNeverRemembered)
{
    struct Case {
        const char* name;
        testing::CannedResponse response;
        bool refused;
        std::string notice;
    };
    testing::CannedResponse slow{200, completion("太晚了")};
    slow.delay_seconds = 3.0;
    const Case cases[] = {
        {"401", {401, R"({"error": "bad key"})"}, false, "AI 密钥被拒绝，请在控制面板里重新设置。"},
        {"500", {500, "oops"}, false, "AI 服务出错了（HTTP 500），请稍后再试或检查模型名。"},
        {"refused", {}, true, "连不上 AI 服务，请检查网络和控制面板里的服务地址。"},
        {"time-out", slow, false, "AI 服务太久没回应，这次先用本地回复；可以在控制面板里把等待时间调长。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LoopbackHttpServer failing;
        failing.respond("/chat/completions", {c.response});
        const std::string url = c.refused ? testing::closed_port_url() : failing.url();
        build("qt", "DEEPSEEK_API_KEY=test-key\nDEEPSEEK_TIMEOUT=2\nDEEPSEEK_BASE_URL=" + url);
        jobs.clear();
        // "在吗" is neutral: its quick reply may promise an answer ("我想一下噢。"), the kept reply may not.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(chat->submit("在吗", true, {{"mode", "send"}, {"user_message_id", "u"}}));
            answer(jobs.size() - 1);
            const std::string expected = round == 0 ? "嗯，我听见了。\n" + c.notice : "嗯，我听见了。";
            EXPECT_EQ(stage->last_said(), expected) << "round " << round;
            EXPECT_EQ(shell->finished_replies.back().first, expected) << "round " << round;
        }
        EXPECT_EQ(stored_turns(), (std::vector<std::string>{"在吗|嗯，我听见了。", "在吗|嗯，我听见了。"}));
    }

    // Once the service works again, the next failure is told again.
    server.respond("/chat/completions", {{401, "{}"}, {200, completion("在的")}, {401, "{}"}});
    with_service();
    jobs.clear();
    std::vector<std::string> said;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(chat->submit("在吗"));
        answer(jobs.size() - 1);
        said.push_back(stage->last_said());
    }
    const std::string told = "嗯，我听见了。\nAI 密钥被拒绝，请在控制面板里重新设置。";
    EXPECT_EQ(said, (std::vector<std::string>{told, "在的", told}));
}

} // namespace
} // namespace velquin
