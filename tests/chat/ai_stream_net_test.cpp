// The chat client against a loopback service that streams its answer as server-sent events: pieces arrive in
// order as they are written, comments and a model's reasoning never show, a cut or stopped stream keeps what
// arrived, every failure is named for the person, and the key goes only where it may.

#include "chat/ai_client.hpp"
#include "chat/ai_service.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_http_server.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <map>

namespace velquin
{
namespace
{

using testing::CannedResponse;
using testing::EnvGuard;
using testing::LoopbackHttpServer;
using testing::sse_content_chunk;
using Values = std::map<std::string, std::string>;
using SteadyClock = std::chrono::steady_clock;

// Looked for in headers, bodies and console output, so it must not occur there for any other
// reason.
constexpr const char* API_KEY = "sk-stream-secret-0815";

// A missing key gives nullopt and a key set to "" gives an empty string. The last case about keys
// depends on that difference.
SettingLookup lookup_in(Values values)
{
    return [values = std::move(values)](const std::string& key) -> std::optional<std::string> {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// Unlike a normal setup this adds no key, so each test decides whether there is one. Retry pauses
// are skipped, which keeps them out of the measured times.
AIChatClient make_client(Values settings, Values environment = {})
{
    // emplace leaves a persona passed by the caller alone and fills in the short one only if there
    // is none.
    settings.emplace("PERSONA_PROMPT", "P");
    AIChatClientOptions options;
    options.setting = lookup_in(std::move(settings));
    options.environment = lookup_in(std::move(environment));
    // The tests here ask no weather question, so these loopback addresses only keep a stray one
    // from leaving the machine.
    options.weather = {"http://127.0.0.1:9/v1/search", "http://127.0.0.1:9/v1/forecast"};
    options.sleep = [](double) {};
    return AIChatClient(std::move(options));
}

/// A streamed answer of `pieces` with what real services add around them: a comment line, a reasoning delta,
/// a finish reason and the closing "[DONE]".
CannedResponse streamed(const std::vector<std::string>& pieces, double first_delay, double interval)
{
    CannedResponse response;
    response.content_type = "text/event-stream";
    response.delay_seconds = first_delay;
    // The gap between chunks, which lets a test tell pieces shown at once from pieces held back
    // until the end.
    response.chunk_seconds = interval;
    // This first chunk yields no partial: it has a comment and a delta with reasoning but no
    // content. It ends its event with "\r\n\r\n" while the closing chunk uses "\n\n", so both line
    // endings are read in one stream. Tests that cut the stream must count it.
    response.chunks.push_back(
        ": keep-alive\n\n"
        "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\",\"reasoning_content\":\"想想看\"}}]}"
        "\r\n\r\n");
    for (const std::string& piece : pieces) {
        response.chunks.push_back(sse_content_chunk(piece));
    }
    response.chunks.push_back("data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n");
    return response;
}

struct Partial {
    // The whole answer so far, not just the newest piece: after "从前" and "山里" it would hold both.
    std::string text;
    double seconds; ///< since the call began
};

// What one call gave back and what could be seen of it from outside: the partials as they came,
// the full duration and the captured console text.
struct Call {
    ChatOutcome outcome;
    std::vector<Partial> partials;
    double seconds = 0.0;
    std::string console;
};

/// One call; `stop_after` partials, the caller asks the stream to end.
Call run(const AIChatClient& client, std::optional<std::size_t> stop_after = std::nullopt)
{
    Call call;
    const auto start = SteadyClock::now();
    // Takes the start by value and serves for the partials and the whole call, so their times can
    // be subtracted from each other.
    auto since = [start] { return std::chrono::duration<double>(SteadyClock::now() - start).count(); };
    ::testing::internal::CaptureStdout();
    call.outcome = client.answer("讲个笑话", std::nullopt, std::nullopt, [&](const std::string& text) {
        call.partials.push_back({text, since()});
        // True asks for more and false ends the stream. With stop_after at 1, the first partial
        // makes the size 1, 1 < 1 is false, and the stream stops there. A stop_after of 0 would
        // also stop only after the first partial, as the check runs after the push.
        return !stop_after || call.partials.size() < *stop_after;
    });
    call.console = ::testing::internal::GetCapturedStdout();
    call.seconds = since();
    return call;
}

TEST(AIStreamNetTest, PiecesArriveInOrderAsTheyAreWritten)
{
    LoopbackHttpServer server;
    const std::vector<std::string> pieces = {"从前", "有座山，", "山里", "有只猫。"};
    server.respond("/v1/chat/completions", {streamed(pieces, 0.0, 0.2)});
    const AIChatClient client = make_client({{"DEEPSEEK_BASE_URL", server.url("/v1")}});
    const Call call = run(client);

    // An ASSERT, because the loop below indexes the partials by piece and front() needs at least
    // one.
    ASSERT_EQ(call.partials.size(), pieces.size()) << call.console;
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        joined += pieces[i];
        EXPECT_EQ(call.partials[i].text, joined) << "piece " << i;
        EXPECT_EQ(call.partials[i].text.find("想想看"), std::string::npos) << "reasoning is never shown";
    }
    ASSERT_TRUE(call.outcome.reply);
    EXPECT_EQ(*call.outcome.reply, joined);
    EXPECT_FALSE(call.outcome.cut);
    EXPECT_EQ(call.outcome.failure, AIFailure::None);
    // True for an answer that came from the chat service; the failed calls below expect false.
    EXPECT_TRUE(call.outcome.from_service);
    // Each piece shows when it is written, not when the answer is complete (pieces 200 ms apart).
    EXPECT_LT(call.partials.front().seconds, call.seconds - 0.5);
    for (std::size_t i = 1; i < call.partials.size(); ++i) {
        // The bound lies below the 0.2 s gap to leave room for scheduling, yet pieces delivered
        // together would show almost no gap and fail.
        EXPECT_GT(call.partials[i].seconds - call.partials[i - 1].seconds, 0.12) << "piece " << i;
    }
    const auto requests = server.requests_to("/v1/chat/completions");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find(R"(, "stream": true})"), std::string::npos);
    EXPECT_TRUE(call.console.empty()) << call.console;
}

TEST(AIStreamNetTest, CutOrStoppedStreamsKeepWhatArrived)
{
    const std::vector<std::string> pieces = {"第一句。", "第二句。", "第三句。", "第四句。"};
    {
        SCOPED_TRACE("the service drops the connection after two pieces");
        LoopbackHttpServer server;
        CannedResponse cut = streamed(pieces, 0.0, 0.2);
        // With 3 chunks sent, the text ends after the second sentence and neither a finish reason
        // nor "[DONE]" arrives, which is how the client can know the answer is not whole.
        cut.cut_after_chunks = 3; // the comment chunk and two pieces
        // The second answer is a trap: its text would show up if the client asked again after part
        // of an answer had already been shown.
        server.respond("/chat/completions", {cut, streamed({"不该再问"}, 0.0, 0.0)});
        const Call call = run(make_client({{"DEEPSEEK_BASE_URL", server.url()}}));
        EXPECT_EQ(call.outcome.reply, "第一句。第二句。");
        EXPECT_TRUE(call.outcome.cut);
        EXPECT_EQ(call.outcome.failure, AIFailure::None);
        EXPECT_EQ(server.requests_to("/chat/completions").size(), 1u) << "a cut stream is not asked again";
        EXPECT_NE(call.console.find("[AI] API stream cut"), std::string::npos) << call.console;
    }
    {
        SCOPED_TRACE("the caller stops after the first piece");
        LoopbackHttpServer server;
        server.respond("/chat/completions", {streamed(pieces, 0.0, 0.4)});
        const Call call = run(make_client({{"DEEPSEEK_BASE_URL", server.url()}}), 1);
        EXPECT_EQ(call.outcome.reply, "第一句。");
        EXPECT_TRUE(call.outcome.cut);
        ASSERT_EQ(call.partials.size(), 1u);
        // The next piece is due 0.4 s after the first, so ending within 0.3 s means the client did
        // not wait for it before closing.
        EXPECT_LT(call.seconds - call.partials[0].seconds, 0.3) << "the stream ends at once, not when it is done";
        EXPECT_EQ(server.requests_to("/chat/completions").size(), 1u);
    }
    {
        SCOPED_TRACE("a later piece that does not come within the time-out");
        LoopbackHttpServer server;
        CannedResponse slow;
        slow.content_type = "text/event-stream";
        slow.chunks = {sse_content_chunk("第一句。"), sse_content_chunk("第二句。")};
        // Longer than the 2 s time-out, so the second piece cannot be in time. A time-out after
        // some text is treated as a cut and not as a failure: the first sentence is kept.
        slow.chunk_seconds = 2.5;
        server.respond("/chat/completions", {slow});
        const Call call = run(make_client({{"DEEPSEEK_BASE_URL", server.url()}, {"DEEPSEEK_TIMEOUT", "2"}}));
        EXPECT_EQ(call.outcome.reply, "第一句。");
        EXPECT_TRUE(call.outcome.cut);
        // The call must end before the second piece is due at 2.5 s, and well before a second
        // attempt could time out.
        EXPECT_LT(call.seconds, 2.4);
    }
}

// A service may ignore the request to stream and send plain JSON. The answer is then taken whole
// and trimmed, and the partial callback is not called.
TEST(AIStreamNetTest, OnePieceAnswersAndStreamingOffWorkAsBefore)
{
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming);
        LoopbackHttpServer server;
        server.respond("/chat/completions", {{200, R"({"choices": [{"message": {"content": " 整段回答 "}}]})"}});
        const Call call =
            run(make_client({{"DEEPSEEK_BASE_URL", server.url()}, {"AI_STREAM", streaming ? "on" : "off"}}));
        EXPECT_EQ(call.outcome.reply, "整段回答");
        EXPECT_FALSE(call.outcome.cut);
        EXPECT_TRUE(call.partials.empty());
        const auto requests = server.requests_to("/chat/completions");
        ASSERT_EQ(requests.size(), 1u);
        // With streaming on, the first "stream" key must be the one that closes the body; the 2
        // skips the comma and space before its quote. If that ending were missing, npos + 2 would
        // wrap round to 1 and the comparison would fail. With streaming off the key must not
        // appear.
        EXPECT_EQ(requests[0].body.find("\"stream\""),
            streaming ? requests[0].body.rfind(", \"stream\": true}") + 2 : std::string::npos);
    }
}

TEST(AIStreamNetTest, FailuresAreNamedForThePerson)
{
    struct Case {
        const char* name;
        std::vector<CannedResponse> responses;
        // Sends the call to a port where nothing listens; the responses are then left empty, as
        // the server is not asked.
        bool refused;
        const char* timeout;
        AIFailure failure;
        long status;
    };
    // The first chunk comes after 3 s, beyond the 2 s time-out of its case, so no text has arrived
    // and the result is a failure, not a cut answer.
    CannedResponse late_first = streamed({"太晚了"}, 3.0, 0.0);
    const Case cases[] = {
        {"wrong key", {{401, R"({"error": {"message": "invalid key"}})"}}, false, "6", AIFailure::KeyRefused, 401},
        {"server error", {{500, "oops"}}, false, "6", AIFailure::ServiceError, 500},
        {"refused", {}, true, "6", AIFailure::Unreachable, 0},
        {"first piece too late", {late_first}, false, "2", AIFailure::Timeout, 0},
        {"error inside the stream",
            {{200, "data: {\"error\": {\"message\": \"model not found\"}}\n\n", "text/event-stream"}},
            false,
            "6",
            AIFailure::ServiceError,
            0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.respond("/chat/completions", c.responses);
        const std::string url = c.refused ? testing::closed_port_url() : server.url();
        const Call call = run(make_client({{"DEEPSEEK_BASE_URL", url}, {"DEEPSEEK_TIMEOUT", c.timeout}}));
        EXPECT_EQ(call.outcome.reply, std::nullopt);
        EXPECT_EQ(call.outcome.failure, c.failure);
        // Only an HTTP error leaves its status here. An error sent inside a stream that began with
        // 200 gives 0, like a connection that failed.
        EXPECT_EQ(call.outcome.status, c.status);
        EXPECT_FALSE(call.outcome.from_service);
    }
}

TEST(AIStreamNetTest, LocalServicesNeedNoKeyAndPublicPlainHttpNeverGetsOne)
{
    {
        SCOPED_TRACE("127.0.0.1 without a key");
        LoopbackHttpServer server;
        server.respond("/v1/chat/completions", {streamed({"本地回答"}, 0.0, 0.0)});
        const AIChatClient client =
            make_client({{"DEEPSEEK_BASE_URL", server.url("/v1")}, {"DEEPSEEK_MODEL", "qwen2.5:7b"}});
        // A loopback address is enough to enable the client, with no key set anywhere.
        EXPECT_TRUE(client.enabled());
        EXPECT_EQ(run(client).outcome.reply, "本地回答");
        const auto requests = server.requests_to("/v1/chat/completions");
        ASSERT_EQ(requests.size(), 1u);
        // The header must be absent altogether, not sent with an empty key.
        EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
        EXPECT_EQ(client.startup_line(), "AI：本地服务 127.0.0.1:" + std::to_string(server.port()) + "（qwen2.5:7b）");
    }
    {
        SCOPED_TRACE("127.0.0.1 with a key: it stays on this machine");
        LoopbackHttpServer server;
        server.respond("/chat/completions", {streamed({"好"}, 0.0, 0.0)});
        (void)run(make_client({{"DEEPSEEK_BASE_URL", server.url()}, {"DEEPSEEK_API_KEY", API_KEY}}));
        const auto requests = server.requests_to("/chat/completions");
        ASSERT_EQ(requests.size(), 1u);
        // Plain http is no obstacle here, because the address is local.
        EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + API_KEY);
    }
    {
        SCOPED_TRACE("a public http:// address, reached through a loopback proxy");
        LoopbackHttpServer proxy;
        // A client sends a proxy the full address as the request target, so the response is
        // registered under the whole URL and not under a path.
        proxy.respond("http://chat.example.com/v1/chat/completions", {{401, R"({"error": "no key"})"}});
        const EnvGuard http_proxy("http_proxy", proxy.url());
        // An exemption list in the environment of the test run could let the request bypass the
        // proxy, so both spellings are cleared until the end of this block.
        const EnvGuard no_proxy("no_proxy", std::nullopt);
        const EnvGuard no_proxy_upper("NO_PROXY", std::nullopt);
        const AIChatClient client =
            make_client({{"DEEPSEEK_BASE_URL", "http://chat.example.com/v1"}, {"DEEPSEEK_API_KEY", API_KEY}});
        // The client can tell before any request that it will hold the key back.
        EXPECT_TRUE(client.key_withheld());
        const Call call = run(client);
        const auto requests = proxy.requests();
        ASSERT_EQ(requests.size(), 1u) << call.console;
        EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
        for (const auto& [name, value] : requests[0].headers) {
            EXPECT_EQ(value.find(API_KEY), std::string::npos) << name;
        }
        EXPECT_EQ(requests[0].body.find(API_KEY), std::string::npos);
        // The service answers 401, which elsewhere means KeyRefused. Here the key was never sent,
        // so the failure names that instead of blaming the key.
        EXPECT_EQ(call.outcome.failure, AIFailure::KeyNotSent);
        EXPECT_EQ(call.console.find(API_KEY), std::string::npos);
    }
    {
        SCOPED_TRACE("a public address without a key, and an empty key variable for a local one");
        EXPECT_FALSE(make_client({{"DEEPSEEK_BASE_URL", "https://api.example.com"}}).enabled());
        // An empty key variable switches even a local service off, whereas a variable that is not
        // set leaves it on, as in the first case.
        EXPECT_FALSE(
            make_client({{"DEEPSEEK_BASE_URL", "http://127.0.0.1:11434/v1"}}, {{"DEEPSEEK_API_KEY", ""}}).enabled());
    }
}

TEST(AIServiceAddressTest, LocalAddressesAndNames)
{
    struct Row {
        const char* url;
        bool local;
        bool key_allowed;
        // For local hosts a well-known port selects a program name, otherwise host and port are
        // shown. User and password in the address must not appear in it.
        const char* name;
    };
    const Row rows[] = {
        {"https://api.deepseek.com", false, true, "DeepSeek"},
        {"http://api.deepseek.com", false, false, "DeepSeek"},
        {"http://127.0.0.1:11434/v1", true, true, "本地 Ollama"},
        {"http://localhost:8080/v1", true, true, "本地 llama.cpp"},
        {"http://LOCALHOST.:1234/v1", true, true, "本地 LM Studio"},
        {"http://[::1]:5000", true, true, "本地服务 ::1:5000"},
        {"http://10.1.2.3:8000/v1", true, true, "本地服务 10.1.2.3:8000"},
        {"http://172.16.0.9/v1", true, true, "本地服务 172.16.0.9"},
        {"http://172.31.255.1/v1", true, true, "本地服务 172.31.255.1"},
        {"http://172.32.0.1/v1", false, false, "172.32.0.1"},
        {"http://192.168.1.20:11434", true, true, "本地 Ollama"},
        {"http://192.169.1.20", false, false, "192.169.1.20"},
        {"http://gpu-box.local:8080", true, true, "本地 llama.cpp"},
        {"http://user:pw@127.0.0.1:9000/x", true, true, "本地服务 127.0.0.1:9000"},
        {"http://127.0.0.1.example.com/v1", false, false, "127.0.0.1.example.com"},
        {"http://notlocal/v1", false, false, "notlocal"},
        {"https://openrouter.ai/api/v1", false, true, "openrouter.ai"},
        {"127.0.0.1:8080", false, false, "127.0.0.1:8080"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(is_local_address(row.url), row.local);
        EXPECT_EQ(key_may_be_sent(row.url), row.key_allowed);
        EXPECT_EQ(service_display_name(row.url), row.name);
    }
}

// Lines may end in "\r\n", "\n" or a lone "\r", and the space after "data:" is optional. Each data
// line is handed over by itself, while comments and event lines give nothing.
TEST(AIServiceAddressTest, EventStreamLinesSplitAnywhere)
{
    const std::string stream = ": ping\r\ndata: {\"a\":1}\r\n\r\nevent: x\ndata:[DONE]\rdata: last";
    // Fed in every split of two pieces, the payloads are always the same.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        EventStreamReader reader;
        std::vector<std::string> payloads;
        auto collect = [&payloads](std::string_view data) {
            // Copies the bytes, so the comparison does not rest on a view into the reader's buffer
            // after the callback has returned.
            payloads.emplace_back(data);
            return true;
        };
        reader.feed(std::string_view(stream).substr(0, cut), collect);
        reader.feed(std::string_view(stream).substr(cut), collect);
        // The last line has no line end, so "last" is handed over only once the reader is told
        // that nothing follows.
        reader.finish(collect);
        EXPECT_EQ(payloads, (std::vector<std::string>{"{\"a\":1}", "[DONE]", "last"}));
    }
}

} // namespace
} // namespace velquin
