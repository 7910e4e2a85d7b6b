/*
 * Reads Chinese time expressions into a due moment and puts moments back into words.
 * read_time_prefix moves one Cursor over the text, trying a span first and then an optional day,
 * part of the day and clock time; resolve_clock turns those pieces into a date and hour. The
 * readers put the cursor back when an expression does not fit, so the next form starts from the
 * same place. Calendar steps go through local_moment and add_days, which rely on the process's
 * time zone. The current time is passed in as `now`, so a result can be reproduced for a given
 * zone.
 */
#include "chat/reminder_time.hpp"

#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <tuple>
#include <utility>

namespace velquin
{

const char* const REMINDER_TIME_FORMS = "这个时间我没听懂，还没有记下。可以这样说：“十分钟后提醒我喝水”“半小时后叫我”"
                                        "“提醒我下午3点开会”“明天早上8点提醒我交报告”“周五9点半提醒我交周报”"
                                        "“每天晚上11点提醒我睡觉”“工作日早上8点提醒我打卡”。";

namespace
{

// The nominal length of a day. Calendar days go through add_days instead, because a local day
// lasts 23 or 25 hours when summer time changes.
constexpr double DAY = 86400.0;
/// The furthest ahead a reminder may be set.
constexpr double LONGEST_SPAN = 366.0 * DAY;

// These spellings are what the reminder file stores. Renaming one makes find_repeat fail on
// existing entries, and reminder_from then drops them.
constexpr std::array<std::pair<ReminderRepeat, std::string_view>, 4> kRepeatNames{{
    {ReminderRepeat::None, "none"},
    {ReminderRepeat::Daily, "daily"},
    {ReminderRepeat::Weekly, "weekly"},
    {ReminderRepeat::Workdays, "workdays"},
}};

// Indexed by weekday with 0 for Sunday, the same numbering as tm_wday.
constexpr std::array<const char*, 7> kWeekdayWords{"日", "一", "二", "三", "四", "五", "六"};

/// The part of the day a clock time names.
enum class DayPart { None, EarlyMorning, Morning, Forenoon, Noon, Afternoon, Evening, Midnight };

struct DayPartWord {
    std::u32string_view word;
    DayPart part;
};

constexpr std::array<DayPartWord, 13> kDayParts{{
    {U"凌晨", DayPart::EarlyMorning},
    {U"清晨", DayPart::Morning},
    {U"早上", DayPart::Morning},
    {U"早晨", DayPart::Morning},
    {U"上午", DayPart::Forenoon},
    {U"中午", DayPart::Noon},
    {U"下午", DayPart::Afternoon},
    {U"傍晚", DayPart::Evening},
    {U"晚上", DayPart::Evening},
    {U"夜里", DayPart::Evening},
    {U"夜晚", DayPart::Evening},
    {U"晚间", DayPart::Evening},
    {U"半夜", DayPart::Midnight},
}};

/// How a day was named.
enum class DayKind { None, Offset, ThisWeekday, NextWeekday, Daily, Weekly, Workdays };

// `offset` counts for DayKind::Offset only, and `weekday` for the weekly, this-week and next-week
// kinds only; otherwise they keep their defaults.
struct DaySpec {
    DayKind kind = DayKind::None;
    int offset = 0;
    int weekday = -1;
    /// A word that also names the part of the day ("今晚", "明早", "每晚").
    DayPart part = DayPart::None;
};

/// Reads code points from a position, skipping blanks between the pieces of an expression.
class Cursor
{
public:
    // The cursor holds a view, so the text must outlive it.
    Cursor(std::u32string_view text, std::size_t at)
        : text_(text)
        , at_(at)
    {
    }

    std::size_t at() const { return at_; }
    void set(std::size_t at) { at_ = at; }
    bool done() const { return at_ >= text_.size(); }
    // Gives 0 past the end, so callers can compare the next character without a bounds check.
    char32_t peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : U'\0'; }
    void skip_blanks()
    {
        while (!done() && text::is_space(text_[at_])) {
            ++at_;
        }
    }
    // Moves only on a match. Since a match never runs past the end and set() is given earlier
    // positions, `at_` stays within the text, which substr needs in order not to throw.
    bool take(std::u32string_view word)
    {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }
    template <std::size_t N> bool take_any(const std::array<std::u32string_view, N>& words)
    {
        for (const auto word : words) {
            if (take(word)) {
                return true;
            }
        }
        return false;
    }

    /// A whole number in digits (ASCII or full-width) or in Chinese numerals (零〇一二两三四五六七八九十百).
    std::optional<int> number()
    {
        const std::size_t start = at_;
        long long value = 0;
        bool digits = false;
        while (!done()) {
            const char32_t c = text_[at_];
            int digit = -1;
            if (c >= U'0' && c <= U'9') {
                digit = static_cast<int>(c - U'0');
            } else if (c >= U'０' && c <= U'９') {
                digit = static_cast<int>(c - U'０');
            }
            // Stops before another digit once the value is above 100000, so the result is at most
            // 1000009 and fits an int. Digits beyond that stay unread.
            if (digit < 0 || value > 100000) {
                break;
            }
            value = value * 10 + digit;
            digits = true;
            ++at_;
        }
        if (digits) {
            return static_cast<int>(value);
        }
        at_ = start;
        long long total = 0;
        long long current = 0;
        bool any = false;
        while (!done()) {
            const char32_t c = text_[at_];
            const int digit = chinese_digit(c);
            if (digit >= 0) {
                // Digits in a row are read by position, so "二五" is 25 just as "二十五" is.
                current = current * 10 + digit;
            } else if (c == U'十' || c == U'百') {
                const long long unit = c == U'十' ? 10 : 100;
                // A unit multiplies the digit before it, and a bare unit counts as one. "二十五" goes
                // 2, then 20 in `total`, then 5 in `current`, giving 25; "十五" gives 10 + 5; "一百零五"
                // gives 100 + 5.
                total += (current == 0 ? 1 : current) * unit;
                current = 0;
            } else {
                break;
            }
            if (total + current > 100000) {
                break;
            }
            any = true;
            ++at_;
        }
        if (!any) {
            at_ = start;
            return std::nullopt;
        }
        return static_cast<int>(total + current);
    }

    /// 一…六 → 1…6, 日/天/七/7 → 0, digits 1–6.
    std::optional<int> weekday()
    {
        const char32_t c = peek();
        int day = -1;
        if (const int digit = chinese_digit(c); digit >= 1 && digit <= 7) {
            // The remainder maps seven to 0, the number for Sunday, and leaves 1 to 6 as they are.
            day = digit % 7;
        } else if (c == U'日' || c == U'天') {
            day = 0;
        } else if (c >= U'1' && c <= U'7') {
            day = static_cast<int>(c - U'0') % 7;
        }
        if (day < 0) {
            return std::nullopt;
        }
        ++at_;
        return day;
    }

private:
    static int chinese_digit(char32_t c)
    {
        // A character's position in this string is its value; 〇 and 两 are second spellings handled
        // before the search.
        static constexpr std::u32string_view digits = U"零一二三四五六七八九";
        if (c == U'〇') {
            return 0;
        }
        if (c == U'两') {
            return 2;
        }
        const std::size_t found = digits.find(c);
        return found == std::u32string_view::npos ? -1 : static_cast<int>(found);
    }

    std::u32string_view text_;
    std::size_t at_;
};

std::tm local_parts(double moment)
{
    // Rounds down rather than toward zero, so that a moment before the epoch also falls in the
    // second that contains it.
    const auto whole = static_cast<std::time_t>(std::floor(moment));
    std::tm parts{};
    ::localtime_r(&whole, &parts);
    return parts;
}

// Fills a tm for mktime, which counts years from 1900 and months from 0. A `dst` of -1 lets the
// library decide, while 0 or 1 states standard or summer time.
std::tm wall_parts(const LocalDate& date, int hour, int minute, int second, int dst)
{
    std::tm parts{};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = dst;
    return parts;
}

/// A span after the expression's number: its length in seconds per unit, or 0.
double span_unit(Cursor& cursor)
{
    // The order matters where one word begins with another: "分钟" must come before "分", or "十分钟后"
    // would leave "钟后" and the "后" would not be found.
    static constexpr std::array<std::pair<std::u32string_view, double>, 9> units{{
        {U"秒钟", 1.0},
        {U"秒", 1.0},
        {U"分钟", 60.0},
        {U"分", 60.0},
        {U"小时", 3600.0},
        {U"钟头", 3600.0},
        {U"刻钟", 900.0},
        {U"天", DAY},
        {U"日", DAY},
    }};
    for (const auto& [word, seconds] : units) {
        if (cursor.take(word)) {
            return seconds;
        }
    }
    return 0.0;
}

/// "后", "以后", "之后" (optional).
bool take_after_word(Cursor& cursor)
{
    cursor.skip_blanks();
    return cursor.take(U"以后") || cursor.take(U"之后") || cursor.take(U"后");
}

// `seconds` is the full length, days included, and `days` is a second view of the same amount, not
// an addition to it.
struct Span {
    double seconds = 0.0;
    /// Whole days only ("3天后"): a day that may carry a clock time.
    int days = 0;
};

/// One or more amounts: "十分钟", "半小时", "一个半小时", "1小时20分钟", "一刻钟", "3天".
std::optional<Span> read_span(Cursor& cursor)
{
    Span span;
    bool any = false;
    bool only_days = true;
    while (true) {
        // Each amount remembers its own start. In "10分钟3个人" the second number has no unit, so the
        // cursor returns to just after "10分钟" and the first amount stands.
        const std::size_t start = cursor.at();
        cursor.skip_blanks();
        if (cursor.take(U"半个小时") || cursor.take(U"半小时") || cursor.take(U"半个钟头")) {
            span.seconds += 1800.0;
            any = true;
            only_days = false;
            continue;
        }
        const std::optional<int> amount = cursor.number();
        if (!amount) {
            cursor.set(start);
            break;
        }
        cursor.take(U"个");
        // Handles a half between number and unit: "一个半小时" is read as 一, 个, 半, 小时 and gives 1.5 ×
        // 3600 = 5400 seconds.
        const bool half_before = cursor.take(U"半");
        const double unit = span_unit(cursor);
        // A number without a unit is not a span. This is what lets "8点" fall through to
        // read_clock.
        if (unit == 0.0) {
            cursor.set(start);
            break;
        }
        double value = *amount + (half_before ? 0.5 : 0.0);
        span.seconds += value * unit;
        if (unit == DAY && !half_before) {
            span.days += *amount;
        } else {
            only_days = false;
        }
        any = true;
    }
    if (!any) {
        return std::nullopt;
    }
    // Mixed amounts are plain durations: "1天2小时" is 93600 seconds with `days` back at 0, while
    // "3天" keeps `days` at 3 and so can take a clock time.
    if (!only_days) {
        span.days = 0;
    }
    return span;
}

// Tries the day words in order and returns at the first that fits. On failure the cursor is back
// at its start, so the caller can go on to read a clock time without a day.
std::optional<DaySpec> read_day(Cursor& cursor)
{
    const std::size_t start = cursor.at();
    DaySpec day;
    // Completes a week word with its weekday. Without one, as in "下周开会", the week word is given
    // back and no day is reported.
    const auto weekday_after = [&](DayKind kind) -> std::optional<DaySpec> {
        if (const auto weekday = cursor.weekday()) {
            day.kind = kind;
            day.weekday = *weekday;
            return day;
        }
        cursor.set(start);
        return std::nullopt;
    };
    static constexpr std::array<std::tuple<std::u32string_view, int, DayPart>, 12> offsets{{
        {U"今天", 0, DayPart::None},
        {U"今日", 0, DayPart::None},
        {U"今早", 0, DayPart::Morning},
        {U"今晚", 0, DayPart::Evening},
        {U"今夜", 0, DayPart::Evening},
        {U"明天", 1, DayPart::None},
        {U"明日", 1, DayPart::None},
        {U"明早", 1, DayPart::Morning},
        {U"明晚", 1, DayPart::Evening},
        {U"大后天", 3, DayPart::None},
        {U"后天", 2, DayPart::None},
        {U"后日", 2, DayPart::None},
    }};
    for (const auto& [word, offset, part] : offsets) {
        if (cursor.take(word)) {
            day.kind = DayKind::Offset;
            day.offset = offset;
            day.part = part;
            return day;
        }
    }
    // Must come before the week words below, or "周一到周五" would be read as this Monday and "每周一到周五"
    // as every Monday, with the rest left over.
    if (cursor.take(U"工作日") || cursor.take(U"每个工作日") || cursor.take(U"每工作日") || cursor.take(U"周一到周五")
        || cursor.take(U"周一至周五") || cursor.take(U"每周一到周五")) {
        day.kind = DayKind::Workdays;
        return day;
    }
    if (cursor.take(U"每天") || cursor.take(U"每日") || cursor.take(U"天天")) {
        day.kind = DayKind::Daily;
        return day;
    }
    if (cursor.take(U"每晚")) {
        day.kind = DayKind::Daily;
        day.part = DayPart::Evening;
        return day;
    }
    if (cursor.take(U"每早") || cursor.take(U"每天早")) {
        day.kind = DayKind::Daily;
        day.part = DayPart::Morning;
        return day;
    }
    static constexpr std::array<std::u32string_view, 5> every_week{
        U"每个星期", U"每星期", U"每个礼拜", U"每礼拜", U"每周"};
    if (cursor.take_any(every_week)) {
        return weekday_after(DayKind::Weekly);
    }
    static constexpr std::array<std::u32string_view, 4> next_week{U"下个星期", U"下星期", U"下礼拜", U"下周"};
    if (cursor.take_any(next_week)) {
        return weekday_after(DayKind::NextWeekday);
    }
    static constexpr std::array<std::u32string_view, 7> this_week{
        U"这个星期", U"这星期", U"这周", U"本周", U"星期", U"礼拜", U"周"};
    if (cursor.take_any(this_week)) {
        return weekday_after(DayKind::ThisWeekday);
    }
    cursor.set(start);
    return std::nullopt;
}

DayPart read_day_part(Cursor& cursor)
{
    // None leaves the cursor where it was. Blanks are not skipped here, so callers do that first.
    for (const auto& entry : kDayParts) {
        if (cursor.take(entry.word)) {
            return entry.part;
        }
    }
    return DayPart::None;
}

// Holds the numbers as said. read_clock does not check their range or apply the part of the day;
// resolve_clock does both.
struct ClockTime {
    int hour = 0;
    int minute = 0;
};

/// "8点", "8点半", "8点一刻", "8点三刻", "8点15(分)", "8点整", "8:15", "八时".
std::optional<ClockTime> read_clock(Cursor& cursor)
{
    const std::size_t start = cursor.at();
    const std::optional<int> hour = cursor.number();
    if (!hour) {
        return std::nullopt;
    }
    ClockTime clock{*hour, 0};
    if (cursor.take(U":") || cursor.take(U"：")) {
        const std::size_t minute_start = cursor.at();
        const auto minute = cursor.number();
        // After a colon the minutes must be exactly two characters: "8:15" is a time, while "8:5"
        // and "8:155" are not.
        if (!minute || cursor.at() - minute_start != 2) {
            cursor.set(start);
            return std::nullopt;
        }
        clock.minute = *minute;
        return clock;
    }
    // "点钟" is tried before "点" so that the "钟" is not left behind as text.
    if (!(cursor.take(U"点钟") || cursor.take(U"点") || cursor.take(U"时"))) {
        cursor.set(start);
        return std::nullopt;
    }
    if (cursor.take(U"半")) {
        clock.minute = 30;
    } else if (cursor.take(U"整")) {
        clock.minute = 0;
    } else {
        const std::size_t minute_start = cursor.at();
        if (const auto minute = cursor.number()) {
            if (cursor.take(U"刻")) {
                // Quarters run from 1 to 3, so "三刻" gives 45 minutes. With any other count the
                // number goes back to the text and the time stays on the full hour.
                if (*minute < 1 || *minute > 3) {
                    cursor.set(minute_start);
                } else {
                    clock.minute = *minute * 15;
                }
            } else {
                // A number right after the hour is its minutes ("3点15", "三点十五分"), unless it starts a span
                // or a count of something else ("3点2个人" stays text): only "分" or nothing more may follow.
                const std::size_t after = cursor.at();
                cursor.take(U"分钟") || cursor.take(U"分");
                const char32_t next = cursor.peek();
                // Applies only when no "分" was taken. In "3点2个人" the next character is "个", so the
                // cursor goes back to just after "点" and the time is 3:00.
                if (cursor.at() == after && (next == U'个' || next == U'小' || next == U'天' || next == U'秒')) {
                    cursor.set(minute_start);
                } else {
                    clock.minute = *minute;
                }
            }
        }
    }
    return clock;
}

/// The hour of the day a clock time means in a part of the day; absent when that hour does not exist there.
/// 24 stands for the midnight at the end of the day.
std::optional<int> hour_in_part(int hour, DayPart part)
{
    if (hour < 0 || hour > 24) {
        return std::nullopt;
    }
    switch (part) {
    case DayPart::None:
        return hour;
    case DayPart::EarlyMorning:
        // "凌晨12点" is hour 0 of the named day; 1 to 6 stay as said and later hours do not exist in
        // this part.
        return hour == 12 ? 0 : (hour <= 6 ? std::optional(hour) : std::nullopt);
    case DayPart::Morning:
    case DayPart::Forenoon:
        return hour <= 12 ? std::optional(hour) : std::nullopt;
    case DayPart::Noon:
        if (hour >= 11 && hour <= 12) {
            return hour;
        }
        // "中午1点" means 13:00, while 11 and 12 are already right.
        if (hour >= 1 && hour <= 2) {
            return hour + 12;
        }
        return hour >= 13 && hour <= 14 ? std::optional(hour) : std::nullopt;
    case DayPart::Afternoon:
    case DayPart::Evening:
        // "晚上12点" is the midnight that ends the day, hence 24, whereas "下午12点" is noon. Hours 1 to
        // 11 move to the second half of the day, so "晚上8点" is 20.
        if (hour == 12) {
            return part == DayPart::Evening ? std::optional(24) : std::optional(12);
        }
        return hour < 12 ? std::optional(hour + 12) : (hour <= 23 ? std::optional(hour) : std::nullopt);
    case DayPart::Midnight:
        return hour == 12 ? 24 : (hour <= 4 ? std::optional(hour) : std::nullopt);
    }
    return std::nullopt;
}

/// An hour without a part of the day on a named day or a repeat: 1–6 are afternoon hours, 7–12 as said.
int usual_hour(int hour)
{
    return hour >= 1 && hour <= 6 ? hour + 12 : hour;
}

// A Found with a `problem` is a time that exists but has passed. A clock time that cannot be used
// at all is an empty optional instead.
struct Found {
    ReminderWhen when;
    std::string problem;
};

// Checks the clock time, then chooses the date and hour by how the day was named. One-shot kinds
// fill `date` through settle; repeats leave it empty and store the rule.
std::optional<Found> resolve_clock(const DaySpec& day, DayPart part, ClockTime clock, double now)
{
    Found found;
    if (clock.minute < 0 || clock.minute > 59) {
        return std::nullopt;
    }
    const bool said_part = part != DayPart::None;
    std::optional<int> hour = hour_in_part(clock.hour, part);
    // 24:00 is accepted as the end of the day, but 24:30 is not.
    if (!hour || (*hour == 24 && clock.minute > 0)) {
        return std::nullopt;
    }
    const LocalDate today = local_date(now);
    ReminderWhen& when = found.when;
    // Computes a candidate moment without storing it, so hours can be compared with `now` before
    // settle commits to one.
    const auto at = [&](const LocalDate& date, int h) {
        // 24:00 is the next day's 0:00.
        return h == 24 ? local_moment(add_days(date, 1), 0, clock.minute) : local_moment(date, h, clock.minute);
    };
    // Stores the normalised result: hour 24 on the 5th becomes hour 0 on the 6th, in `date` as
    // well as `due`, so a later recalculation from those fields gives the same moment.
    const auto settle = [&](const LocalDate& date, int h) {
        const LocalDate day_of = h == 24 ? add_days(date, 1) : date;
        when.hour = h == 24 ? 0 : h;
        when.minute = clock.minute;
        when.date = day_of;
        when.due = local_moment(day_of, when.hour, when.minute);
    };
    // Without a part of the day, 1 to 11 could be morning or afternoon; 0, 12 and everything from
    // 13 on have one reading.
    const bool ambiguous = !said_part && *hour >= 1 && *hour <= 11;
    switch (day.kind) {
    case DayKind::None: {
        if (ambiguous) {
            // Whichever of the morning and the afternoon hour comes first today, else tomorrow's usual one.
            if (at(today, *hour) > now) {
                settle(today, *hour);
            } else if (at(today, *hour + 12) > now) {
                settle(today, *hour + 12);
            } else {
                // Examples for a bare hour: at 10:00, "9点" becomes 21:00 today. At 22:00 both
                // readings are past, so "9点" becomes 9:00 tomorrow and "3点" becomes 15:00
                // tomorrow.
                settle(add_days(today, 1), usual_hour(*hour));
            }
        } else if (at(today, *hour) > now) {
            settle(today, *hour);
        } else {
            settle(add_days(today, 1), *hour);
        }
        return found;
    }
    case DayKind::Offset: {
        const int h = ambiguous && day.offset > 0 ? usual_hour(*hour) : *hour;
        if (ambiguous && day.offset == 0) {
            // "今天3点": the hour of today still to come.
            settle(today, at(today, *hour) > now ? *hour : *hour + 12);
        } else {
            settle(add_days(today, day.offset), h);
        }
        // An explicitly named day is not moved to a later one. At 20:00, "今天3点" has missed both
        // 3:00 and 15:00, so it is reported as past.
        if (when.due <= now) {
            found.problem = "这个时间已经过去了，换一个还没到的时间吧。";
        }
        return found;
    }
    case DayKind::ThisWeekday:
    case DayKind::NextWeekday: {
        const int h = ambiguous ? usual_hour(*hour) : *hour;
        const int weekday_now = local_weekday(now);
        int offset = 0;
        if (day.kind == DayKind::ThisWeekday) {
            // Days until the weekday comes round: asked on Friday (5) for Wednesday (3), (3 − 5 +
            // 7) % 7 = 5. Today itself gives 0 and becomes 7 once the hour has passed.
            offset = (day.weekday - weekday_now + 7) % 7;
            if (offset == 0 && at(today, h) <= now) {
                offset = 7;
            }
        } else {
            // Weeks begin on Monday: next week's day is counted from this week's Monday.
            const int from_monday = (weekday_now + 6) % 7;
            const int target_from_monday = (day.weekday + 6) % 7;
            // On a Wednesday, "下周一" gives 7 − 2 + 0 = 5 days. On a Sunday, "下周日" gives 7 − 6 + 6 =
            // 7 days, because that Sunday still closes the current week.
            offset = 7 - from_monday + target_from_monday;
        }
        settle(add_days(today, offset), h);
        return found;
    }
    case DayKind::Daily:
    case DayKind::Weekly:
    case DayKind::Workdays: {
        const int h = ambiguous ? usual_hour(*hour) : *hour;
        when.repeat = day.kind == DayKind::Daily ? ReminderRepeat::Daily
            : day.kind == DayKind::Weekly        ? ReminderRepeat::Weekly
                                                 : ReminderRepeat::Workdays;
        when.weekday = day.kind == DayKind::Weekly ? day.weekday : -1;
        if (h == 24) {
            return std::nullopt; // "每天晚上12点" is said as "每天0点"
        }
        when.hour = h;
        when.minute = clock.minute;
        // Has to come last: wall_clock_due reads the repeat, weekday, hour and minute set above to
        // find the first occurrence after `now`.
        when.due = wall_clock_due(when, now);
        return found;
    }
    }
    return std::nullopt;
}

bool on_repeat_day(const ReminderWhen& when, int weekday)
{
    switch (when.repeat) {
    case ReminderRepeat::Weekly:
        return weekday == when.weekday;
    // Monday to Friday by weekday number alone; public holidays are not considered.
    case ReminderRepeat::Workdays:
        return weekday >= 1 && weekday <= 5;
    default:
        return true;
    }
}

int weekday_of(const LocalDate& date)
{
    // Asks at noon, which keeps clear of the hours where summer time starts or ends.
    return local_weekday(local_moment(date, 12, 0));
}

/// The first day from `from` on (at most two weeks on) that the repeat falls on and whose time is after `after`.
double first_repeat_from(const ReminderWhen& when, LocalDate from, double after)
{
    // Fifteen days always include a weekly day twice. If today is the day but its time has passed,
    // the match at step 0 fails and step 7 succeeds.
    for (int step = 0; step < 15; ++step) {
        const LocalDate date = add_days(from, step);
        if (!on_repeat_day(when, weekday_of(date))) {
            continue;
        }
        const double moment = local_moment(date, when.hour, when.minute);
        // Strictly later, so a repeat that is due exactly at `after` moves on to its next day
        // instead of being returned again.
        if (moment > after) {
            return moment;
        }
    }
    return after + 7 * DAY; // not reached for a valid repeat
}

} // namespace

std::string_view repeat_name(ReminderRepeat repeat)
{
    for (const auto& [entry, name] : kRepeatNames) {
        if (entry == repeat) {
            return name;
        }
    }
    return "none";
}

// Matches the exact spelling and gives nullopt for anything else, which leaves it to the caller to
// refuse an unknown repeat.
std::optional<ReminderRepeat> find_repeat(std::string_view name)
{
    for (const auto& [entry, spelling] : kRepeatNames) {
        if (spelling == name) {
            return entry;
        }
    }
    return std::nullopt;
}

double local_moment(const LocalDate& date, int hour, int minute, int second)
{
    // Let the library pick summer or winter time; where both readings of the wall time exist (the doubled hour),
    // take the earlier one, so the answer does not depend on the library's choice.
    std::tm guess = wall_parts(date, hour, minute, second, -1);
    // mktime also normalises `guess`, so its day of the month is the real calendar day that the
    // probes below are compared with.
    const std::time_t chosen = ::mktime(&guess);
    std::time_t best = chosen;
    for (const int dst : {0, 1}) {
        std::tm probe = wall_parts(date, hour, minute, second, dst);
        const std::time_t moment = ::mktime(&probe);
        // mktime shifts a tm whose summer-time flag does not apply, so a probe counts only if its
        // flag, hour, minute and day come back unchanged. When 2:30 happens twice, both probes
        // pass and the summer one, an hour earlier, wins. When 2:30 is skipped, neither passes and
        // the library's choice stands.
        if (moment != static_cast<std::time_t>(-1) && probe.tm_isdst == dst && probe.tm_hour == hour
            && probe.tm_min == minute && probe.tm_mday == guess.tm_mday && moment < best) {
            best = moment;
        }
    }
    return static_cast<double>(best);
}

LocalDate local_date(double moment)
{
    const std::tm parts = local_parts(moment);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

int local_weekday(double moment)
{
    return local_parts(moment).tm_wday;
}

LocalDate add_days(const LocalDate& date, int days)
{
    // Noon is never skipped or doubled by a change of summer time, so the library's day arithmetic is exact there.
    std::tm parts = wall_parts(date, 12, 0, 0, -1);
    // The day may run past the end of the month, and mktime carries it over: 30 January plus 3 is
    // day 33, which becomes 2 February. Negative counts work the same way.
    parts.tm_mday += days;
    ::mktime(&parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// Starts from the later of today and the day after `last_due`. A daily 23:00 reminder that just
// came due on Monday goes to Tuesday. After several days without running, the search starts today,
// so missed days are not made up one by one.
double next_repeat_due(const ReminderWhen& when, double last_due, double now)
{
    const LocalDate after_last = add_days(local_date(last_due), 1);
    const LocalDate today = local_date(now);
    // Compares the two dates through their noon moments and keeps the later one.
    const LocalDate from = local_moment(today, 12, 0) > local_moment(after_last, 12, 0) ? today : after_last;
    return first_repeat_from(when, from, now);
}

// Works out the moment again from the stored wall-clock fields, so a clock time keeps its hour if
// the zone's offset changes. Spans, and one-shots without a date, keep their `due`. `after`
// matters for repeats only: a one-shot's result may already be past.
double wall_clock_due(const ReminderWhen& when, double after)
{
    if (!when.wall_clock()) {
        return when.due;
    }
    if (when.repeat == ReminderRepeat::None) {
        return when.date ? local_moment(*when.date, when.hour, when.minute) : when.due;
    }
    return first_repeat_from(when, local_date(after), after);
}

// `length` tells how much of the text was the time. Zero means no time was found; a positive
// length without a usable `when` means a time was recognised but cannot be used, with `problem`
// giving the reason where there is one.
TimeReading read_time_prefix(std::u32string_view text, double now)
{
    TimeReading reading;
    Cursor cursor(text, 0);
    cursor.skip_blanks();
    const std::size_t start = cursor.at();

    // A span: "十分钟后", "过半小时", "一个半小时以后", "3天后(早上8点)".
    const bool after_prefix = cursor.take(U"过");
    if (const std::optional<Span> span = read_span(cursor)) {
        // The leading "过" and the trailing "后" are both optional, so "十分钟" alone is a span too.
        // The trailing word makes a difference only for whole days, where a clock time may follow
        // it.
        const bool after_word = take_after_word(cursor);
        if (span->days > 0 && after_word) {
            // Days from now may carry a part of the day and a clock time of their own.
            const std::size_t days_end = cursor.at();
            cursor.skip_blanks();
            const DayPart part = read_day_part(cursor);
            cursor.skip_blanks();
            if (const auto clock = read_clock(cursor)) {
                DaySpec day;
                day.kind = DayKind::Offset;
                day.offset = span->days;
                // "3天后早上8点" on the 10th becomes 8:00 on the 13th, handled as a named day rather
                // than as a number of seconds.
                if (const auto found = resolve_clock(day, part, *clock, now)) {
                    reading.when = found->when;
                    reading.problem = found->problem;
                    reading.length = cursor.at();
                    return reading;
                }
                reading.length = cursor.at();
                return reading; // an hour that does not exist: understood as a time, not usable
            }
            // No clock time followed, so a part of the day read on the way is given back: in
            // "3天后早上开会" the time ends after "后".
            cursor.set(days_end);
        }
        ReminderWhen when;
        when.span_seconds = span->seconds;
        if (span->days > 0) {
            // Whole days keep the time of day, also across a change of summer time.
            const std::tm parts = local_parts(now);
            // local_moment works in whole seconds, so the fraction of `now` is added back.
            when.due = local_moment(add_days(local_date(now), span->days), parts.tm_hour, parts.tm_min, parts.tm_sec)
                + (now - std::floor(now));
        } else {
            when.due = now + span->seconds;
        }
        reading.length = cursor.at();
        // `length` is already set, so "0分钟" and "400天" are answered with a reason instead of
        // passing as text without a time. Exactly 366 days is still accepted.
        if (span->seconds <= 0.0) {
            reading.problem = "至少要过一秒钟呀。";
        } else if (span->seconds > LONGEST_SPAN) {
            reading.problem = "太久以后的事我记不住，一年以内的可以。";
        } else {
            reading.when = when;
        }
        (void)after_prefix;
        return reading;
    }
    // Also gives back a "过" that turned out not to start a span.
    cursor.set(start);

    // A clock time, perhaps on a named day or as a repeat.
    DaySpec day;
    if (const auto named = read_day(cursor)) {
        day = *named;
    }
    cursor.skip_blanks();
    cursor.take(U"的");
    DayPart part = read_day_part(cursor);
    // A part of the day that was said separately takes precedence; otherwise the one inside the
    // day word applies, so "明晚8点" is 20:00.
    if (part == DayPart::None) {
        part = day.part;
    }
    cursor.skip_blanks();
    const std::optional<ClockTime> clock = read_clock(cursor);
    if (!clock) {
        // A day without a clock time is not enough: "明天开会" returns an empty reading, even though a
        // day was read.
        return {};
    }
    reading.length = cursor.at();
    if (const auto found = resolve_clock(day, part, *clock, now)) {
        if (found->problem.empty()) {
            reading.when = found->when;
        }
        reading.problem = found->problem;
    } else {
        // Reached for hours that do not fit, such as "25点" or "凌晨9点".
        reading.problem = "没有这个钟点呀，换一个时间吧。";
    }
    return reading;
}

// Looser than read_time_prefix: a day or a part of the day is enough, and no range is checked.
// "明天开会" therefore counts here although it gives no usable time.
bool starts_with_time_words(std::u32string_view text)
{
    Cursor cursor(text, 0);
    cursor.skip_blanks();
    const std::size_t start = cursor.at();
    if (read_day(cursor) || read_day_part(cursor) != DayPart::None) {
        return true;
    }
    cursor.set(start);
    if (read_span(cursor) || read_clock(cursor)) {
        return true;
    }
    return false;
}

// Accepts the text only if the time fills all of it apart from blanks at the ends. "明天8点" is read,
// while "明天8点开会" gives an empty reading.
TimeReading read_time_text(std::string_view text, double now)
{
    const std::u32string whole = text::to_u32(text::trim(text));
    TimeReading reading = read_time_prefix(whole, now);
    if (reading.length == 0) {
        return {};
    }
    std::size_t end = reading.length;
    while (end < whole.size() && text::is_space(whole[end])) {
        ++end;
    }
    if (end != whole.size()) {
        return {};
    }
    return reading;
}

// The limits between the parts agree with hour_in_part, so the words read back as the same hour:
// 0:05 is "凌晨0:05", 12:30 is "中午12:30", 13:05 is "下午1:05" and 23:00 is "晚上11:00". The minutes are
// padded because read_clock wants two characters after a colon.
std::string clock_words(int hour, int minute)
{
    const char* part = hour < 5 ? "凌晨"
        : hour < 9              ? "早上"
        : hour < 12             ? "上午"
        : hour < 13             ? "中午"
        : hour < 18             ? "下午"
                                : "晚上";
    const int shown = hour > 12 ? hour - 12 : hour;
    std::string minutes = std::to_string(minute);
    if (minutes.size() < 2) {
        minutes.insert(0, "0");
    }
    return std::string(part) + std::to_string(shown) + ":" + minutes;
}

// Days are named only when the span is a whole number of them: 259200 seconds is "3天", but 90000
// is "25小时". Parts that are zero are left out, so 5400 is "1小时30分钟" and 3605 is "1小时5秒".
std::string span_words(double seconds)
{
    // Rounds before choosing the unit, so 59.6 seconds reads "1分钟" and not "60秒".
    const long long total = static_cast<long long>(std::llround(seconds));
    if (total < 60) {
        return std::to_string(total) + "秒";
    }
    if (total % 86400 == 0) {
        return std::to_string(total / 86400) + "天";
    }
    const long long minutes = total / 60;
    std::string words;
    if (minutes >= 60) {
        words = std::to_string(minutes / 60) + "小时";
    }
    if (minutes % 60 != 0 || words.empty()) {
        words += std::to_string(minutes % 60) + "分钟";
    }
    if (total % 60 != 0) {
        words += std::to_string(total % 60) + "秒";
    }
    return words;
}

std::string when_words(const ReminderWhen& when, double now)
{
    const auto day_words = [now](double moment) -> std::string {
        const LocalDate today = local_date(now);
        const LocalDate day = local_date(moment);
        // Stops at six days ahead because the seventh has the same weekday name as today. Later
        // days, and past ones, are given as a date, with the year only when it differs from the
        // current one.
        for (int offset = 0; offset <= 6; ++offset) {
            if (add_days(today, offset) == day) {
                if (offset == 0) {
                    return "";
                }
                if (offset == 1) {
                    return "明天";
                }
                if (offset == 2) {
                    return "后天";
                }
                return std::string("周") + kWeekdayWords[static_cast<std::size_t>(local_weekday(moment))];
            }
        }
        std::string words = std::to_string(day.month) + "月" + std::to_string(day.day) + "日";
        if (day.year != today.year) {
            words.insert(0, std::to_string(day.year) + "年");
        }
        return words;
    };
    const auto moment_words = [&](double moment) {
        const std::tm parts = local_parts(moment);
        return day_words(moment) + clock_words(parts.tm_hour, parts.tm_min);
    };
    // A repeat is described by its rule alone; `due` and `now` play no part.
    switch (when.repeat) {
    case ReminderRepeat::Daily:
        return "每天" + clock_words(when.hour, when.minute);
    case ReminderRepeat::Weekly:
        // Clamped because the default weekday of -1 would index outside the array.
        return std::string("每周") + kWeekdayWords[static_cast<std::size_t>(std::clamp(when.weekday, 0, 6))]
            + clock_words(when.hour, when.minute);
    case ReminderRepeat::Workdays:
        return "工作日" + clock_words(when.hour, when.minute);
    case ReminderRepeat::None:
        break;
    }
    // The length of a span is told only while its moment is still ahead, together with that
    // moment: ten minutes set at 15:00 reads "10分钟后（下午3:10）". Once it is due, the moment alone is
    // given.
    if (!when.wall_clock() && when.span_seconds > 0.0 && when.due > now) {
        return span_words(when.span_seconds) + "后（" + moment_words(when.due) + "）";
    }
    return moment_words(when.due);
}

} // namespace velquin
