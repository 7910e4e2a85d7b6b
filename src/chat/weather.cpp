/*
 * Answers weather questions in one short Chinese sentence or a brief multi-day list. A message
 * that passes the weather test has its place name extracted, the geocoder turns that into
 * coordinates, and a second request fetches the forecast for them. Transport, status, JSON and
 * shape problems are thrown as one failure type and become a single apology at the entry point,
 * with the cause going to the console. Single missing values do not fail the answer; they show as
 * a placeholder or are left out.
 */
#include "chat/weather.hpp"

#include "chat/http_client.hpp"
#include "chat/weather_query.hpp"
#include "common/console.hpp"
#include "common/numbers.hpp"
#include "common/regex.hpp"
#include "common/text.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace velquin
{

namespace
{

using json_io::Json;

constexpr std::string_view NO_PLACE_TEXT = "想查哪里的天气？告诉我城市名就行。";
constexpr std::string_view NO_COORDINATES_TEXT = "这个地点暂时查不到天气，换个附近城市试试。";
constexpr std::string_view INCOMPLETE_TEXT = "天气数据暂时不完整，过一会儿再问我。";
constexpr std::string_view FAILURE_TEXT = "天气数据暂时没拿到，过一会儿再问我。";
// The index is the day's offset from today and also its position in the daily arrays. The length
// caps the multi-day reply at three days.
constexpr std::array<std::string_view, 3> DAY_LABELS = {"今天", "明天", "后天"};

/// A request or answer problem; `kind` is the short name printed in the failure line.
struct WeatherFailure {
    // Either the HTTP client's error kind, such as "timeout", or one made here: "http 503", "json"
    // or "shape".
    std::string kind;
};

Json fetch_json(const std::string& url, const http::QueryParams& query, double timeout)
{
    const http::Headers headers = {{"User-Agent", std::string(WEATHER_USER_AGENT)}};
    const http::Response response = http::get(url, query, headers, timeout);
    // Checked before the status, which has a meaning only when a response was read.
    if (!response.completed()) {
        throw WeatherFailure{response.error_kind};
    }
    if (!response.success()) {
        throw WeatherFailure{"http " + std::to_string(response.status)};
    }
    try {
        return json_io::parse(response.body);
    } catch (const std::exception&) {
        throw WeatherFailure{"json"};
    }
}

/// The member's value, or nullptr when the key is missing or null. A non-object container is a shape error.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object()) {
        throw WeatherFailure{"shape"};
    }
    const auto it = object.find(key);
    // The pointer leads into `object`, so it must not outlive that document.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

/// An object-valued member, an empty object when missing.
const Json& object_member(const Json& object, const char* key)
{
    // Static, because the function returns a reference that has to outlive the call.
    static const Json empty = Json::object();
    const Json* value = member(object, key);
    if (!value) {
        return empty;
    }
    if (!value->is_object()) {
        throw WeatherFailure{"shape"};
    }
    return *value;
}

/// An array-valued member, an empty array when missing.
const Json& array_member(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    const Json* value = member(object, key);
    if (!value) {
        return empty;
    }
    if (!value->is_array()) {
        throw WeatherFailure{"shape"};
    }
    return *value;
}

// An index past the end yields a null value instead of an error. If the lows hold two days and the
// codes three, the third day prints "--" as its low.
const Json& element(const Json& array, std::size_t index)
{
    static const Json missing;
    return index < array.size() ? array[index] : missing;
}

// Numeric strings are not converted: "12" in quotes counts as no value.
std::optional<double> number_value(const Json& value)
{
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

/// A coordinate exactly as the geocoder wrote it (numbers in their shortest form, as they were received).
std::string coordinate_text(const Json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (!value.is_number()) {
        throw WeatherFailure{"shape"};
    }
    // Dumping keeps the digits as they are: 31.22222 stays "31.22222", where std::to_string would
    // write "31.222220".
    return json_io::dump(value, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
}

// Falls back to the user's own wording when the record has no name. The region is added only if
// the name lacks it: "朝阳" with "北京" gives "朝阳（北京）", while "北京市" with "北京" stays as it is.
std::string display_name(const Json& place_record, const std::string& place)
{
    const Json* name_value = member(place_record, "name");
    std::string name = name_value && name_value->is_string() ? name_value->get<std::string>() : "";
    if (name.empty()) {
        name = place;
    }
    const Json* region_value = member(place_record, "admin1");
    const std::string region = region_value && region_value->is_string() ? region_value->get<std::string>() : "";
    if (!region.empty() && name.find(region) == std::string::npos) {
        name += "（" + region + "）";
    }
    return name;
}

/// One day of the daily arrays.
struct DayForecast {
    std::string condition;
    std::string low;
    std::string high;
    std::optional<int> rain;
    // The unrounded values behind `low` and `high`, kept for the advice thresholds; empty where
    // the text is "--".
    std::optional<double> low_value;
    std::optional<double> high_value;
};

// Refers into the parsed forecast without copying, so the forecast must outlive it. The arrays run
// in parallel, one position per day, and `codes` decides how many days there are.
struct DailyArrays {
    const Json& codes;
    const Json& highs;
    const Json& lows;
    const Json& rain;

    DayForecast day(std::size_t index) const
    {
        return DayForecast{_weather_code_label(element(codes, index)),
            _weather_temperature(element(lows, index)),
            _weather_temperature(element(highs, index)),
            _weather_probability(element(rain, index)),
            number_value(element(lows, index)),
            number_value(element(highs, index))};
    }
};

std::string multi_day_reply(const std::string& name, const DailyArrays& daily)
{
    std::vector<std::string> pieces;
    // Stops at the shorter of the labels and the codes, so two codes give two pieces. The caller
    // has already ruled out an empty list.
    for (std::size_t i = 0; i < DAY_LABELS.size() && i < daily.codes.size(); ++i) {
        const DayForecast day = daily.day(i);
        std::string piece = std::string(DAY_LABELS[i]) + day.condition + " " + day.low + "~" + day.high + "°C";
        if (day.rain) {
            piece += "，降雨" + std::to_string(*day.rain) + "%";
        }
        pieces.push_back(std::move(piece));
    }
    return name + "：" + text::join(pieces, "；") + "。";
}

// `offset` must be a valid index into both the day labels and the codes; the caller guarantees
// this.
std::string single_day_reply(const std::string& name, const DailyArrays& daily, std::size_t offset, const Json& current)
{
    const DayForecast day = daily.day(offset);
    const std::string rain_text = day.rain ? "，最高降雨概率" + std::to_string(*day.rain) + "%" : "";
    std::string reply = name + std::string(DAY_LABELS[offset]) + day.condition;
    if (offset == 0) {
        // The current temperature belongs to today alone, so later days skip it. A missing reading
        // prints "--".
        const Json* now = member(current, "temperature_2m");
        reply += "，当前" + _weather_temperature(now ? *now : Json()) + "°C，";
    } else {
        reply += "，";
    }
    reply += day.low + "~" + day.high + "°C" + rain_text + "。";
    // Rain matters most for going out, then heat, then cold.
    if (day.rain && *day.rain >= 50) {
        // At most one piece of advice is added: 60% rain with a high of 35 gives the umbrella line
        // alone.
        reply += " 出门带把伞。";
    } else if (day.high_value && *day.high_value >= 33.0) {
        // Compares the unrounded high: 32.6 is printed as 33 but does not reach this branch.
        reply += " 注意防晒补水。";
    } else if (day.low_value && *day.low_value <= 5.0) {
        reply += " 注意保暖。";
    }
    return reply;
}

// Runs the two requests one after the other, since the second needs coordinates from the first.
// `timeout` is handed to each separately, so the whole answer can take longer than it.
std::string answer(std::string_view message, const std::string& place, double timeout, const WeatherEndpoints& urls)
{
    const Json places = fetch_json(
        urls.geocoding_url, {{"name", place}, {"count", "1"}, {"language", "zh"}, {"format", "json"}}, timeout);
    const Json& results = array_member(places, "results");
    // A missing or null "results" reads as an empty array, so an unknown place gets this hint
    // rather than the failure text.
    if (results.empty()) {
        return "没找到“" + place + "”，换成城市名再试试。";
    }
    const Json& first = results[0];
    const Json* latitude = member(first, "latitude");
    const Json* longitude = member(first, "longitude");
    if (!latitude || !longitude) {
        return std::string(NO_COORDINATES_TEXT);
    }

    static const Regex multi_day_re("未来|几天|三天|3天|一周|7天|星期");
    const bool multi_day = multi_day_re.contains(message);
    // "后天" is tested first, so a message naming both tomorrow and the day after gets offset 2.
    const std::size_t offset = message.find("后天") != std::string_view::npos ? 2
        : message.find("明天") != std::string_view::npos                      ? 1
                                                                              : 0;
    // Three days are enough for the largest offset, 2. `forecast` has to stay in scope until the
    // reply is built, because `daily` refers into it.
    const Json forecast = fetch_json(urls.forecast_url,
        {{"latitude", coordinate_text(*latitude)},
            {"longitude", coordinate_text(*longitude)},
            {"current", "temperature_2m,apparent_temperature,precipitation,weather_code"},
            {"daily", "weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max"},
            {"forecast_days", multi_day ? "7" : "3"},
            {"timezone", "auto"}},
        timeout);
    const Json& daily_object = object_member(forecast, "daily");
    const DailyArrays daily{array_member(daily_object, "weather_code"),
        array_member(daily_object, "temperature_2m_max"),
        array_member(daily_object, "temperature_2m_min"),
        array_member(daily_object, "precipitation_probability_max")};
    // Only the codes are required. Missing temperatures or rain chances still give an answer with
    // gaps.
    if (daily.codes.empty() || offset >= daily.codes.size()) {
        return std::string(INCOMPLETE_TEXT);
    }
    const std::string name = display_name(first, place);
    if (multi_day) {
        return multi_day_reply(name, daily);
    }
    return single_day_reply(name, daily, offset, object_member(forecast, "current"));
}

} // namespace

// Absent, zero and NaN become 5 seconds; the rest is limited to 2 to 6, so 0.5 or a negative value
// gives 2 and 30 gives 6. NaN is replaced first because it compares false with both limits.
double _weather_request_timeout(std::optional<double> timeout_seconds)
{
    double timeout = timeout_seconds.value_or(0.0);
    if (timeout == 0.0 || std::isnan(timeout)) {
        timeout = 5.0;
    }
    return clamp(timeout, 2.0, 6.0);
}

std::string _weather_code_label(const Json& value)
{
    static const std::map<long long, std::string_view> labels = {
        {0, "晴"},
        {1, "晴间多云"},
        {2, "多云"},
        {3, "阴"},
        {45, "有雾"},
        {48, "有雾"},
        {51, "毛毛雨"},
        {53, "毛毛雨"},
        {55, "毛毛雨"},
        {56, "冻毛毛雨"},
        {57, "冻毛毛雨"},
        {61, "小雨"},
        {63, "中雨"},
        {65, "大雨"},
        {66, "冻雨"},
        {67, "冻雨"},
        {71, "小雪"},
        {73, "中雪"},
        {75, "大雪"},
        {77, "米雪"},
        {80, "阵雨"},
        {81, "阵雨"},
        {82, "强阵雨"},
        {85, "阵雪"},
        {86, "强阵雪"},
        {95, "雷雨"},
        {96, "雷雨伴冰雹"},
        {99, "强雷雨伴冰雹"},
    };
    const auto number = number_value(value);
    if (number && std::abs(*number) < 1e6) { // far outside the table; also keeps the conversion defined
        const auto it = labels.find(truncate(*number));
        if (it != labels.end()) {
            return std::string(it->second);
        }
    }
    // Null, non-numeric and unlisted codes, such as 4, all end here.
    return "天气状况不明";
}

std::string _weather_temperature(const Json& value)
{
    const auto number = number_value(value);
    if (!number) {
        return "--";
    }
    // Halves go to the even neighbour: 2.5 prints "2" and 3.5 prints "4". -0.4 rounds to -0 and
    // would print "-0" without the addition.
    const double rounded = round_half_even(*number) + 0.0; // + 0.0 turns -0 into 0
    // The largest double needs 309 digits in this format, plus sign and terminator, so the text is
    // never cut.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
    return buffer;
}

std::optional<int> _weather_probability(const Json& value)
{
    const auto number = number_value(value);
    if (!number) {
        return std::nullopt;
    }
    // Clamping before the cast keeps it within int range. 49.5 rounds to 50 and so reaches the
    // umbrella threshold.
    return static_cast<int>(clamp(round_half_even(*number), 0.0, 100.0));
}

// The first field says whether the message was a weather question, not whether the lookup worked:
// failures still return true, with a text to show.
WeatherReply _desktop_weather_reply(
    std::string_view message, std::optional<double> timeout_seconds, const WeatherEndpoints& endpoints)
{
    try {
        if (!_is_weather_query(message)) {
            return {false, std::nullopt};
        }
        const std::string place = _weather_location_from_message(message);
        if (place.empty()) {
            return {true, std::string(NO_PLACE_TEXT)};
        }
        // Both handlers log and then fall through to the final return, so whatever the cause, the
        // user sees the same text.
        try {
            return {true, answer(message, place, _weather_request_timeout(timeout_seconds), endpoints)};
        } catch (const WeatherFailure& failure) {
            console::info("[天气] 查询失败: " + failure.kind);
        } catch (const std::exception&) {
            console::info("[天气] 查询失败: error");
        }
    } catch (...) {
        // Only memory exhaustion can get here; the chat worker must still get an answer.
    }
    return {true, std::string(FAILURE_TEXT)};
}

} // namespace velquin
