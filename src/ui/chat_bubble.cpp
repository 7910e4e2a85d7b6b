#include "ui/chat_bubble.hpp"

#include "ui/font_memory.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace velquin::ui
{

ChatBubble::ChatBubble(QWidget* parent)
    : QWidget(parent)
    , _label(new QLabel(this))
{
    _label->setWordWrap(true);
    _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _label->setStyleSheet("QLabel { color: #202124; background: transparent; font-family: 'Microsoft YaHei UI'; "
                          "font-size: 13px; line-height: 1.35; }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(_side_pad, _top_pad, _side_pad, _bottom_pad + _tail_h);
    layout->setSpacing(0);
    layout->addWidget(_label);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(_bubble_width);
}

void ChatBubble::setText(const QString& text)
{
    _label->setText(text);
    _label->adjustSize();
    adjustSize();
    update();
    release_font_loading_memory(this);
}

void ChatBubble::setFixedWidth(int width)
{
    _bubble_width = width;
    QWidget::setFixedWidth(width);
    _label->setFixedWidth(std::max(80, width - 2 * _side_pad));
    adjustSize();
}

QSize ChatBubble::sizeHint() const
{
    // The label's height at its fixed width: QLabel's own size hint guesses a narrower width for wrapped text.
    const int label_height = _label->heightForWidth(_label->width());
    const int height = _top_pad + std::max(0, label_height) + _bottom_pad + _tail_h;
    return {_bubble_width, std::max(48, height)};
}

QSize ChatBubble::minimumSizeHint() const
{
    return sizeHint();
}

void ChatBubble::adjustSize()
{
    resize(sizeHint());
}

void ChatBubble::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor fill(255, 255, 255, 248);
    const QColor border(226, 229, 233, 235);
    const QPen border_pen(border, 1.0);

    const double body_top = _tail_up ? _tail_h + 0.8 : 0.8;
    const QRectF body(0.8, body_top, width() - 1.6, height() - _tail_h - 1.6);
    painter.setPen(border_pen);
    painter.setBrush(fill);
    painter.drawRoundedRect(body, 10.0, 10.0);

    const double centre = tail_x();
    const double base = _tail_up ? body.top() + 0.3 : body.bottom() - 0.3;
    const double tip = _tail_up ? 1.0 : height() - 1.0;
    const QPointF left(centre - 8.0, base);
    const QPointF point(centre, tip);
    const QPointF right(centre + 8.0, base);
    // The filled tail covers the body's bottom border between its corners, so the tail opens into the body.
    QPainterPath tail;
    tail.moveTo(left);
    tail.lineTo(point);
    tail.lineTo(right);
    tail.closeSubpath();
    painter.fillPath(tail, fill);
    painter.setPen(border_pen);
    painter.drawLine(left, point);
    painter.drawLine(point, right);
}

void ChatBubble::set_tail(int x, bool up)
{
    _tail_x = x;
    if (up != _tail_up) {
        _tail_up = up;
        // The tail's room moves from below the text to above it.
        layout()->setContentsMargins(
            _side_pad, _top_pad + (up ? _tail_h : 0), _side_pad, _bottom_pad + (up ? 0 : _tail_h));
    }
    update();
}

int ChatBubble::tail_x() const
{
    // The tail's half width plus the body's corner radius keeps it off the rounded corners.
    constexpr int clearance = 18;
    const int x = _tail_x.value_or(width() / 2);
    return width() < 2 * clearance ? width() / 2 : std::clamp(x, clearance, width() - clearance);
}

ChatBubble* make_chat_bubble(QWidget* parent)
{
    return new ChatBubble(parent);
}

} // namespace velquin::ui
