// Time expressions of reminders read as local wall-clock times in a zone with summer time (Europe/Berlin), as of
// fixed moments: spans, clock times, named days and repeats, across midnight, a month end, a leap day and both
// changes of summer time; and the expressions refused.

#include "chat/reminder_time.hpp"
#include "support/env_guard.hpp"

#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace velquin
{
namespace
{

/// Berlin for the test's length (the C library reads TZ again on tzset).
class BerlinTime : public ::testing::Test
{
protected:
    BerlinTime() { ::tzset(); }
    ~BerlinTime() override
    {
        tz_.reset();
        ::tzset();
    }

    /// A moment given as UTC fields, independent of the code under test.
    static double utc(int year, int month, int day, int hour, int minute)
    {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        return static_cast<double>(::timegm(&parts));
    }

    /// The moment as Berlin's wall clock shows it, with the zone's abbreviation.
    static std::string wall(double moment)
    {
        const auto whole = static_cast<std::time_t>(moment);
        std::tm parts{};
        ::localtime_r(&whole, &parts);
        char buffer[64];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %Z", &parts);
        return buffer;
    }

    std::optional<testing::EnvGuard> tz_{std::in_place, "TZ", "Europe/Berlin"};
};

// 2027-01-02 is a Saturday; 10:00 in Berlin (CET, UTC+1).
const double SATURDAY_10 = 1798880400.0;

TEST_F(BerlinTime, ExpressionsGiveTheExactLocalTime)
{
    ASSERT_EQ(wall(SATURDAY_10), "2027-01-02 10:00:00 CET");
    struct Row {
        const char* name;
        double now;
        const char* expression;
        const char* due;
        ReminderRepeat repeat = ReminderRepeat::None;
    };
    const double late_evening = utc(2027, 1, 2, 22, 50); // 23:50 CET
    const double january_31 = utc(2027, 1, 31, 19, 0); // 20:00 CET
    const double leap_february_28 = utc(2028, 2, 28, 11, 0); // 12:00 CET
    const double new_years_eve = utc(2027, 12, 31, 21, 0); // 22:00 CET
    const double before_spring = utc(2027, 3, 27, 11, 0); // Saturday 12:00 CET; 2:00 becomes 3:00 the next night
    const double before_autumn = utc(2027, 10, 30, 10, 0); // Saturday 12:00 CEST; 3:00 becomes 2:00 the next night
    const Row rows[] = {
        // Spans, in Chinese numerals and in digits.
        {"ten minutes", SATURDAY_10, "十分钟后", "2027-01-02 10:10:00 CET"},
        {"half an hour", SATURDAY_10, "半小时后", "2027-01-02 10:30:00 CET"},
        {"a quarter", SATURDAY_10, "一刻钟后", "2027-01-02 10:15:00 CET"},
        {"seconds", SATURDAY_10, "30秒后", "2027-01-02 10:00:30 CET"},
        {"two hours", SATURDAY_10, "两个小时以后", "2027-01-02 12:00:00 CET"},
        {"an hour and a half", SATURDAY_10, "一个半小时后", "2027-01-02 11:30:00 CET"},
        {"hours and minutes", SATURDAY_10, "1小时20分钟后", "2027-01-02 11:20:00 CET"},
        {"twenty-five minutes", SATURDAY_10, "过二十五分钟", "2027-01-02 10:25:00 CET"},
        {"days keep the time of day", SATURDAY_10, "3天后", "2027-01-05 10:00:00 CET"},
        {"days with a clock time", SATURDAY_10, "2天后早上7点", "2027-01-04 07:00:00 CET"},
        // Clock times without a day: the next to come.
        {"3 o'clock is this afternoon", SATURDAY_10, "3点", "2027-01-02 15:00:00 CET"},
        {"8 o'clock is tonight", SATURDAY_10, "八点", "2027-01-02 20:00:00 CET"},
        {"11 is still this morning", SATURDAY_10, "11点", "2027-01-02 11:00:00 CET"},
        {"half past", SATURDAY_10, "下午3点半", "2027-01-02 15:30:00 CET"},
        {"a quarter past", SATURDAY_10, "下午三点一刻", "2027-01-02 15:15:00 CET"},
        {"minutes in numerals", SATURDAY_10, "晚上七点二十五分", "2027-01-02 19:25:00 CET"},
        {"colon", SATURDAY_10, "16:45", "2027-01-02 16:45:00 CET"},
        {"full-width colon", SATURDAY_10, "下午4：05", "2027-01-02 16:05:00 CET"},
        {"evening", SATURDAY_10, "晚上11点", "2027-01-02 23:00:00 CET"},
        {"noon", SATURDAY_10, "中午12点", "2027-01-02 12:00:00 CET"},
        {"noon hour one", SATURDAY_10, "中午1点", "2027-01-02 13:00:00 CET"},
        {"a passed morning hour is tomorrow", SATURDAY_10, "上午9点", "2027-01-03 09:00:00 CET"},
        {"early morning is tomorrow", SATURDAY_10, "凌晨1点", "2027-01-03 01:00:00 CET"},
        {"midnight tonight", SATURDAY_10, "晚上12点", "2027-01-03 00:00:00 CET"},
        // Named days.
        {"tomorrow morning", SATURDAY_10, "明天早上8点", "2027-01-03 08:00:00 CET"},
        {"tomorrow, hour without part", SATURDAY_10, "明天3点", "2027-01-03 15:00:00 CET"},
        {"the day after", SATURDAY_10, "后天下午3点一刻", "2027-01-04 15:15:00 CET"},
        {"tonight", SATURDAY_10, "今晚9点", "2027-01-02 21:00:00 CET"},
        {"today's afternoon", SATURDAY_10, "今天3点", "2027-01-02 15:00:00 CET"},
        {"this Friday", SATURDAY_10, "周五9点", "2027-01-08 09:00:00 CET"},
        {"today is Saturday", SATURDAY_10, "星期六晚上8点", "2027-01-02 20:00:00 CET"},
        {"this Saturday passed", SATURDAY_10, "周六上午9点", "2027-01-09 09:00:00 CET"},
        {"Sunday", SATURDAY_10, "周日上午10点", "2027-01-03 10:00:00 CET"},
        {"next Monday", SATURDAY_10, "下周一上午10点", "2027-01-04 10:00:00 CET"},
        {"next Saturday", SATURDAY_10, "下星期六9点半", "2027-01-09 09:30:00 CET"},
        // Repeats: their first time.
        {"daily", SATURDAY_10, "每天晚上11点", "2027-01-02 23:00:00 CET", ReminderRepeat::Daily},
        {"daily, passed today", SATURDAY_10, "每天早上8点", "2027-01-03 08:00:00 CET", ReminderRepeat::Daily},
        {"every evening", SATURDAY_10, "每晚10点", "2027-01-02 22:00:00 CET", ReminderRepeat::Daily},
        {"weekly", SATURDAY_10, "每周一9点", "2027-01-04 09:00:00 CET", ReminderRepeat::Weekly},
        {"workdays from a Saturday", SATURDAY_10, "工作日早上8点", "2027-01-04 08:00:00 CET", ReminderRepeat::Workdays},
        // Calendar edges.
        {"across midnight", late_evening, "十五分钟后", "2027-01-03 00:05:00 CET"},
        {"clock time across midnight", late_evening, "0:30", "2027-01-03 00:30:00 CET"},
        {"month end", january_31, "明天8点", "2027-02-01 08:00:00 CET"},
        {"leap day", leap_february_28, "明天9点", "2028-02-29 09:00:00 CET"},
        {"after the leap day", leap_february_28, "后天9点", "2028-03-01 09:00:00 CET"},
        {"year end", new_years_eve, "凌晨2点", "2028-01-01 02:00:00 CET"},
        // Summer time begins: the night is an hour shorter.
        {"spring: wall time stays", before_spring, "明天早上8点", "2027-03-28 08:00:00 CEST"},
        {"spring: a day keeps 12:00", before_spring, "1天后", "2027-03-28 12:00:00 CEST"},
        {"spring: 24 hours are 13:00", before_spring, "24小时后", "2027-03-28 13:00:00 CEST"},
        {"spring: the skipped hour", before_spring, "明天凌晨2点半", "2027-03-28 03:30:00 CEST"},
        // Summer time ends: 2:30 happens twice; the first is meant.
        {"autumn: wall time stays", before_autumn, "明天早上8点", "2027-10-31 08:00:00 CET"},
        {"autumn: the doubled hour", before_autumn, "明天凌晨2点半", "2027-10-31 02:30:00 CEST"},
        {"autumn: 24 hours are 11:00", before_autumn, "24小时后", "2027-10-31 11:00:00 CET"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.expression);
        const TimeReading reading = read_time_text(row.expression, row.now);
        ASSERT_TRUE(reading.when) << reading.problem;
        EXPECT_EQ(wall(reading.when->due), row.due);
        EXPECT_EQ(reading.when->repeat, row.repeat);
    }
}

TEST_F(BerlinTime, ExpressionsThatAreRefused)
{
    struct Row {
        const char* expression;
        /// The reason given, or empty when nothing was understood as a time at all.
        const char* problem;
    };
    const Row rows[] = {
        {"", ""},
        {"明天", ""},
        {"下午", ""},
        {"随便什么时候", ""},
        {"周八9点", ""},
        {"3点开会", ""}, // words left over
        {"25点", "没有这个钟点呀，换一个时间吧。"},
        {"下午3点70分", "没有这个钟点呀，换一个时间吧。"},
        {"凌晨8点", "没有这个钟点呀，换一个时间吧。"},
        {"今天上午9点", "这个时间已经过去了，换一个还没到的时间吧。"},
        {"0分钟后", "至少要过一秒钟呀。"},
        {"400天后", "太久以后的事我记不住，一年以内的可以。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        const TimeReading reading = read_time_text(row.expression, SATURDAY_10);
        EXPECT_FALSE(reading.when);
        EXPECT_EQ(reading.problem, row.problem);
    }
}

TEST_F(BerlinTime, RepeatsComeOnceADayAcrossTheChangesOfSummerTime)
{
    ReminderWhen daily;
    daily.repeat = ReminderRepeat::Daily;
    daily.hour = 2;
    daily.minute = 30;
    // Autumn: 2:30 CEST came; the second 2:30 (CET) of the same night is not a second time.
    const double first = utc(2027, 10, 31, 0, 30);
    ASSERT_EQ(wall(first), "2027-10-31 02:30:00 CEST");
    EXPECT_EQ(wall(next_repeat_due(daily, first, first)), "2027-11-01 02:30:00 CET");
    // A clock set back by a day after it came does not bring the same day round again.
    EXPECT_EQ(wall(next_repeat_due(daily, first, first - 86400.0)), "2027-11-01 02:30:00 CET");
    // Missed days are skipped: the next one after now.
    EXPECT_EQ(wall(next_repeat_due(daily, first, utc(2027, 11, 4, 12, 0))), "2027-11-05 02:30:00 CET");

    ReminderWhen workdays;
    workdays.repeat = ReminderRepeat::Workdays;
    workdays.hour = 8;
    workdays.minute = 0;
    const double friday = utc(2027, 1, 8, 7, 0);
    ASSERT_EQ(wall(friday), "2027-01-08 08:00:00 CET");
    EXPECT_EQ(wall(next_repeat_due(workdays, friday, friday)), "2027-01-11 08:00:00 CET");

    ReminderWhen weekly;
    weekly.repeat = ReminderRepeat::Weekly;
    weekly.weekday = 0;
    weekly.hour = 9;
    weekly.minute = 15;
    const double sunday = utc(2027, 3, 21, 8, 15);
    ASSERT_EQ(wall(sunday), "2027-03-21 09:15:00 CET");
    EXPECT_EQ(wall(next_repeat_due(weekly, sunday, sunday)), "2027-03-28 09:15:00 CEST");
}

TEST_F(BerlinTime, TimesInWords)
{
    struct Row {
        const char* expression;
        const char* words;
    };
    const Row rows[] = {
        {"3点", "下午3:00"},
        {"明天早上8点", "明天早上8:00"},
        {"后天凌晨0点半", "后天凌晨0:30"},
        {"周五上午9点", "周五上午9:00"},
        {"下周六中午12点一刻", "1月9日中午12:15"},
        {"每天晚上11点", "每天晚上11:00"},
        {"每周一9点", "每周一上午9:00"},
        {"工作日早上8点", "工作日早上8:00"},
        {"十分钟后", "10分钟后（上午10:10）"},
        {"一个半小时后", "1小时30分钟后（上午11:30）"},
        {"400秒后", "6分钟40秒后（上午10:06）"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        const TimeReading reading = read_time_text(row.expression, SATURDAY_10);
        ASSERT_TRUE(reading.when);
        EXPECT_EQ(when_words(*reading.when, SATURDAY_10), row.words);
    }
}

} // namespace
} // namespace velquin
