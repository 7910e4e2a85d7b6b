/*
 * Checks the panel's two AI tests, the connection test and the reply test, against a loopback HTTP
 * server, comparing the exact texts shown to the user with the requests the server recorded.
 * `Service` ties the pieces together: a test first queues answers with `respond`, then calls
 * `connection` or `reply`, then reads `server.requests()`. The order matters, since the calls
 * block until an answer, a failure or the time-out. The instruction text, endpoint defaults,
 * failure texts and time-out field are checked as plain functions without a server.
 */
#include "common/json_io.hpp"
#include "common/text.hpp"
#include "panel/ai_connection_test.hpp"
#include "panel/reply_instruction.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_http_server.hpp"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

using testing::CannedResponse;
using testing::EnvGuard;
using testing::LoopbackHttpServer;

// The helpers below search recorded requests for this value, so it has to be distinctive enough
// not to turn up in a body, path or other header by chance.
constexpr const char* API_KEY = "sk-test-secret-4711";
constexpr const char* CONNECTION_TIMEOUT_TEXT = "AI 连接超时：网络或 DeepSeek 响应较慢。桌宠会自动走本地兜底回复。";

// Wraps `content` in the smallest body both tests accept. The brace depth matters: it makes
// `choices` an array holding one object, where one level less would make it an object. A positive
// `delay_seconds` holds the answer back.
CannedResponse answer(const std::string& content, double delay_seconds = 0.0)
{
    json_io::Json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return {200, body.dump(), "application/json", delay_seconds};
}

/// A loopback server playing the chat service, with both tests pointed at it.
struct Service {
    // Each `Service` has its own server and request log, which is why the loops below build a new
    // one per case: the counts then belong to that case alone.
    LoopbackHttpServer server;

    // Passing no model selects the default, so requests made through this helper carry
    // `deepseek-v4-flash`.
    AiEndpoint endpoint() const { return ai_endpoint(server.url(), std::nullopt); }
    // One queued answer can serve several calls; tests that call `connection` and then `reply`
    // after a single `respond` rely on that.
    void respond(std::vector<CannedResponse> responses) { server.respond("/chat/completions", std::move(responses)); }

    std::string connection(double timeout = 2.0, const std::string& key = API_KEY)
    {
        return _test_ai_request(endpoint(), key, timeout);
    }
    // Style and length are fixed to `short`; tests that need other values, or another model, call
    // `_test_reply_request` directly.
    std::string reply(const std::string& line = "hi", double timeout = 2.0, const std::string& key = API_KEY)
    {
        return _test_reply_request(endpoint(), key, line, "short", "short", timeout);
    }
};

/// The number between "用时 " and " 秒" of a success text, as written.
std::string elapsed_text(const std::string& result)
{
    // Offsets are in bytes. In "用时 0.3 秒" the prefix starts at 0 and takes 7 bytes, and " 秒" is
    // found at 10, so 10 - 0 - 7 = 3 bytes remain: "0.3". A missing marker gives an empty string,
    // which fails the callers' length check.
    const std::string before = "用时 ";
    const auto start = result.find(before);
    const auto end = result.find(" 秒");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return {};
    }
    return result.substr(start + before.size(), end - start - before.size());
}

void expect_key_only_in_authorization(const testing::RecordedRequest& request)
{
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + API_KEY);
    EXPECT_EQ(request.body.find(API_KEY), std::string::npos);
    EXPECT_EQ(request.target.find(API_KEY), std::string::npos);
    for (const auto& [name, value] : request.headers) {
        // The comparison is case-sensitive, so the header must be recorded with exactly this
        // spelling to be skipped.
        if (name != "Authorization") {
            EXPECT_EQ(value.find(API_KEY), std::string::npos) << name;
        }
    }
}

TEST(ReplyInstructionTest, FourLinesWithFallbacksForUnknownValues)
{
    const std::string first = "用户可以问任何普通问题。先直接回答，不要把话题限制在桌宠功能或陪伴聊天。";
    const std::string last = "不要解释规则，不要提模型、系统、提示词或聊天记录。";
    const std::string warm = "你叫‘Velquin’，温柔、亲近、有陪伴感，像真实聊天一样回复。";
    const std::string short_length = "尽量 1 句，最多 2 句。";
    struct Case {
        const char* style;
        const char* length;
        std::string style_line;
        std::string length_line;
    };
    // Style and length fall back independently: `lively` with `Long` keeps its own style line but
    // gets the short length line, because the lookup is case-sensitive. Unknown and empty values
    // end in the warm style and the short length.
    const Case cases[] = {
        {"clingy",
            "long",
            "你可以稍微黏人、会撒娇、会表达在意，但不要油腻。",
            "可以多说一点，但仍保持聊天感，不写长篇说明。"},
        {"useful", "normal", "你要先有用、直接解决问题，再保留一点温柔陪伴感。", "1 到 3 句，短一点，自然一点。"},
        {"short", "short", "你回复要干净简短，少废话，像聊天软件里自然回一句。", short_length},
        {"lively", "Long", "你叫‘Velquin’，轻快活泼，可以俏皮一点，但不要吵。", short_length},
        {"gentle", "medium", warm, short_length}, // the pet's aliases are unknown here
        {"", "", warm, short_length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + "/" + c.length);
        EXPECT_EQ(
            reply_instruction(c.style, c.length), first + "\n" + c.style_line + "\n" + c.length_line + "\n" + last);
    }
}

TEST(AiEndpointTest, DefaultsAndNormalisation)
{
    struct Case {
        std::optional<std::string> base_url;
        std::optional<std::string> model;
        std::string expected_base;
        std::string expected_model;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "https://api.deepseek.com", "deepseek-v4-flash"},
        {"  ", "", "https://api.deepseek.com", "deepseek-v4-flash"},
        {" http://h:1/v1/// ", " deepseek-chat ", "http://h:1/v1", "deepseek-v4-flash"},
        {"http://h:1/", "deepseek-reasoner", "http://h:1", "deepseek-reasoner"},
        {"///", "Deepseek-Chat", "", "Deepseek-Chat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base_url.value_or("<missing>"));
        const AiEndpoint endpoint = ai_endpoint(c.base_url, c.model);
        EXPECT_EQ(endpoint.base_url, c.expected_base);
        EXPECT_EQ(endpoint.model, c.expected_model);
    }
    EXPECT_EQ(completions_url(ai_endpoint(std::nullopt, std::nullopt)), "https://api.deepseek.com/chat/completions");
}

TEST(AiConnectionNetTest, ConnectionTestSendsTheExactRequest)
{
    Service service;
    // The padding around the content must be gone from the result. The 0.25 s delay shows as at
    // least 0.2 whether the time is rounded or truncated to one decimal.
    service.respond({answer(" 正常了 \n", 0.25)});
    const std::string result = service.connection();

    const auto requests = service.server.requests();
    // ASSERT rather than EXPECT: it leaves the test before `requests[0]` would index an empty
    // list.
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/chat/completions");
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
    expect_key_only_in_authorization(request);
    EXPECT_EQ(request.body,
        R"({"model": "deepseek-v4-flash", "messages": [{"role": "system", "content": )"
        R"("\u53ea\u56de\u590d\u4e24\u4e2a\u5b57\uff1a\u6b63\u5e38"}, {"role": "user", "content": "\u6d4b\u8bd5"}], )"
        R"("max_tokens": 10, "thinking": {"type": "disabled"}, "temperature": 0.1})");

    // The time differs from run to run, so it is cut out of the result and put back into the
    // expected text; everything around it is still compared exactly.
    const std::string elapsed = elapsed_text(result);
    EXPECT_EQ(result, "AI 连接正常，用时 " + elapsed + " 秒。\n返回：正常了");
    // Seconds with one decimal, covering the server's delay.
    ASSERT_EQ(elapsed.size(), 3u) << elapsed;
    EXPECT_EQ(elapsed[1], '.');
    EXPECT_GE(std::stod(elapsed), 0.2);
    EXPECT_LT(std::stod(elapsed), 2.0);
}

TEST(AiConnectionNetTest, ReplyTestSendsTheExactRequest)
{
    Service service;
    service.respond({answer(" 我在呢～ ")});
    const std::string line = "  你好😀 \"ok\" \n";
    const std::string result =
        _test_reply_request(ai_endpoint(service.server.url(), "my-model"), API_KEY, line, "clingy", "long", 2.0);

    const auto requests = service.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/chat/completions");
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
    expect_key_only_in_authorization(request);
    const std::string& body = request.body;
    // The body is checked by its start and its end here; the long instruction in between is
    // covered below by parsing the body and comparing it with `reply_instruction`.
    EXPECT_TRUE(text::starts_with(
        body, R"({"model": "my-model", "messages": [{"role": "system", "content": "\u7528\u6237\u53ef\u4ee5)"))
        << body.substr(0, 120);
    // The typed line trimmed, the long length's budget, the reply test's temperature.
    EXPECT_TRUE(text::ends_with(body,
        R"(\u804a\u5929\u8bb0\u5f55\u3002"}, {"role": "user", "content": "\u4f60\u597d\ud83d\ude00 \"ok\""}], )"
        R"("max_tokens": 180, "thinking": {"type": "disabled"}, "temperature": 0.8})"))
        << body.substr(body.size() > 200 ? body.size() - 200 : 0);
    EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const json_io::Json sent = json_io::parse(body);
    ASSERT_EQ(sent["messages"].size(), 2u);
    EXPECT_EQ(sent["messages"][0]["content"], reply_instruction("clingy", "long"));

    const std::string elapsed = elapsed_text(result);
    EXPECT_EQ(elapsed.size(), 3u) << elapsed;
    // Both the typed line and the answer are shown trimmed, while the quotes inside the line
    // appear without the backslashes used in the JSON.
    EXPECT_EQ(result, "测试完成，用时 " + elapsed + " 秒。\n我：你好😀 \"ok\"\n她：我在呢～");
}

TEST(AiConnectionNetTest, ReplyTestSendsTheLengthsTokenBudget)
{
    // "long" is covered with the exact request; an unknown length gets the short budget.
    const std::pair<const char*, int> cases[] = {{"normal", 120}, {"short", 80}, {"huge", 80}};
    for (const auto& [length, tokens] : cases) {
        SCOPED_TRACE(length);
        Service service;
        service.respond({answer("ok")});
        _test_reply_request(service.endpoint(), API_KEY, "hi", "warm", length, 2.0);
        const auto requests = service.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(json_io::parse(requests[0].body)["max_tokens"], tokens);
    }
}

TEST(AiConnectionNetTest, HttpErrorStatuses)
{
    struct Case {
        int status;
        std::string connection;
    };
    // 401 and 403 share one text and 429 has its own; the remaining statuses are reported by
    // number.
    const Case cases[] = {
        {401, "AI 连接失败：Key 不正确或没有权限。"},
        {403, "AI 连接失败：Key 不正确或没有权限。"},
        {429, "AI 连接失败：请求太频繁或额度限制。"},
        {500, "AI 连接失败：接口返回 500。"},
        {404, "AI 连接失败：接口返回 404。"},
    };
    const std::string error_body = R"({"error": {"message": "no"}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A success waits behind the error: a retry would reach it.
        Service connection;
        connection.respond({{c.status, error_body}, answer("never asked")});
        EXPECT_EQ(connection.connection(), c.connection);
        EXPECT_EQ(connection.server.requests().size(), 1u);

        // A second server, so that the reply test also meets the error first instead of the
        // success queued behind it.
        Service reply;
        reply.respond({{c.status, error_body}, answer("never asked")});
        // Unlike the connection test, the reply test shows the error body as received, here the
        // raw JSON.
        EXPECT_EQ(reply.reply(), "测试失败：HTTP " + std::to_string(c.status) + "\n" + error_body);
        EXPECT_EQ(reply.server.requests().size(), 1u);
    }
}

TEST(AiConnectionNetTest, ReplyTestShowsTheFirst300CharactersOfAnErrorBody)
{
    std::string long_body = "\xff"; // not UTF-8
    for (int i = 0; i < 400; ++i) {
        long_body += "错";
    }
    std::string expected = "\xEF\xBF\xBD"; // U+FFFD
    // The replacement character for the bad byte counts towards the limit: 1 + 299 = 300
    // characters, out of the 401 sent. The limit is in characters, not bytes; each "错" takes three
    // bytes in UTF-8.
    for (int i = 0; i < 299; ++i) {
        expected += "错";
    }
    Service service;
    service.respond({{401, long_body, "text/plain"}});
    EXPECT_EQ(service.reply(), "测试失败：HTTP 401\n" + expected);
}

TEST(AiConnectionNetTest, ReplyTestMasksAKeyEchoedInAnErrorBody)
{
    Service service;
    service.respond({{401, std::string("bad key ") + API_KEY + "!"}});
    // The text around the key survives, so the key is replaced in place rather than the whole body
    // being dropped.
    EXPECT_EQ(service.reply(), "测试失败：HTTP 401\nbad key ***!");
}

TEST(AiConnectionNetTest, SlowServiceTimesOut)
{
    Service service;
    service.respond({answer("late", 5.0)});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(service.connection(0.5), CONNECTION_TIMEOUT_TEXT);
    EXPECT_EQ(service.reply("hi", 0.5), "测试失败：等待回应超时（timeout）");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two calls at 0.5 s each take about 1 s; waiting out even one answer would take 5 s.
    EXPECT_LT(seconds, 3.0); // the given time-out, not the server's delay
    // One request per call: a time-out is not retried.
    EXPECT_EQ(service.server.requests().size(), 2u);
}

TEST(AiConnectionNetTest, AnswersWithoutAReplyOrOfTheWrongShape)
{
    struct Case {
        const char* why;
        std::string body;
        std::string connection;
        std::string reply;
    };
    // A missing `choices` or a null `content` counts as an empty reply: the connection test then
    // shows "正常" and the reply test says nothing came back. A present but empty `choices` list,
    // non-text content or a top-level array is a wrong shape and fails both. The blank content
    // includes a full-width space, so trimming has to cover more than ASCII.
    const Case cases[] = {
        {"empty content", answer("").body, "返回：正常", "她：没有返回内容"},
        {"blank content", answer(" \n\t　").body, "返回：正常", "她：没有返回内容"},
        {"no choices", R"({"id": 1})", "返回：正常", "她：没有返回内容"},
        {"null content", R"({"choices": [{"message": {"content": null}}]})", "返回：正常", "她：没有返回内容"},
        {"empty choices list",
            R"({"choices": []})",
            "AI 连接失败：回答格式不对（wrong_shape）。",
            "测试失败：回答格式不对（wrong_shape）"},
        {"content not text",
            R"({"choices": [{"message": {"content": 5}}]})",
            "AI 连接失败：回答格式不对（wrong_shape）。",
            "测试失败：回答格式不对（wrong_shape）"},
        {"array body", "[1, 2]", "AI 连接失败：回答格式不对（wrong_shape）。", "测试失败：回答格式不对（wrong_shape）"},
        {"not JSON",
            "<html>502 Bad Gateway</html>",
            "AI 连接失败：回答不是 JSON（not_json）。",
            "测试失败：回答不是 JSON（not_json）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Service service;
        service.respond({{200, c.body}});
        const std::string connection = service.connection();
        const std::string reply = service.reply();
        // Only the ends are compared, because the success texts begin with a varying elapsed time.
        EXPECT_TRUE(text::ends_with(connection, c.connection)) << connection;
        EXPECT_TRUE(text::ends_with(reply, c.reply)) << reply;
    }
}

TEST(AiConnectionNetTest, RefusedConnection)
{
    const AiEndpoint endpoint = ai_endpoint(testing::closed_port_url(), std::nullopt);
    EXPECT_EQ(_test_ai_request(endpoint, API_KEY, 2.0), "AI 连接失败：连接不上或连接中断（connection）。");
    // The reply test's failure text uses the same wording as the connection test's but has no
    // closing "。".
    EXPECT_EQ(_test_reply_request(endpoint, API_KEY, "hi", "short", "short", 2.0),
        "测试失败：连接不上或连接中断（connection）");
}

TEST(AiConnectionNetTest, BaseUrlWithTrailingSlashesPostsToOnePath)
{
    for (const char* suffix : {"/", "//"}) {
        SCOPED_TRACE(suffix);
        Service service;
        service.respond({answer("ok")});
        // Any slash left on the base would show up as "//chat/completions" in the recorded target.
        const AiEndpoint endpoint = ai_endpoint(service.server.url(suffix), std::nullopt);
        EXPECT_TRUE(text::ends_with(_test_ai_request(endpoint, API_KEY, 2.0), "返回：ok"));
        const auto requests = service.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/chat/completions");
    }
}

TEST(AiConnectionNetTest, KeyWithControlCharactersIsNeverSent)
{
    Service service;
    service.respond({answer("ok")});
    // The key with a NUL needs its explicit length of 5; built from the literal alone it would
    // stop at the NUL and become the harmless "sk". The trailing newline in "sk-1\n" is refused
    // rather than trimmed away.
    const std::vector<std::string> keys = {"sk-1\r\nX-Injected: yes", "sk-1\n", std::string("sk\0-1", 5), "sk-1\x7f"};
    for (const std::string& key : keys) {
        EXPECT_EQ(service.connection(2.0, key), "AI 连接失败：Key 里有换行或控制字符（bad_key）。");
        EXPECT_EQ(service.reply("hi", 2.0, key), "测试失败：Key 里有换行或控制字符（bad_key）");
    }
    // The server would have answered, so an empty log shows the key is rejected before a request
    // goes out.
    EXPECT_TRUE(service.server.requests().empty());
}

// Stricter than `expect_key_only_in_authorization`: the header must be absent altogether, since an
// empty one would not equal `nullopt`.
void expect_no_key_anywhere(const testing::RecordedRequest& request)
{
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.body.find(API_KEY), std::string::npos);
    EXPECT_EQ(request.target.find(API_KEY), std::string::npos);
    for (const auto& [name, value] : request.headers) {
        EXPECT_EQ(value.find(API_KEY), std::string::npos) << name;
    }
}

TEST(AiConnectionNetTest, LocalServiceIsTestedWithoutAKey)
{
    Service service;
    service.respond({answer("正常")});
    EXPECT_TRUE(ai_tests_can_run(service.endpoint(), ""));
    EXPECT_TRUE(text::ends_with(service.connection(2.0, ""), "返回：正常"));
    EXPECT_TRUE(text::starts_with(service.reply("你好", 2.0, ""), "测试完成"));
    const auto requests = service.server.requests_to("/chat/completions");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
    }
    // A key set for a local service still goes with it: the request stays on this machine.
    (void)service.connection();
    // The count covers the two keyless calls above as well, so the request with the key is at
    // index 2.
    ASSERT_EQ(service.server.requests().size(), 3u);
    expect_key_only_in_authorization(service.server.requests()[2]);

    struct Row {
        const char* base_url;
        bool runs_without_key;
    };
    // `localhost`, a private network address and a `.local` name run without a key. The empty base
    // turns into the default public service, so it needs one, as do public hosts over either http
    // or https.
    const Row rows[] = {
        {"http://localhost:11434/v1", true},
        {"http://192.168.1.20:8080/v1", true},
        {"http://studio.local:1234/v1", true},
        {"", false},
        {"https://api.example.com/v1", false},
        {"http://chat.example.com/v1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base_url);
        const AiEndpoint endpoint = ai_endpoint(std::string(row.base_url), std::nullopt);
        EXPECT_EQ(ai_tests_can_run(endpoint, ""), row.runs_without_key);
        EXPECT_TRUE(ai_tests_can_run(endpoint, API_KEY));
    }
}

TEST(AiConnectionNetTest, KeyNeverGoesInTheClearToAPublicAddress)
{
    // The public host is reached through a loopback proxy, which records exactly what would cross the network.
    LoopbackHttpServer proxy;
    // A client sends a plain http request to a proxy with the full URL as its target, so the
    // answers are registered under that URL instead of a path.
    const std::string target = "http://chat.example.com/v1/chat/completions";
    const EnvGuard http_proxy("http_proxy", proxy.url());
    // Both spellings of the bypass list are cleared, because an entry matching the host would send
    // the request past the proxy.
    const EnvGuard no_proxy("no_proxy", std::nullopt);
    const EnvGuard no_proxy_upper("NO_PROXY", std::nullopt);
    const AiEndpoint endpoint = ai_endpoint(std::string("http://chat.example.com/v1/"), std::nullopt);

    proxy.respond(target, {{401, R"({"error": "missing key"})"}});
    // With the key held back, the connection test shows the note in place of its usual 401 text;
    // the reply test keeps status and body and adds the note as a last line.
    EXPECT_EQ(_test_ai_request(endpoint, API_KEY, 2.0), "AI 连接失败：" + std::string(KEY_WITHHELD_NOTE));
    EXPECT_EQ(_test_reply_request(endpoint, API_KEY, "hi", "short", "short", 2.0),
        "测试失败：HTTP 401\n{\"error\": \"missing key\"}\n" + std::string(KEY_WITHHELD_NOTE));
    // A service there that needs no key still answers.
    proxy.respond(target, {answer("正常")});
    EXPECT_TRUE(text::ends_with(_test_ai_request(endpoint, API_KEY, 2.0), "返回：正常"));

    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, target);
        expect_no_key_anywhere(request);
    }
}

TEST(AiFailureTextTest, AnyTimedOutTextCountsAsATimeOut)
{
    EXPECT_EQ(connection_failure_text("timeout"), CONNECTION_TIMEOUT_TEXT);
    // Matching ignores case and accepts "timed out" as well as the `timeout` code. A code without
    // a text of its own, as in the last check, is shown as it is.
    EXPECT_EQ(connection_failure_text("Read Timed Out"), CONNECTION_TIMEOUT_TEXT);
    EXPECT_EQ(connection_failure_text("dns"), "AI 连接失败：找不到服务器（dns）。");
    EXPECT_EQ(reply_failure_text("something new"), "测试失败：请求失败（something new）");
}

TEST(ReplyTestTimeoutTest, FieldTextReadAsTruncatedSecondsWithinBounds)
{
    struct Case {
        const char* field;
        int configured;
        int expected;
    };
    // Results stay within 3 to 15 seconds: "7.9" is truncated to 7, "1" is raised to 3 and "40"
    // lowered to 15. Text that is not a finite number, including "nan" and "inf", falls back to
    // the configured value. "1e300" is finite and gives 15; it has to be bounded before conversion
    // to `int`, which is undefined for a value that large.
    const Case cases[] = {
        {"7.9", 6, 7},
        {" 12 ", 6, 12},
        {"40", 6, 15},
        {"1", 6, 3},
        {"-4", 6, 3},
        {"1e300", 6, 15},
        {"abc", 6, 6},
        {"", 9, 9},
        {"nan", 9, 9},
        {"inf", 9, 9},
        {"x", 40, 15}, // the configured value is bounded too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(reply_test_timeout(c.field, c.configured), c.expected);
    }
}

} // namespace
} // namespace velquin::panel
