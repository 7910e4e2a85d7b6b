#pragma once
// The conversation window's input box: Return or Enter sends (also with Ctrl), Shift+Return breaks the line.

#include <QPlainTextEdit>
#include <functional>

namespace velquin::ui
{

class MessageInput : public QPlainTextEdit
{
public:
    /// `send` runs for Return/Enter without Shift; the key is then consumed, so no line break is inserted.
    explicit MessageInput(std::function<void()> send, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> send_;
};

} // namespace velquin::ui
