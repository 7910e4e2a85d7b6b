#pragma once
// Recognising what a message asks of the pet's reminders and focus timer ("十分钟后提醒我喝水", "取消喝水的提醒",
// "专注25分钟", "结束专注"), locally and before anything could go to the AI service, and the texts the pet answers
// with.

#include "chat/reminder_time.hpp"

#include <string>
#include <string_view>

namespace velquin
{

enum class ReminderIntent {
    /// Not about reminders: the message goes its usual way.
    None,
    /// A reminder to keep (`when`, `text`).
    Add,
    /// A reminder was asked for, but its time was not understood or cannot be used: answer `refusal`.
    Refused,
    /// Cancel the reminders whose text holds `text`; all of them when `all`.
    Cancel,
    /// "不用提醒了": the reminder just shown (its snooze), else the only one there is.
    CancelLatest,
    List,
    /// "稍后提醒": the reminder just shown once more in 10 minutes.
    Snooze,
    /// "知道了" (only while a reminder is showing does it mean the reminder).
    Acknowledge,
    /// A focus period of `focus_minutes`.
    FocusStart,
    FocusStop,
};

struct ReminderRequest {
    ReminderIntent intent = ReminderIntent::None;
    ReminderWhen when;
    std::string text;
    bool all = false;
    std::string refusal;
    int focus_minutes = 0;
};

inline constexpr int DEFAULT_FOCUS_MINUTES = 25;
inline constexpr int LONGEST_FOCUS_MINUTES = 240;
inline constexpr double SNOOZE_SECONDS = 600.0;

/// What `message` asks, as of `now`. Pure function of its arguments; never throws.
ReminderRequest recognise_reminder_request(std::string_view message, double now);

/// "好，下午3:00提醒你开会。" (the time in words as of `now`).
std::string reminder_confirmation(const ReminderWhen& when, const std::string& text, double now);
/// The bubble at the reminder's time: "到时间啦：开会。"
std::string reminder_due_text(const std::string& text);

} // namespace velquin
