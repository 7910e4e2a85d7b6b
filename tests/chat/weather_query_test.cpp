/*
 * Checks the parts of the weather feature that can be tested without a server: deciding whether a
 * message asks about the weather, cutting the place name out of it, and turning JSON values into
 * text or numbers. The message table runs both the decision and the place extraction on each row,
 * because they are separate functions whose results may disagree. The last test covers the two
 * outcomes that must be settled before a request is sent.
 */
#include "chat/weather.hpp"
#include "chat/weather_query.hpp"

#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using json_io::Json;

// The place is checked even where is_query is false, since extraction still returns whatever text
// is left over.
struct QueryCase {
    const char* why;
    const char* message;
    bool is_query;
    const char* place;
};

TEST(WeatherQueryTest, RecognisesQuestionsAndFindsThePlace)
{
    // The place is what remains once noise words are cut out. "后天北京会下雨吗" loses 后天, 下雨 and one
    // final 吗, leaving 北京会. "北京今天下雨了" keeps a blank where the middle was cut, hence "北京 了". The
    // last row has 26 + 7 = 33 letters, one more than a place may have.
    const QueryCase cases[] = {
        {"city then 天气: bare query shape", "北京天气", true, "北京"},
        {"full-width space inside", "北京　天气", true, "北京"},
        {"天气预报 is one noise word", "上海天气预报", true, "上海"},
        {"explicit question with a day word", "上海明天天气怎么样？", true, "上海"},
        {"查一下 removed before the place", "查一下杭州天气", true, "杭州"},
        {"multi-day words removed", "未来三天上海天气", true, "上海"},
        {"lead-in 我在 dropped", "我在深圳，天气怎么样", true, "深圳"},
        {"bare temperature word, no place", "温度", true, ""},
        {"only 天气 and 怎么样", "天气怎么样", true, ""},
        {"vague place 我这里", "我这里天气怎么样", true, ""},
        {"place containing 我/宝宝", "宝宝明天下雨吗", true, ""},
        {"lone 会 is left as the place", "会下雨吗", true, "会"},
        {"only one final particle goes", "后天北京会下雨吗", true, "北京会"},
        {"short rain remark about tomorrow", "明天下雨", true, ""},
        {"place + 今天 + rain, not a statement", "北京今天下雨", true, "北京"},
        {"statement that it rained today", "北京今天下雨了", false, "北京 了"},
        {"今天 needs a place before it", "今天下雨", false, ""},
        {"experience vetoes the shape test", "明天下雨，刚才路上淋湿了", false, ""},
        {"explicit question beats the experience", "下班路上没带伞，明天会不会下雨", true, ""},
        {"topic word in a remark", "今天好热，温度好高", false, "好热 好高"},
        {"long rain remark", "明天下雨的话我们就不去公园散步了改天再约好不好呀朋友们", false, ""},
        {"English question", "weather in London today?", true, "London"},
        {"English, upper case", "WEATHER in Tokyo today", true, "Tokyo"},
        {"English noise removed as substrings", "Bahrain weather today", true, "Bah"},
        {"English experience", "I got caught in the rain on the way home", false, "I got caught the on the way home"},
        {"English topic alone", "weather", false, ""},
        {"no topic at all", "你好呀", false, "你好"},
        {"blank", "   ", false, ""},
        {"over 32 characters is no place", "abcdefghijklmnopqrstuvwxyzABCDEFG天气", false, ""},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": " + c.message);
        EXPECT_EQ(_is_weather_query(c.message), c.is_query);
        EXPECT_EQ(_weather_location_from_message(c.message), c.place);
    }
}

TEST(WeatherFormatTest, RoundsHalfToEvenAndMarksMissingValues)
{
    // Ties go to the even neighbour, and -0.4 must print as "0", not "-0". Strings and booleans
    // count as missing, even "12".
    const std::pair<Json, const char*> temperatures[] = {
        {2.5, "2"}, {3.5, "4"}, {-2.5, "-2"}, {-0.4, "0"}, {21, "21"}, {Json(), "--"}, {"12", "--"}, {true, "--"}};
    for (const auto& [value, text] : temperatures) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(_weather_temperature(value), text);
    }
    // Rounding is half to even again, then the result is held within 0 to 100. A real 0 stays
    // distinct from a missing value.
    const std::pair<Json, std::optional<int>> probabilities[] = {
        {49.5, 50}, {50.5, 50}, {120, 100}, {-3, 0}, {0, 0}, {Json(), std::nullopt}, {"50", std::nullopt}};
    for (const auto& [value, percent] : probabilities) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(_weather_probability(value), percent);
    }
    // Fractions are cut towards zero, so 61.7 reads as 61 and -0.5 as 0. 1e300 fits no integer
    // type, and converting it without a range check would be undefined behaviour.
    const std::pair<Json, const char*> codes[] = {{0, "晴"},
        {61.7, "小雨"},
        {-0.5, "晴"},
        {99, "强雷雨伴冰雹"},
        {4, "天气状况不明"},
        {"0", "天气状况不明"},
        {Json(), "天气状况不明"},
        {1e300, "天气状况不明"}};
    for (const auto& [value, label] : codes) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(_weather_code_label(value), label);
    }
}

TEST(WeatherFormatTest, RequestTimeOutDefaultsToFiveAndIsClamped)
{
    EXPECT_EQ(_weather_request_timeout(std::nullopt), 5.0);
    // Zero counts as unset and gives the default of 5, not the lower bound of 2.
    EXPECT_EQ(_weather_request_timeout(0.0), 5.0);
    EXPECT_EQ(_weather_request_timeout(1.0), 2.0);
    EXPECT_EQ(_weather_request_timeout(3.5), 3.5);
    EXPECT_EQ(_weather_request_timeout(10.0), 6.0);
}

TEST(WeatherReplyTest, NonWeatherAndPlacelessQuestionsSendNothing)
{
    // Endpoints nobody listens on: a request would turn into the failure text.
    const WeatherEndpoints nowhere{"http://127.0.0.1:1/v1/search", "http://127.0.0.1:1/v1/forecast"};
    // A message that is not about weather is left unhandled with no reply, while a question
    // lacking a place is handled by asking for one.
    EXPECT_EQ(_desktop_weather_reply("你好呀", 5.0, nowhere), (WeatherReply{false, std::nullopt}));
    EXPECT_EQ(_desktop_weather_reply("天气怎么样", 5.0, nowhere),
        (WeatherReply{true, std::string("想查哪里的天气？告诉我城市名就行。")}));
}

} // namespace
} // namespace velquin
