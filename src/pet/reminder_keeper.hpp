#pragma once
// The pet's part that keeps the reminders and the focus timer: the list (and its file), which reminder is due
// next, taking the due ones exactly once, the snooze, and a focus period's end. It decides nothing about the
// window: the controller asks it at its timer and ticks and shows what it hands back. Event-loop thread only.

#include "chat/reminder_store.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{

class ReminderKeeper
{
public:
    using IdGenerator = std::function<std::string()>;

    /// Keeps the reminders in the file at `path`; ids from `make_id` (`short_id` when empty).
    explicit ReminderKeeper(std::string path, IdGenerator make_id = {});

    /// Reads the file at the pet's start. Reminders that came due while the pet was not running stay due until
    /// `take_due` takes them (so a pet killed before it showed them shows them at its next start).
    void start(double now);
    const std::vector<Reminder>& reminders() const { return reminders_; }
    const std::string& path() const { return store_.path(); }

    /// The earliest due moment, if any reminder is kept.
    std::optional<double> next_due() const;
    /// Takes the reminders due at `now`, earliest first. They are out of the file (a repeat at its next time)
    /// before they are handed back, so a kill or a clock set back cannot show one twice; a failed save is
    /// reported on the console and the list still moves on for this run.
    std::vector<Reminder> take_due(double now);

    /// Keeps a new reminder and saves it. Throws std::runtime_error when it cannot be saved (then it is not kept:
    /// the pet must not confirm what it would forget).
    Reminder add(const ReminderWhen& when, const std::string& text, double now);
    /// Removes the reminder `id`; false when there is none. Throws like `add` (then nothing is removed).
    bool remove(const std::string& id);
    /// Removes every reminder whose text holds `words` (all of them when `words` is empty) and hands them back.
    std::vector<Reminder> remove_matching(const std::string& words);

    /// The reminder shown last, for "稍后提醒" and "不用提醒了"; cleared by `acknowledge`.
    const std::optional<Reminder>& showing() const { return showing_; }
    void shown(const Reminder& reminder) { showing_ = reminder; }
    void acknowledge() { showing_.reset(); }
    /// The reminder shown last once more, `SNOOZE_SECONDS` from now, as a one-shot reminder (saved). Absent when
    /// none is showing. Throws like `add`.
    std::optional<Reminder> snooze(double now);

    /// Wall-clock reminders follow a change of time zone ("8:00" stays 8:00 on the new clock); true when a due
    /// moment changed (saved).
    bool follow_time_zone(double now);

    // ---- focus period ----------------------------------------------------------------------------------------
    void start_focus(double minutes, double now) { focus_until_ = now + minutes * 60.0; }
    void stop_focus() { focus_until_.reset(); }
    const std::optional<double>& focus_until() const { return focus_until_; }

private:
    void save() const;

    ReminderStore store_;
    IdGenerator make_id_;
    std::vector<Reminder> reminders_;
    std::optional<Reminder> showing_;
    std::optional<double> focus_until_;
};

} // namespace velquin
