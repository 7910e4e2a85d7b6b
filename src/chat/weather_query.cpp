/*
 * Two regular-expression passes over one chat message: the first decides whether it asks about the
 * weather, the second cuts it down to a place name by deleting words that cannot belong to one.
 * Neither calls the other, so a message can pass the first and still give an empty place:
 * "下班会不会下雨" is an explicit question, yet only "下班" is left of it, which is refused as a place. The
 * expressions are function-local statics, built on first use and only read afterwards.
 */
#include "chat/weather_query.hpp"

#include "common/regex.hpp"
#include "common/text.hpp"

#include <array>

namespace velquin
{

namespace
{

// The experience words also veto a place, so both recognisers share the expression.
const Regex& experience_re()
{
    static const Regex re(
        "刚才|刚刚|突然|路上|上班|下班|被(?:雨)?淋|淋湿|淋透|湿透|没带伞|衣服|鞋子|裤子|厕所|回家|好大的雨|雨好大",
        Regex::IgnoreCase);
    return re;
}

} // namespace

bool _is_weather_query(std::string_view message)
{
    static const Regex topic_re(
        R"(天气|天气预报|气温|温度|下雨|降雨|weather|forecast|temperature|\brain\b)", Regex::IgnoreCase);
    static const Regex explicit_re(
        R"(天气(?:怎么样|如何|怎样|好吗|咋样)|(?:会不会|有没有|是否|要不要|下不下|可能不可能)(?:要)?下雨)"
        R"(|下雨(?:吗|没|没有|不)|降雨(?:概率|多少|预报)|多少度|几度|查(?:一下|下)?(?:.{0,12})?(?:天气|气温|温度|降雨))"
        R"(|(?:帮我|给我|替我)?(?:看|看看|查询|告诉我)(?:一下)?(?:.{0,12})?(?:天气|气温|温度|降雨))"
        R"(|(?:weather|forecast|temperature).*(?:\?|today|tomorrow|now)|(?:what|will|is).*(?:weather|rain|temperature))",
        Regex::IgnoreCase);
    static const Regex compact_strip_re(R"([\s，。！？、,.!?：:；;])");
    static const Regex bare_query_re(
        R"((?:[\x{4e00}-\x{9fff}A-Za-z]{0,16})?(?:今天|明天|后天|现在|当前)?(?:的)?(?:天气(?:预报)?|气温|温度))",
        Regex::IgnoreCase);
    static const Regex rain_re("下雨|降雨");
    static const Regex coming_day_re("明天|后天|未来");
    static const Regex place_today_re(R"([\x{4e00}-\x{9fff}]{2,12}今天)");

    const std::string line = text::collapse_spaces(message);
    if (line.empty() || !topic_re.contains(line)) {
        return false;
    }
    // Tested before punctuation is stripped, because one of the English forms looks for "?".
    // Experience words do not veto an explicit question.
    if (explicit_re.contains(line)) {
        return true;
    }
    // Without spaces and punctuation "北京 天气？" becomes "北京天气" and fits the bare shape. The match
    // must cover the whole text: "今天天气真好" leaves "真好" over and is not a query.
    const std::string compact = compact_strip_re.replace_all(line, "");
    if (bare_query_re.full_match(compact)) {
        return true;
    }
    // A short rain remark about a coming day reads as a question; "今天…下雨了" reports what already happened.
    if (text::char_count(compact) > 24 || !rain_re.contains(compact)) {
        return false;
    }
    // "杭州今天下雨" counts as a question, while a final 了 makes it a report.
    const bool about_coming_day =
        coming_day_re.contains(compact) || (place_today_re.match(compact) && !text::ends_with(compact, "了"));
    return about_coming_day && !experience_re().contains(line);
}

std::string _weather_location_from_message(std::string_view message)
{
    // Order matters: a longer phrase stands before the shorter one inside it, or removing 天气 first
    // would leave 预报 behind as part of the place.
    static const std::array<Regex, 14> noise = {
        Regex("天气预报", Regex::IgnoreCase),
        Regex("天气", Regex::IgnoreCase),
        Regex("气温", Regex::IgnoreCase),
        Regex("温度", Regex::IgnoreCase),
        Regex("多少度", Regex::IgnoreCase),
        Regex("会不会下雨", Regex::IgnoreCase),
        Regex("有没有雨", Regex::IgnoreCase),
        Regex("下雨", Regex::IgnoreCase),
        Regex("降雨", Regex::IgnoreCase),
        Regex("未来(?:几天|三天|3天|一周|7天|一个星期)", Regex::IgnoreCase),
        Regex("今天|明天|后天|现在|当前", Regex::IgnoreCase),
        Regex("怎么样|如何|怎样|是什么|查一下|查询|帮我查|帮我看|看一下|看看|请问", Regex::IgnoreCase),
        Regex(R"(weather|forecast|temperature|rain|today|tomorrow|the\s+day\s+after\s+tomorrow)", Regex::IgnoreCase),
        Regex(R"(\b(?:in|at|for|please|will|what|is|like)\b)", Regex::IgnoreCase),
    };
    static const Regex lead_in_re(R"(^[\s]*(?:我在|人在|地点是|位置是|我想知道|想知道))");
    static const Regex punctuation_re(R"([，。！？、,.!?：:；;（）()\[\]{}])");
    static const Regex final_particle_re("(?:的|吗|呢|呀|啊|吧|会)$");
    static const Regex personal_re("我|宝宝|上班|下班|路上|身上|衣服|厕所|吵醒|早[呀呐啊]");

    std::string place = text::trim(message);
    for (const Regex& re : noise) {
        place = re.replace_all(place, " ");
    }
    // Has to run before the check for 我 below: "我在北京天气" is "我在北京" plus a space by now and becomes
    // "北京" instead of being refused.
    place = lead_in_re.replace_all(place, "");
    place = punctuation_re.replace_all(place, " ");
    // Trimmed first so that the particle is really last: "北京的天气" has a space after 的 at this
    // point.
    place = final_particle_re.replace_all(text::trim(place), "");
    place = text::collapse_spaces(place);

    static const std::array<std::string_view, 6> vague = {"当地", "这边", "这里", "我这边", "我这里", "当前位置"};
    for (const std::string_view word : vague) {
        if (place == word) {
            return {};
        }
    }
    if (text::char_count(place) > 32 || experience_re().contains(place) || personal_re.contains(place)) {
        return {};
    }
    return place;
}

} // namespace velquin
