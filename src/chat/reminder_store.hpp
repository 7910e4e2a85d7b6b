#pragma once
// The reminders the pet keeps, in `pet_reminders.json` in the state folder: written only by the pet (the panel
// asks for changes through commands and reads the file to list them), replaced in one step so a reader or a kill
// never sees half a file, and a file that cannot be read is kept aside as `.unreadable` before anything replaces
// it.

#include "chat/reminder_time.hpp"
#include "common/json_io.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velquin
{

struct Reminder {
    /// `short_id`, as the memory's items.
    std::string id;
    /// What to remind of ("开会"); may be empty ("半小时后叫我").
    std::string text;
    ReminderWhen when;
    double created_at = 0.0;
    /// A repeat: when it last came due (0 before the first time), so it never comes twice on one day.
    double last_due = 0.0;
};

/// The file's document: {"version": 1, "reminders": [...]}, 2-space indent, non-ASCII as itself. Each reminder:
/// `id`, `text`, `due` (seconds since the epoch), `repeat` (none/daily/weekly/workdays), then as they apply
/// `weekday` (0 = Sunday), `time` ("HH:MM", a wall-clock time), `date` ("YYYY-MM-DD", a one-shot clock time),
/// `span` (seconds, a time counted from when it was set), `created_at` and, for a repeat that came due,
/// `last_due`.
json_io::Json reminders_document(const std::vector<Reminder>& reminders);
/// The reminders of a document; entries that are not a usable reminder are left out (`dropped` counts them).
std::vector<Reminder> reminders_from_document(const json_io::Json& document, int* dropped = nullptr);

class ReminderStore
{
public:
    explicit ReminderStore(std::string path);
    const std::string& path() const { return path_; }

    struct Loaded {
        std::vector<Reminder> reminders;
        /// Why the file (or part of it) could not be read, after keeping it aside; empty when all was read.
        std::string problem;
    };
    /// The reminders in the file; none when there is no file. A file that cannot be read, or holds entries that
    /// are not reminders, is copied to `<path>.unreadable` first, so that the next save loses nothing the user
    /// had.
    Loaded load() const;
    /// Writes all reminders through `pet_reminders.json.tmp` and an atomic replace, synced to the disk, owner-only.
    /// Throws std::runtime_error naming the failing step; the old file then stays whole.
    void save(const std::vector<Reminder>& reminders) const;

private:
    void keep_unreadable_copy() const;
    std::string path_;
};

/// A reminder for the pet's list and answers: "每天晚上11:00 睡觉", "下午4:06 喝水".
std::string reminder_line(const Reminder& reminder, double now);

} // namespace velquin
