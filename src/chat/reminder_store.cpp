/*
 * Turns reminders into a JSON document and back, and loads and saves that document at one path.
 * Saving builds the whole document from the caller's list and replaces the file; loading parses
 * the bytes and checks entries one by one, so a bad entry costs itself and not its neighbours. The
 * store holds only the path and caches nothing: the caller owns the list and has to pass all of it
 * to each save. Failures while loading come back in `problem`, whereas failures while writing
 * leave save as exceptions.
 */
#include "chat/reminder_store.hpp"

#include "common/atomic_file.hpp"
#include "common/console.hpp"
#include "common/regular_file.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace velquin
{

namespace fs = std::filesystem;
using json_io::Json;

namespace
{

constexpr int FILE_VERSION = 1;
/// Far more than anyone keeps; a bigger file is not one of ours.
constexpr std::size_t FILE_LIMIT = std::size_t{8} << 20;

// Pads to two places, so 7 becomes "07" and times come out in the "HH:MM" form.
std::string two_digits(int value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// The counterpart of parse_date: both use year-month-day with dashes, so a change to one needs the
// same change in the other.
std::string date_text(const LocalDate& date)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

std::optional<LocalDate> parse_date(const std::string& text)
{
    LocalDate date;
    char tail = 0;
    // The extra %c detects trailing text: "2031-05-06" fills three fields and passes,
    // "2031-05-06x" fills four and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &date.year, &date.month, &date.day, &tail) != 3 || date.month < 1
        || date.month > 12 || date.day < 1 || date.day > 31) {
        return std::nullopt;
    }
    return date;
}

// Only `id` and `due` are required. A missing or mistyped `text`, `span`, `created_at` or
// `last_due` leaves the default, but a `repeat`, `time` or `date` that is present and wrong
// refuses the entry, because ignoring it would change when the reminder comes due.
std::optional<Reminder> reminder_from(const Json& entry)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto id = entry.find("id");
    const auto due = entry.find("due");
    if (id == entry.end() || !id->is_string() || id->get<std::string>().empty() || due == entry.end()
        || !due->is_number()) {
        return std::nullopt;
    }
    Reminder reminder;
    reminder.id = id->get<std::string>();
    reminder.when.due = due->get<double>();
    if (const auto text = entry.find("text"); text != entry.end() && text->is_string()) {
        reminder.text = text->get<std::string>();
    }
    if (const auto repeat = entry.find("repeat"); repeat != entry.end()) {
        const auto known = repeat->is_string() ? find_repeat(repeat->get<std::string>()) : std::nullopt;
        if (!known) {
            return std::nullopt;
        }
        reminder.when.repeat = *known;
    }
    if (const auto time = entry.find("time"); time != entry.end()) {
        int hour = -1;
        int minute = -1;
        char tail = 0;
        // Exactly two conversions means hour, colon, minute and nothing after them; "08:30pm"
        // yields a third and is refused. The range check keeps hour within 0–23 and minute within
        // 0–59.
        if (!time->is_string() || std::sscanf(time->get<std::string>().c_str(), "%2d:%2d%c", &hour, &minute, &tail) != 2
            || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
            return std::nullopt;
        }
        reminder.when.hour = hour;
        reminder.when.minute = minute;
    }
    if (reminder.when.repeat != ReminderRepeat::None && !reminder.when.wall_clock()) {
        return std::nullopt; // a repeat needs its time of day
    }
    // The weekday must be 0 to 6, because on_repeat_day compares it with the local weekday; any
    // other value would match no day.
    if (reminder.when.repeat == ReminderRepeat::Weekly) {
        const auto weekday = entry.find("weekday");
        if (weekday == entry.end() || !weekday->is_number_integer() || weekday->get<int>() < 0
            || weekday->get<int>() > 6) {
            return std::nullopt;
        }
        reminder.when.weekday = weekday->get<int>();
    }
    if (const auto date = entry.find("date"); date != entry.end()) {
        // A malformed date becomes nullopt here, and the check below then refuses the entry rather
        // than keeping it as one without a date.
        reminder.when.date = date->is_string() ? parse_date(date->get<std::string>()) : std::nullopt;
        if (!reminder.when.date) {
            return std::nullopt;
        }
    }
    if (const auto span = entry.find("span"); span != entry.end() && span->is_number()) {
        reminder.when.span_seconds = span->get<double>();
    }
    if (const auto created = entry.find("created_at"); created != entry.end() && created->is_number()) {
        reminder.created_at = created->get<double>();
    }
    if (const auto last = entry.find("last_due"); last != entry.end() && last->is_number()) {
        reminder.last_due = last->get<double>();
    }
    return reminder;
}

} // namespace

// Writes a key only where it applies, with conditions that mirror what reminder_from demands: a
// weekly entry gets its `weekday`, a wall-clock one its `time`.
Json reminders_document(const std::vector<Reminder>& reminders)
{
    Json list = Json::array();
    for (const Reminder& reminder : reminders) {
        Json entry = Json::object();
        entry["id"] = reminder.id;
        entry["text"] = reminder.text;
        entry["due"] = reminder.when.due;
        entry["repeat"] = std::string(repeat_name(reminder.when.repeat));
        if (reminder.when.repeat == ReminderRepeat::Weekly) {
            entry["weekday"] = reminder.when.weekday;
        }
        if (reminder.when.wall_clock()) {
            entry["time"] = two_digits(reminder.when.hour) + ":" + two_digits(reminder.when.minute);
        }
        // A repeat finds its days by rule, so a date is stored for one-shot reminders only.
        if (reminder.when.date && reminder.when.repeat == ReminderRepeat::None) {
            entry["date"] = date_text(*reminder.when.date);
        }
        if (!reminder.when.wall_clock() && reminder.when.span_seconds > 0.0) {
            entry["span"] = reminder.when.span_seconds;
        }
        entry["created_at"] = reminder.created_at;
        if (reminder.last_due > 0.0) {
            entry["last_due"] = reminder.last_due;
        }
        list.push_back(std::move(entry));
    }
    Json document = Json::object();
    document["version"] = FILE_VERSION;
    document["reminders"] = std::move(list);
    return document;
}

std::vector<Reminder> reminders_from_document(const Json& document, int* dropped)
{
    std::vector<Reminder> reminders;
    int left_out = 0;
    // find is called on an object only. The default iterator is a placeholder that is never
    // compared, since the condition below tests is_object first.
    const auto list = document.is_object() ? document.find("reminders") : Json::const_iterator();
    if (!document.is_object() || list == document.end() || !list->is_array()) {
        // A document without a `reminders` array counts as one dropped entry, so load reports it
        // and keeps a copy instead of taking it for an empty list.
        left_out = 1;
    } else {
        for (const Json& entry : *list) {
            if (auto reminder = reminder_from(entry)) {
                reminders.push_back(std::move(*reminder));
            } else {
                ++left_out;
            }
        }
    }
    if (dropped) {
        *dropped = left_out;
    }
    return reminders;
}

ReminderStore::ReminderStore(std::string path)
    : path_(std::move(path))
{
}

ReminderStore::Loaded ReminderStore::load() const
{
    Loaded loaded;
    std::string bytes;
    try {
        auto present = read_regular_file_if_present(path_, FILE_LIMIT);
        if (!present) {
            // No file is the normal first start: an empty list and an empty `problem`.
            return loaded;
        }
        bytes = std::move(*present);
    } catch (const FileReadError& error) {
        // A path that is not a regular file is reported without an attempt to copy it.
        if (error.problem() != FileReadProblem::NotRegular) {
            keep_unreadable_copy();
        }
        loaded.problem = error.what();
        return loaded;
    }
    try {
        int dropped = 0;
        loaded.reminders = reminders_from_document(json_io::parse(bytes), &dropped);
        // The good entries are still returned; the copy preserves the dropped ones, which the next
        // save would leave out.
        if (dropped > 0) {
            keep_unreadable_copy();
            loaded.problem = std::to_string(dropped) + " 条记录读不出来";
        }
    } catch (const std::exception& error) {
        keep_unreadable_copy();
        loaded.problem = error.what();
    }
    return loaded;
}

void ReminderStore::save(const std::vector<Reminder>& reminders) const
{
    const fs::path target(path_);
    if (target.has_parent_path()) {
        // A failure to create the folder is ignored here because the write below then fails and
        // reports it.
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
    }
    const std::string bytes =
        json_io::dump(reminders_document(reminders), json_io::Layout::Indent2, json_io::NonAscii::AsIs);
    atomic_write(path_, bytes, target.filename().string() + ".tmp", 0600);
}

// Failure to copy is only logged, so load can still return what it read and its own `problem`.
void ReminderStore::keep_unreadable_copy() const
{
    const fs::path copy(path_ + ".unreadable");
    try {
        atomic_copy(path_, copy.string(), copy.filename().string() + ".tmp", 0600);
    } catch (const std::exception& error) {
        console::info(std::string("[Reminders] cannot keep the unreadable file aside: ") + error.what());
    }
}

std::string reminder_line(const Reminder& reminder, double now)
{
    // A span is told by its moment: "10分钟后" was true only when it was set.
    ReminderWhen shown = reminder.when;
    // With a zero span, when_words skips its "…后" branch and gives the day and clock time of
    // `due`.
    shown.span_seconds = 0.0;
    const std::string when = when_words(shown, now);
    return reminder.text.empty() ? when : when + " " + reminder.text;
}

} // namespace velquin
