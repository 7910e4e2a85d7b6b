#pragma once
// The panel's side of the reminders: the rows of its reminders card, read from the pet's `pet_reminders.json`
// (the pet alone writes it), the check of a new reminder's time before it is sent, and the commands that ask the
// pet to add or delete one and to start or end a focus period.

#include "panel/remote_commands.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velquin::panel
{

struct ReminderRow {
    std::string id;
    /// "明天早上8:00", "每天晚上11:00".
    std::string when;
    /// What to remind of; "（到时间叫你）" when it has no text.
    std::string text;
    /// "一次", "每天", "每周五", "工作日".
    std::string repeat;
};

struct ReminderList {
    std::vector<ReminderRow> rows;
    /// Why the file could not be read (the pet keeps it aside); empty otherwise.
    std::string problem;
};

/// The reminders in the file at `path`, earliest first, in words as of `now`. Reads only: an unreadable file is
/// reported, never moved or replaced (the pet does that).
ReminderList reminder_list(const std::string& path, double now);

/// Why `when` cannot be sent as a reminder's time (the pet's own words), or absent when it can.
std::optional<std::string> reminder_time_problem(const std::string& when, double now);

RemoteCommand add_reminder_command(const std::string& when, const std::string& text);
RemoteCommand delete_reminder_command(const ReminderRow& row);
RemoteCommand start_focus_command(int minutes);
RemoteCommand stop_focus_command();

/// "专注中，还剩 12 分钟" while a focus period runs at `now`, else empty.
std::string focus_text(double focus_until, double now);

} // namespace velquin::panel
