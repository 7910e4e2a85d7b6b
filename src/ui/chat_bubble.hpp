#pragma once
// The Qt window's speech bubble: a small top-level widget that paints a rounded white body with a tail
// pointing at the character (down from above it, or up from below it) and shows one block of wrapped text.

#include <QLabel>
#include <QSize>
#include <QWidget>
#include <optional>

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
    /// Where the tail sits: `x` pixels from the left edge (clamped clear of the corners), pointing down from the
    /// body's bottom, or up from its top when the bubble is below the character. The size does not change.
    void set_tail(int x, bool up);
    int tail_x() const;
    bool tail_up() const { return _tail_up; }

    int _bubble_width = 300;
    int _tail_h = 10;
    int _side_pad = 14;
    int _top_pad = 9;
    int _bottom_pad = 9;
    /// Tail position from the left edge; absent means the middle.
    std::optional<int> _tail_x;
    bool _tail_up = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _label;
};

/// The factory the Qt shell uses, so that Qt is only touched once that shell was chosen.
ChatBubble* make_chat_bubble(QWidget* parent = nullptr);

} // namespace velquin::ui
