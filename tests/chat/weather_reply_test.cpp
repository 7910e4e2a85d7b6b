/*
 * Runs the whole weather reply against a loopback server that plays both the geocoder and the
 * forecast service. A message yields a place, the geocoder turns the place into coordinates, and
 * the forecast for those coordinates becomes the reply text. The tests check the two request
 * targets, the wording for good and defective data, and the console line printed when a lookup
 * fails. Most go through one helper that captures standard output around the call.
 */
#include "chat/weather.hpp"
#include "common/text.hpp"
#include "support/loopback_http_server.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::CannedResponse;
using testing::LoopbackHttpServer;

// The digits of the coordinates must reappear unchanged in the forecast request, so they are part
// of what is tested.
const std::string HANGZHOU =
    R"({"results": [{"name": "杭州", "admin1": "浙江", "latitude": 30.29365, "longitude": 120.16142}]})";

// Today light rain, tomorrow overcast and hot, the day after clear and cold; seven days as for a multi-day request.
const std::string WEEK = R"({"current": {"temperature_2m": 18.5}, "daily": {)"
                         R"("weather_code": [61, 3, 0, 1, 2, 3, 45],)"
                         R"( "temperature_2m_max": [22.5, 33, 30.4, 20, 20, 20, 20],)"
                         R"( "temperature_2m_min": [15.5, 20, 5, 10, 10, 10, 10],)"
                         R"( "precipitation_probability_max": [80, 10, null, 0, 0, 0, 0]}})";

// Pastes its arguments in as raw JSON, so arrays must be a list of members without the outer
// braces. Unless a row passes its own current object, replies about today show 9°C.
std::string daily(const std::string& arrays, const std::string& current = R"({"temperature_2m": 9})")
{
    return R"({"current": )" + current + R"(, "daily": {)" + arrays + "}}";
}

struct Outcome {
    std::optional<std::string> reply;
    std::string console;
};

// Only for messages that count as weather questions, since it expects the result to be handled.
// GoogleTest permits one stdout capture at a time, so the capture is closed before the check, and
// callers must not hold one of their own.
Outcome ask(LoopbackHttpServer& server, const std::string& message, double timeout = 5.0)
{
    ::testing::internal::CaptureStdout();
    const auto result =
        _desktop_weather_reply(message, timeout, {server.url("/v1/search"), server.url("/v1/forecast")});
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.handled);
    return {result.reply, console};
}

TEST(WeatherReplyNetTest, SendsBothRequestsWithKeysInOrder)
{
    LoopbackHttpServer server;
    server.respond("/v1/search", {{200, HANGZHOU}});
    server.respond("/v1/forecast", {{200, WEEK}});
    ask(server, "杭州天气");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The geocoder must come first, because its answer supplies the coordinates for the second
    // request. The place is escaped per UTF-8 byte: 杭 gives %E6%9D%AD.
    EXPECT_EQ(requests[0].target, "/v1/search?name=%E6%9D%AD%E5%B7%9E&count=1&language=zh&format=json");
    EXPECT_EQ(requests[1].target,
        "/v1/forecast?latitude=30.29365&longitude=120.16142"
        "&current=temperature_2m%2Capparent_temperature%2Cprecipitation%2Cweather_code"
        "&daily=weather_code%2Ctemperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_probability_max"
        "&forecast_days=3&timezone=auto");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("User-Agent"), "VelquinDesktopPet/1.0");
    }

    ask(server, "weather in New York today?");
    // Each successful ask adds two requests, so this one made numbers 2 and 3 and the next makes 4
    // and 5. The single canned answer for each path has to serve all three asks.
    EXPECT_EQ(server.requests()[2].target, "/v1/search?name=New+York&count=1&language=zh&format=json");
    ask(server, "杭州未来一周天气");
    // 一周 raises the forecast from 3 days to 7.
    EXPECT_TRUE(text::ends_with(server.requests()[5].target, "&forecast_days=7&timezone=auto"));
}

TEST(WeatherReplyNetTest, RepliesForEachCase)
{
    struct Case {
        const char* why;
        const char* message;
        CannedResponse places;
        CannedResponse forecast;
        const char* reply;
        const char* console;
    };
    // In the first row code 61 reads 小雨, and half-to-even rounding turns 18.5 into 18, 15.5 into
    // 16 and 22.5 into 22. Advice is a single sentence: the "rain beats heat" row has a high of 35
    // and a low of 3, yet only the umbrella is mentioned. A missing value shows as "--", but an
    // unknown probability drops its whole phrase. Gaps in the data give their own notices and
    // leave the console empty; only failed lookups print a line, ending in the kind of error.
    const Case cases[] = {
        {"today: current temperature and umbrella advice",
            "杭州天气",
            {200, HANGZHOU},
            {200, WEEK},
            "杭州（浙江）今天小雨，当前18°C，16~22°C，最高降雨概率80%。 出门带把伞。",
            ""},
        {"tomorrow: no current temperature, sun advice",
            "杭州明天天气怎么样",
            {200, HANGZHOU},
            {200, WEEK},
            "杭州（浙江）明天阴，20~33°C，最高降雨概率10%。 注意防晒补水。",
            ""},
        {"day after: unknown probability, warm advice",
            "杭州后天天气",
            {200, HANGZHOU},
            {200, WEEK},
            "杭州（浙江）后天晴，5~30°C。 注意保暖。",
            ""},
        {"multi-day: three days, no advice",
            "杭州未来三天天气",
            {200, HANGZHOU},
            {200, WEEK},
            "杭州（浙江）：今天小雨 16~22°C，降雨80%；明天阴 20~33°C，降雨10%；后天晴 5~30°C。",
            ""},
        {"multi-day with two days of data",
            "杭州一周天气",
            {200, HANGZHOU},
            {200, daily(R"("weather_code": [0, 95], "temperature_2m_max": [10], "temperature_2m_min": [1, 2])")},
            "杭州（浙江）：今天晴 1~10°C；明天雷雨 2~--°C。",
            ""},
        {"rain beats heat",
            "杭州天气",
            {200, HANGZHOU},
            {200,
                daily(R"("weather_code": [80], "temperature_2m_max": [35], "temperature_2m_min": [3],)"
                      R"( "precipitation_probability_max": [49.5])")},
            "杭州（浙江）今天阵雨，当前9°C，3~35°C，最高降雨概率50%。 出门带把伞。",
            ""},
        {"missing high: no sun advice, missing current",
            "杭州天气",
            {200, HANGZHOU},
            {200, daily(R"("weather_code": [2.9], "temperature_2m_min": [12])", "{}")},
            "杭州（浙江）今天多云，当前--°C，12~--°C。",
            ""},
        {"region inside the name is not repeated",
            "北京天气",
            {200, R"({"results": [{"name": "北京市", "admin1": "北京", "latitude": 39.9, "longitude": 116.4}]})"},
            {200, daily(R"("weather_code": [7], "temperature_2m_max": [20], "temperature_2m_min": [10])")},
            "北京市今天天气状况不明，当前9°C，10~20°C。",
            ""},
        {"no name: the place text",
            "杭州天气",
            {200, R"({"results": [{"latitude": 1, "longitude": 2}]})"},
            {200, daily(R"("weather_code": [0], "temperature_2m_max": [20], "temperature_2m_min": [10])")},
            "杭州今天晴，当前9°C，10~20°C。",
            ""},
        {"unknown place", "杭州天气", {200, R"({"results": []})"}, {200, WEEK}, "没找到“杭州”，换成城市名再试试。", ""},
        {"no results key", "杭州天气", {200, "{}"}, {200, WEEK}, "没找到“杭州”，换成城市名再试试。", ""},
        {"missing coordinates",
            "杭州天气",
            {200, R"({"results": [{"name": "杭州", "latitude": 30.3}]})"},
            {200, WEEK},
            "这个地点暂时查不到天气，换个附近城市试试。",
            ""},
        {"forecast shorter than the asked day",
            "杭州后天天气",
            {200, HANGZHOU},
            {200, daily(R"("weather_code": [0, 1], "temperature_2m_max": [1, 2, 3])")},
            "天气数据暂时不完整，过一会儿再问我。",
            ""},
        {"no daily data", "杭州天气", {200, HANGZHOU}, {200, "{}"}, "天气数据暂时不完整，过一会儿再问我。", ""},
        {"geocoder error status",
            "杭州天气",
            {500, "oops"},
            {200, WEEK},
            "天气数据暂时没拿到，过一会儿再问我。",
            "[天气] 查询失败: http 500\n"},
        {"forecast not JSON",
            "杭州天气",
            {200, HANGZHOU},
            {200, "<html>", "text/html"},
            "天气数据暂时没拿到，过一会儿再问我。",
            "[天气] 查询失败: json\n"},
        {"forecast of the wrong shape",
            "杭州天气",
            {200, HANGZHOU},
            {200, R"({"daily": {"weather_code": 3}})"},
            "天气数据暂时没拿到，过一会儿再问我。",
            "[天气] 查询失败: shape\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh server for each row keeps canned answers from carrying over to the next.
        LoopbackHttpServer server;
        server.respond("/v1/search", {c.places});
        server.respond("/v1/forecast", {c.forecast});
        const Outcome outcome = ask(server, c.message);
        // Comparing the optional directly makes a missing reply a plain mismatch, with no need to
        // unwrap it first.
        EXPECT_EQ(outcome.reply, c.reply);
        EXPECT_EQ(outcome.console, c.console);
    }
}

TEST(WeatherReplyNetTest, UnreachableOrSlowServicesGiveTheFailureNotice)
{
    const WeatherEndpoints closed{testing::closed_port_url("/v1/search"), testing::closed_port_url("/v1/forecast")};
    ::testing::internal::CaptureStdout();
    // Captures by hand because the helper needs a running server. The absent time-out selects the
    // default, and the refused connection must be reported as "connection".
    EXPECT_EQ(_desktop_weather_reply("杭州天气", std::nullopt, closed).reply, "天气数据暂时没拿到，过一会儿再问我。");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[天气] 查询失败: connection\n");

    LoopbackHttpServer server;
    // Only the search path gets an answer, since the lookup has to end there. The 20-second delay
    // is far above any time-out the code allows.
    server.respond("/v1/search", {{200, HANGZHOU, "application/json", 20.0}});
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = ask(server, "杭州天气", 1.0); // raised to the 2-second floor
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.reply, "天气数据暂时没拿到，过一会儿再问我。");
    EXPECT_EQ(outcome.console, "[天气] 查询失败: timeout\n");
    // The lower bound shows that the requested 1 second was raised to 2, with a little slack for
    // timer error. The upper bound shows that the call gave up long before the server's delay
    // ended.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 5.0);
}

} // namespace
} // namespace velquin
