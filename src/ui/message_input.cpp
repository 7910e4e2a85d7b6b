/*
 * A text editor where Enter calls the send callback and Shift+Enter stays ordinary editing.
 */
#include "ui/message_input.hpp"

#include <QKeyEvent>
#include <utility>

namespace velquin::ui
{

MessageInput::MessageInput(std::function<void()> send, QWidget* parent)
    : QPlainTextEdit(parent)
    , send_(std::move(send))
{
}

void MessageInput::keyPressEvent(QKeyEvent* event)
{
    const bool is_enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (is_enter && !event->modifiers().testFlag(Qt::ShiftModifier)) {
        event->accept();
        if (send_) {
            send_();
        }
        // Skipping the base class keeps the line break out of the text, even without a callback.
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace velquin::ui
