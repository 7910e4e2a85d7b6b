#pragma once
// One message of the conversation window: a transparent full-width row holding a rounded bubble with the sender,
// the wrapped text and small action buttons. User bubbles sit at the right, the pet's at the left.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>

namespace velquin::ui
{

/// What the row's buttons do; an empty `regenerate` leaves out the "重答" button.
struct MessageActions {
    std::function<void()> copy;
    std::function<void()> regenerate;
    std::function<void()> remove;
};

struct MessageRow {
    QWidget* row = nullptr;
    /// The text label, kept so that a regenerated answer can replace the text in place.
    QLabel* label = nullptr;
};

/// Builds a parentless row for a message of `role` ("user", anything else is the pet).
MessageRow build_message_row(const QString& role, const QString& text, const MessageActions& actions);

} // namespace velquin::ui
