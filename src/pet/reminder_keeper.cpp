/*
 * Keeps the reminders in memory and writes the whole list to the store after a change. start()
 * loads the list, next_due() gives the moment to wait for, and take_due() hands out what has come
 * due, moving repeats on to their next time. Changes the user asks for are undone in memory and
 * rethrown when saving fails, while take_due() and follow_time_zone() keep their result and only
 * log the failure.
 */
#include "pet/reminder_keeper.hpp"

#include "chat/reminder_request.hpp"
#include "common/console.hpp"
#include "common/uuid.hpp"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace velquin
{

namespace
{

void by_due(std::vector<Reminder>& reminders)
{
    std::stable_sort(reminders.begin(), reminders.end(), [](const Reminder& a, const Reminder& b) {
        return a.when.due < b.when.due;
    });
}

} // namespace

ReminderKeeper::ReminderKeeper(std::string path, IdGenerator make_id)
    : store_(std::move(path))
    , make_id_(make_id ? std::move(make_id) : IdGenerator(short_id))
{
}

void ReminderKeeper::start(double now)
{
    ReminderStore::Loaded loaded = store_.load();
    if (!loaded.problem.empty()) {
        console::info("[Reminders] " + store_.path() + " 读不出来，已另存为 .unreadable：" + loaded.problem);
    }
    reminders_ = std::move(loaded.reminders);
    // Runs on the loaded list, since the due moments in the file may have been worked out under
    // another time zone.
    follow_time_zone(now);
}

std::optional<double> ReminderKeeper::next_due() const
{
    // The list is not kept sorted, as add() appends, so the whole of it is searched.
    std::optional<double> next;
    for (const Reminder& reminder : reminders_) {
        if (!next || reminder.when.due < *next) {
            next = reminder.when.due;
        }
    }
    return next;
}

std::vector<Reminder> ReminderKeeper::take_due(double now)
{
    std::vector<Reminder> due;
    std::vector<Reminder> kept;
    for (Reminder& reminder : reminders_) {
        // A reminder due exactly at now counts as due: with now 100, one at 100 is taken and one
        // at 100.5 stays.
        if (reminder.when.due > now) {
            kept.push_back(std::move(reminder));
            continue;
        }
        // Copied before the repeat moves on, so the caller sees the moment it was due and not the
        // next one.
        due.push_back(reminder);
        if (reminder.when.repeat != ReminderRepeat::None) {
            // Holds the scheduled moment rather than now; follow_time_zone() counts the next
            // repeat from it.
            reminder.last_due = reminder.when.due;
            reminder.when.due = next_repeat_due(reminder.when, reminder.when.due, now);
            kept.push_back(std::move(reminder));
        }
    }
    // Replaced before saving, because save() writes reminders_.
    reminders_ = std::move(kept);
    if (!due.empty()) {
        try {
            save();
        } catch (const std::exception& error) {
            console::info(std::string("[Reminders] save failed: ") + error.what());
        }
    }
    // The controller records the last element as the one showing, so this order makes that the
    // latest due.
    by_due(due);
    return due;
}

Reminder ReminderKeeper::add(const ReminderWhen& when, const std::string& text, double now)
{
    Reminder reminder;
    reminder.id = make_id_();
    reminder.text = text;
    reminder.when = when;
    reminder.created_at = now;
    reminders_.push_back(reminder);
    try {
        save();
    } catch (...) {
        // The new reminder is still the last element, so dropping it restores the list.
        reminders_.pop_back();
        throw;
    }
    return reminder;
}

bool ReminderKeeper::remove(const std::string& id)
{
    const auto found =
        std::find_if(reminders_.begin(), reminders_.end(), [&](const Reminder& r) { return r.id == id; });
    if (found == reminders_.end()) {
        return false;
    }
    // The erased entry can sit anywhere, so a full copy is kept to bring it back in its old place.
    const std::vector<Reminder> before = reminders_;
    reminders_.erase(found);
    try {
        save();
    } catch (...) {
        reminders_ = before;
        throw;
    }
    return true;
}

std::vector<Reminder> ReminderKeeper::remove_matching(const std::string& words)
{
    std::vector<Reminder> removed;
    std::vector<Reminder> kept;
    for (const Reminder& reminder : reminders_) {
        (words.empty() || reminder.text.find(words) != std::string::npos ? removed : kept).push_back(reminder);
    }
    // Without a match the list is left as it was and the file is not written.
    if (removed.empty()) {
        return removed;
    }
    std::vector<Reminder> before = std::exchange(reminders_, std::move(kept));
    try {
        save();
    } catch (...) {
        reminders_ = std::move(before);
        throw;
    }
    return removed;
}

std::optional<Reminder> ReminderKeeper::snooze(double now)
{
    if (!showing_) {
        return std::nullopt;
    }
    ReminderWhen when;
    when.due = now + SNOOZE_SECONDS;
    when.span_seconds = SNOOZE_SECONDS;
    // Added as a separate entry, so snoozing a repeat leaves its own schedule alone. If add()
    // throws, showing_ stays set and the snooze can be tried again.
    const Reminder again = add(when, showing_->text, now);
    showing_.reset();
    return again;
}

bool ReminderKeeper::follow_time_zone(double now)
{
    // The C library reads the time zone again only when asked.
    ::tzset();
    bool changed = false;
    for (Reminder& reminder : reminders_) {
        if (!reminder.when.wall_clock()) {
            continue;
        }
        // A repeat already due keeps its moment, so that take_due() can still hand it out.
        double due = reminder.when.due;
        if (reminder.when.repeat == ReminderRepeat::None) {
            due = wall_clock_due(reminder.when, now);
        } else if (reminder.when.due > now) {
            // The next one after the last that came, never a second one on that day.
            due = reminder.last_due > 0.0 ? next_repeat_due(reminder.when, reminder.last_due, now)
                                          : wall_clock_due(reminder.when, now);
        }
        // Unequal only when the moment really moved, which spares a file write on each of the
        // controller's regular looks.
        if (due != reminder.when.due) {
            reminder.when.due = due;
            changed = true;
        }
    }
    if (changed) {
        try {
            save();
        } catch (const std::exception& error) {
            console::info(std::string("[Reminders] save failed: ") + error.what());
        }
    }
    return changed;
}

void ReminderKeeper::save() const
{
    store_.save(reminders_);
}

} // namespace velquin
