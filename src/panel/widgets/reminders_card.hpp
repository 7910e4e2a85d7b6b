#pragma once
// The panel's "提醒和专注" card: every reminder the pet keeps (time in words, text, repeat) with "删除", a form for a
// new one that takes the same time words as a message ("明天早上8点", "每天晚上11点", "十分钟后"), and buttons to
// start or end a focus period. It reads the pet's reminders file and asks the pet for every change by command.

#include "common/clock.hpp"
#include "panel/reminder_rows.hpp"

#include <QFrame>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace velquin::panel
{

struct RemindersCardHooks {
    std::string reminders_path;
    std::shared_ptr<const Clock> clock;
    /// Sends a command to the pet and says so in the panel; false when it was not sent.
    std::function<bool(const RemoteCommand&)> send;
};

class RemindersCard : public QFrame
{
public:
    RemindersCard(RemindersCardHooks hooks, QWidget* parent = nullptr);

    /// Reads the file again and rebuilds the list when it changed (also every 3 seconds by itself).
    void refresh();

    // For tests and screen readers.
    QLineEdit* when_entry() const { return when_; }
    QLineEdit* text_entry() const { return text_; }
    QLabel* problem_label() const { return problem_; }
    /// The rows as shown, one line each: "明天早上8:00 | 交报告 | 一次".
    QStringList shown_rows() const;

private:
    void create();
    void rebuild(const ReminderList& list);

    RemindersCardHooks hooks_;
    QVBoxLayout* rows_ = nullptr;
    QWidget* rows_holder_ = nullptr;
    QLineEdit* when_ = nullptr;
    QLineEdit* text_ = nullptr;
    QLabel* problem_ = nullptr;
    QTimer* timer_ = nullptr;
    std::string shown_signature_;
    QStringList shown_rows_;
};

} // namespace velquin::panel
