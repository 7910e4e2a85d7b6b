#pragma once
// When a reminder is due: the Chinese time expressions people type ("十分钟后", "明天早上8点", "每周一9点半"),
// turned into local wall-clock times, the next time a repeating one comes round, and the time said back in words
// ("下午3:00", "明天早上8:00", "每天晚上11:00"). Local time is the process's time zone (TZ), read through the C
// library, so a test sets TZ and a fake "now".

#include <optional>
#include <string>
#include <string_view>

namespace velquin
{

enum class ReminderRepeat { None, Daily, Weekly, Workdays };

/// "none", "daily", "weekly", "workdays": the spelling in the reminders file and the commands.
std::string_view repeat_name(ReminderRepeat repeat);
std::optional<ReminderRepeat> find_repeat(std::string_view name);

/// A local calendar day.
struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

/// When a reminder is due and how it comes back.
struct ReminderWhen {
    /// The first due moment, seconds since the epoch.
    double due = 0.0;
    ReminderRepeat repeat = ReminderRepeat::None;
    /// Weekly: the day of the week, 0 = Sunday … 6 = Saturday.
    int weekday = -1;
    /// A wall-clock time (clock times and repeats); -1 for a span from now ("十分钟后"), which is a fixed moment.
    int hour = -1;
    int minute = -1;
    /// A one-shot clock time: its local day, so that a change of time zone keeps "8:00" at 8:00.
    std::optional<LocalDate> date;
    /// A span from now: its length, for the words ("10分钟后").
    double span_seconds = 0.0;

    bool wall_clock() const { return hour >= 0; }
};

/// The outcome of reading a time expression.
struct TimeReading {
    std::optional<ReminderWhen> when;
    /// How many code points of the text the expression took (0 when none was found).
    std::size_t length = 0;
    /// Why an expression that was found cannot be used (a time already past, an hour that does not exist), else
    /// empty.
    std::string problem;
};

/// Reads the time expression at the very start of `text` (code points) as of `now`: spans (秒/分钟/小时/天,
/// 半小时, 一刻钟, Chinese numerals or digits, "后" optional), clock times (上午/下午/晚上/凌晨/中午…, 点/点半/点一刻/
/// 点N分/H:MM) on 今天/明天/后天/N天后/周X/下周X, and repeats 每天/每周X/工作日. A clock time without a day is the
/// next one to come (an hour 1–11 without a part of the day: whichever of morning and afternoon comes first).
TimeReading read_time_prefix(std::u32string_view text, double now);
/// The whole of `text` (trimmed) as one time expression, as the panel's form takes it; absent when anything is
/// left over or nothing was understood.
TimeReading read_time_text(std::string_view text, double now);

/// Whether `text` begins with words of a time (a day, a part of the day, a span or a clock time), complete or not:
/// "明天", "下午", "十分钟" do; "谢谢你" does not.
bool starts_with_time_words(std::u32string_view text);

/// The moment of a local wall-clock time. A time that the clock skips (the hour of a change to summer time) is
/// taken as the same distance past the change; a time that happens twice (the change back) is the first.
double local_moment(const LocalDate& date, int hour, int minute, int second = 0);
LocalDate local_date(double moment);
/// 0 = Sunday … 6 = Saturday.
int local_weekday(double moment);
/// `date` moved by `days` (month and year ends, leap days).
LocalDate add_days(const LocalDate& date, int days);

/// The next due moment of a repeating reminder after the one due at `last_due`: never on the same local day again
/// (so a doubled hour or a clock set back cannot fire it twice), and after `now` (a run of missed days is skipped).
double next_repeat_due(const ReminderWhen& when, double last_due, double now);
/// The due moment of a wall-clock reminder in the current time zone, from its day and time (a span keeps its
/// moment). For a repeat, the next one after `after`.
double wall_clock_due(const ReminderWhen& when, double after);

/// "下午3:00", "凌晨0:30", "中午12:15".
std::string clock_words(int hour, int minute);
/// The time as the confirmation and the panel say it, as of `now`: "下午3:00", "明天早上8:00", "周五上午9:00",
/// "1月20日下午3:00", "每天晚上11:00", "每周一上午9:00", "工作日早上8:00", "10分钟后（下午3:10）".
std::string when_words(const ReminderWhen& when, double now);
/// A span in words: "30秒", "10分钟", "1小时30分钟", "2天".
std::string span_words(double seconds);

/// The reply to a time that was not understood: which forms work.
extern const char* const REMINDER_TIME_FORMS;

} // namespace velquin
