#pragma once
// The Qt window's speech bubble: a small top-level widget that paints a rounded white body with a tail
// pointing down at the character and shows one block of wrapped text.

#include <QLabel>
#include <QSize>
#include <QWidget>

namespace velquin::ui
{

class ChatBubble : public QWidget
{
public:
    explicit ChatBubble(QWidget* parent = nullptr);

    // These shadow QWidget's functions of the same names with wider behaviour; the controller always calls them
    // on a ChatBubble.
    void setText(const QString& text);
    /// Fixes the outer width and the label width (width - 28, but at least 80), then adjusts the size.
    void setFixedWidth(int width);
    /// Resizes the widget to its size hint.
    void adjustSize();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QLabel* label() const { return _label; }

    int _bubble_width = 300;
    int _tail_h = 10;
    int _side_pad = 14;
    int _top_pad = 9;
    int _bottom_pad = 9;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _label;
};

/// `_QtChatBubble`: the factory the Qt shell uses, so that Qt is only touched once that shell was chosen.
ChatBubble* _QtChatBubble(QWidget* parent = nullptr);

} // namespace velquin::ui
