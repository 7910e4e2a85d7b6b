/*
 * Runs the chat client against a loopback HTTP server and checks what it sends, when it asks again
 * and what it prints. Service holds the server, builds clients whose settings point at it, and
 * records retry pauses instead of sleeping them. A typical test queues canned responses, makes one
 * call through Service::chat, then compares the reply, the console lines and the requests the
 * server saw. The responses must be queued before the call, and the Service must outlive its
 * client, whose sleep function writes into it.
 */
#include "chat/ai_client.hpp"
#include "common/text.hpp"
#include "support/loopback_http_server.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <map>

namespace velquin
{
namespace
{

using testing::CannedResponse;
using testing::LoopbackHttpServer;
using Values = std::map<std::string, std::string>;

// A distinctive value, so that a plain text search through bodies, headers and console output
// finds any place the key has slipped into.
constexpr const char* API_KEY = "sk-test-secret-4711";

// The returned function owns the map, so it stays valid after the caller's values are gone. A
// missing key gives nullopt while a key set to "" gives an empty string; the client treats the two
// differently.
SettingLookup lookup_in(Values values)
{
    return [values = std::move(values)](const std::string& key) -> std::optional<std::string> {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

CannedResponse answer(const std::string& content)
{
    // The extra pair of braces around the message makes "choices" a list holding one object. With
    // one pair fewer it would become an object, and the client would see the wrong shape.
    json_io::Json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return {200, body.dump()};
}

std::vector<std::string> lines_of(const std::string& output)
{
    auto lines = text::split(output, "\n");
    // Output that ends in a newline splits into one empty piece too many: "a\n" gives "a" and "".
    // Only that last piece goes, so a blank line printed in between still shows up in a
    // comparison.
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

/// A loopback server playing the chat and weather services, and a client pointed at it.
struct Service {
    LoopbackHttpServer server;
    // The seconds asked for before each retry, in order; no time really passes for them.
    std::vector<double> pauses;

    // Entries in extra replace the defaults of the same key, so a test names only what it changes.
    // The environment is a separate lookup and starts empty, which keeps the variables of the
    // machine running the tests out of the result.
    AIChatClient client(Values extra = {}, Values environment = {})
    {
        Values settings = {{"DEEPSEEK_API_KEY", API_KEY}, {"DEEPSEEK_BASE_URL", server.url()}, {"PERSONA_PROMPT", "P"}};
        for (auto& [key, value] : extra) {
            settings[key] = value;
        }
        AIChatClientOptions options;
        options.setting = lookup_in(std::move(settings));
        options.environment = lookup_in(std::move(environment));
        options.weather = {server.url("/v1/search"), server.url("/v1/forecast")};
        // Captures this, so a client must not be used after its Service has gone.
        options.sleep = [this](double seconds) { pauses.push_back(seconds); };
        return AIChatClient(std::move(options));
    }

    /// Runs one call and returns its reply with the console lines it printed.
    std::pair<std::optional<std::string>, std::vector<std::string>> chat(
        const AIChatClient& client, const std::string& message, const std::optional<std::string>& hint = std::nullopt)
    {
        ::testing::internal::CaptureStdout();
        // The call has to sit between starting and reading the capture; lines printed outside that
        // span would be lost to the comparison.
        auto reply = client.chat(message, std::nullopt, hint);
        return {reply, lines_of(::testing::internal::GetCapturedStdout())};
    }

    // Counts the chat path alone, so weather requests to the same server do not disturb it.
    std::size_t chat_requests() const { return server.requests_to("/chat/completions").size(); }
};

TEST(AIChatNetTest, SendsTheExactRequest)
{
    // Streaming adds only its flag at the end; switched off, the body is the one-piece request of old.
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming);
        Service service;
        service.server.respond("/chat/completions", {answer("  在呢 \n")});
        const AIChatClient client = service.client({{"AI_STREAM", streaming ? "true" : "false"}});
        const auto [reply, lines] = service.chat(client, "你好😀 \"ok\"", std::string("开心"));
        // The blanks and the newline around the served text are trimmed from the reply.
        EXPECT_EQ(reply, "在呢");
        EXPECT_TRUE(lines.empty());

        const auto requests = service.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/chat/completions");
        EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + API_KEY);
        // Key order, separators and \u escapes (with a surrogate pair) as Python's json.dumps writes them.
        const std::string& body = request.body;
        // Only the start and the end of the body are pinned as text; the messages between them are
        // compared as parsed JSON further down.
        EXPECT_TRUE(text::starts_with(body,
            R"({"model": "deepseek-v4-flash", "messages": [{"role": "system", "content": "P\n\u56de\u590d\u98ce\u683c)"))
            << body.substr(0, 120);
        EXPECT_TRUE(text::ends_with(body,
            R"({"role": "user", "content": "\u4f60\u597d\ud83d\ude00 \"ok\""}], "max_tokens": 80, )"
            R"("thinking": {"type": "disabled"}, "temperature": 0.5)"
                + std::string(streaming ? R"(, "stream": true})" : "}")))
            << body.substr(body.size() > 160 ? body.size() - 160 : 0);
        EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        EXPECT_EQ(json_io::parse(body)["messages"], client.request_messages("你好😀 \"ok\"", std::string("开心")));
        // The key travels in the Authorization header only.
        EXPECT_EQ(body.find(API_KEY), std::string::npos);
        EXPECT_EQ(request.target.find(API_KEY), std::string::npos);
        for (const auto& [name, value] : request.headers) {
            if (name != "Authorization") {
                EXPECT_EQ(value.find(API_KEY), std::string::npos) << name;
            }
        }
    }
}

TEST(AIChatNetTest, BaseUrlWithTrailingSlashesPostsToOnePath)
{
    // The slashes at the end of the base address must be dropped before the path is added;
    // otherwise the request would go to "//chat/completions" and miss the counted path.
    for (const char* suffix : {"/", "//"}) {
        SCOPED_TRACE(suffix);
        Service service;
        service.server.respond("/chat/completions", {answer("ok")});
        const AIChatClient client = service.client({{"DEEPSEEK_BASE_URL", service.server.url(suffix)}});
        EXPECT_EQ(service.chat(client, "hi").first, "ok");
        EXPECT_EQ(service.chat_requests(), 1u);
    }
}

// Status 429 and the listed 5xx statuses are asked again once, the 4xx ones of a wrong request or
// key are not. Both kinds print the same first line, so the number of requests and the reply tell
// them apart.
TEST(AIChatNetTest, HttpErrorsRetryOnlyTheTransientStatuses)
{
    struct Case {
        int status;
        bool retried;
    };
    for (const Case c : {Case{400, false},
             Case{401, false},
             Case{404, false},
             Case{429, true},
             Case{500, true},
             Case{502, true},
             Case{503, true},
             Case{504, true}}) {
        SCOPED_TRACE(c.status);
        Service service;
        // The second response is the proof of a retry: its text can reach the reply only if the
        // client asked twice.
        service.server.respond("/chat/completions", {{c.status, "{\"error\": \"x\"}"}, answer("second")});
        const auto [reply, lines] = service.chat(service.client(), "hi");
        const std::string first_line = "[AI] API HTTP " + std::to_string(c.status) + ", attempt=1/2";
        EXPECT_EQ(lines, std::vector<std::string>{first_line});
        EXPECT_EQ(service.chat_requests(), c.retried ? 2u : 1u);
        EXPECT_EQ(reply, c.retried ? std::optional<std::string>("second") : std::nullopt);
        // One retry means one pause of 0.15 s; without a retry the list stays empty.
        EXPECT_EQ(service.pauses, c.retried ? std::vector<double>{0.15} : std::vector<double>{});
    }
}

// The time-out setting is a budget for the call, not for each attempt: with 4 s the first attempt
// gets 2.72 s and the second 1.5 s.
TEST(AIChatNetTest, TimeOutOnBothAttemptsGivesTwoLinesAndNoReply)
{
    Service service;
    service.server.respond("/chat/completions", {{200, "{}", "application/json", 30.0}});
    const AIChatClient client = service.client({{"DEEPSEEK_TIMEOUT", "4"}});
    const auto start = std::chrono::steady_clock::now();
    const auto [reply, lines] = service.chat(client, "hi");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(reply, std::nullopt);
    EXPECT_EQ(lines,
        (std::vector<std::string>{
            "[AI] API network failure: timeout, attempt=1/2", "[AI] API network failure: timeout, attempt=2/2"}));
    EXPECT_EQ(service.chat_requests(), 2u);
    EXPECT_EQ(service.pauses, std::vector<double>{0.15});
    // The waits add up to 4.22 s, just above this bound; the 0.15 s pause is recorded but not
    // slept. A client that gave up after one attempt would fail here.
    EXPECT_GT(seconds, 4.1);
    EXPECT_LT(seconds, 6.0); // the attempts' time-outs of 2.72 s and 1.5 s, not the server's delay
}

TEST(AIChatNetTest, RefusedConnectionRetriedWithinTheBudget)
{
    struct Case {
        const char* timeout;
        std::vector<std::string> lines;
    };
    // The budget decides the number of attempts before the first one starts: 6 s allows two, 3 s
    // allows one, and the printed "1/1" shows it.
    const Case cases[] = {
        {"6",
            {"[AI] API network failure: connection, attempt=1/2", "[AI] API network failure: connection, attempt=2/2"}},
        {"3", {"[AI] API network failure: connection, attempt=1/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        Service service;
        const AIChatClient client =
            service.client({{"DEEPSEEK_BASE_URL", testing::closed_port_url()}, {"DEEPSEEK_TIMEOUT", c.timeout}});
        const auto [reply, lines] = service.chat(client, "hi");
        EXPECT_EQ(reply, std::nullopt);
        EXPECT_EQ(lines, c.lines);
    }
}

// A response with status 200 is final even if nothing can be made of it. Missing or blank text is
// passed over silently, while a body that is no JSON or has the wrong types prints one line saying
// which.
TEST(AIChatNetTest, BlankAnswersAndBadBodiesGiveNoReplyWithoutRetry)
{
    struct Case {
        const char* why;
        std::string body;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty content", answer("").body, {}},
        {"blank content", answer(" \n\t　").body, {}},
        {"no choices", "{\"id\": 1}", {}},
        {"null message", R"({"choices": [{"message": null}]})", {}},
        {"no content", R"({"choices": [{"message": {"role": "assistant"}}]})", {}},
        {"not JSON", "<html>502 Bad Gateway</html>", {"[AI] API response invalid: json"}},
        {"empty choices list", R"({"choices": []})", {"[AI] API response invalid: shape"}},
        {"content not text", R"({"choices": [{"message": {"content": 5}}]})", {"[AI] API response invalid: shape"}},
        {"array body", "[1, 2]", {"[AI] API response invalid: shape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Service service;
        // If the client asked again, it would get this second answer and the reply would no longer
        // be empty.
        service.server.respond("/chat/completions", {{200, c.body}, answer("never asked")});
        const auto [reply, lines] = service.chat(service.client(), "hi");
        EXPECT_EQ(reply, std::nullopt);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(service.chat_requests(), 1u);
    }
}

TEST(AIChatNetTest, KeyNeverAppearsOnTheConsole)
{
    Service service;
    // The service repeats the key in its error body, so a client that printed the body would give
    // the key away.
    service.server.respond("/chat/completions", {{401, std::string("{\"error\": \"bad key ") + API_KEY + "\"}"}});
    const auto [reply, lines] = service.chat(service.client(), "hi");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(API_KEY), std::string::npos);
}

// A weather question is answered from the two weather requests, with or without a usable chat key.
TEST(AIChatNetTest, WeatherQuestionsNeverReachTheChatService)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Service service;
        service.server.respond("/chat/completions", {answer("chat")});
        service.server.respond(
            "/v1/search", {{200, R"({"results": [{"name": "北京", "latitude": 1, "longitude": 2}]})"}});
        service.server.respond("/v1/forecast",
            {{200,
                R"({"current": {"temperature_2m": 20}, "daily": {"weather_code": [0], "temperature_2m_max": [25],)"
                R"( "temperature_2m_min": [15], "precipitation_probability_max": [0]}})"}});
        // The settings still hold a key here, but the empty variable in the environment takes
        // precedence and switches the chat off.
        const AIChatClient client = enabled ? service.client() : service.client({}, {{"DEEPSEEK_API_KEY", ""}});
        EXPECT_EQ(client.enabled(), enabled);
        EXPECT_EQ(service.chat(client, "北京天气").first, "北京今天晴，当前20°C，15~25°C，最高降雨概率0%。");
        EXPECT_EQ(service.chat_requests(), 0u);
        // Two requests in all and none of them for chat: the place is looked up first, then its
        // forecast is fetched.
        EXPECT_EQ(service.server.requests().size(), 2u);
    }
}

TEST(AIChatNetTest, DisabledClientSendsNothing)
{
    Service service;
    service.server.respond("/chat/completions", {answer("chat")});
    AIChatClient client = service.client();
    // The key and address stay in place, so only this call can explain that no request goes out.
    client.disable();
    EXPECT_EQ(service.chat(client, "你好").first, std::nullopt);
    EXPECT_TRUE(service.server.requests().empty());
}

} // namespace
} // namespace velquin
