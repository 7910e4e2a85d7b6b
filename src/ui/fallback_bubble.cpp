#include "ui/fallback_bubble.hpp"

#include "ui/font_memory.hpp"
#include "ui/shell_timers.hpp"
#include "ui/window_shape.hpp"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace velquin::ui
{

namespace
{

constexpr int kWrapWidth = 280;

// Return and Escape of the entry box; everything else is ordinary line editing.
class EntryLine : public QLineEdit
{
public:
    EntryLine(FallbackBubble& bubble, QWidget* parent)
        : QLineEdit(parent)
        , bubble_(bubble)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (bubble_.on_submit) {
                const std::string entered = text().toStdString();
                run_guarded("输入框出错", [&] { bubble_.on_submit(entered); });
            }
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            if (bubble_.on_cancel) {
                run_guarded("输入框出错", bubble_.on_cancel);
            }
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    FallbackBubble& bubble_;
};

QFont ui_font(const char* family, int points, bool antialias = true)
{
    QFont font(QString::fromUtf8(family));
    font.setPointSize(points);
    if (!antialias) {
        // Soft glyph edges would blend into the key colour and leave a dark rim around the tail.
        font.setStyleStrategy(QFont::NoAntialias);
    }
    return font;
}

} // namespace

FallbackBubble::FallbackBubble(const QString& background, bool shaped, QWidget* parent)
    : QWidget(parent)
    , background_(background)
    , shaped_(shaped)
{
    setObjectName("chat_win");
    setStyleSheet(QString("QWidget#chat_win, QFrame#chat_outer { background: %1; }"
                          "QFrame#bubble_frame, QFrame#entry_frame { background: #ffffff; border: 1px solid #e5e5e5; }"
                          "QLabel#chat_label { color: #202124; background: #ffffff; border: none; }"
                          "QLabel#tail { color: #ffffff; background: %1; }"
                          "QLineEdit#entry { color: #202124; background: #ffffff; border: none; }")
                      .arg(background));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* window_layout = new QVBoxLayout(this);
    window_layout->setContentsMargins(0, 0, 0, 0);
    window_layout->setSpacing(0);
    window_layout->setSizeConstraint(QLayout::SetFixedSize);

    _chat_outer = new QFrame(this);
    _chat_outer->setObjectName("chat_outer");
    auto* outer_layout = new QVBoxLayout(_chat_outer);
    outer_layout_ = outer_layout;
    outer_layout->setContentsMargins(4, 4, 4, 0);
    outer_layout->setSpacing(0);

    _bubble_frame = new QFrame(_chat_outer);
    _bubble_frame->setObjectName("bubble_frame");
    auto* bubble_layout = new QVBoxLayout(_bubble_frame);
    bubble_layout->setContentsMargins(1 + 12, 1 + 8, 1 + 12, 1 + 8); // the border, then the label's padding
    chat_label = new QLabel(_bubble_frame);
    chat_label->setObjectName("chat_label");
    chat_label->setFont(ui_font("Microsoft YaHei UI", 11));
    chat_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    chat_label->setWordWrap(true);
    bubble_layout->addWidget(chat_label);
    outer_layout->addWidget(_bubble_frame, 0, Qt::AlignHCenter); // natural width, also above a wider entry

    _tail = new QLabel(QString::fromUtf8("▼"), _chat_outer);
    _tail->setObjectName("tail");
    _tail->setFont(ui_font("Microsoft YaHei", 8, false));
    _tail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As wide as the body, whatever its margin: a left margin places the glyph.
    _tail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    outer_layout->addWidget(_tail);
    window_layout->addWidget(_chat_outer);

    _entry_frame = new QFrame(this);
    _entry_frame->setObjectName("entry_frame");
    auto* entry_layout = new QHBoxLayout(_entry_frame);
    entry_layout->setContentsMargins(1 + 6, 1 + 4, 1 + 6, 1 + 4);
    _entry = new EntryLine(*this, _entry_frame);
    _entry->setObjectName("entry");
    _entry->setFont(ui_font("Microsoft YaHei UI", 11));
    _entry->setFrame(false);
    _entry->setFixedWidth(QFontMetrics(_entry->font()).averageCharWidth() * 28);
    entry_layout->addWidget(_entry, 0, Qt::AlignLeft);
    // The entry frame sits 2 px in from the window's sides and bottom, under the bubble.
    auto* entry_holder = new QWidget(this);
    auto* holder_layout = new QVBoxLayout(entry_holder);
    holder_layout->setContentsMargins(2, 0, 2, 2);
    holder_layout->addWidget(_entry_frame);
    window_layout->addWidget(entry_holder);
    _entry_frame->hide();
    entry_holder->setVisible(false);
    entry_holder_ = entry_holder;
}

void FallbackBubble::set_text(const QString& text)
{
    // Lines wrap at 280 px like a label with a wrap length: shorter texts keep their natural width.
    const QFontMetrics metrics(chat_label->font());
    int natural = 0;
    for (const QString& line : text.split('\n')) {
        natural = std::max(natural, metrics.horizontalAdvance(line));
    }
    chat_label->setFixedWidth(std::clamp(natural + 1, 1, kWrapWidth));
    chat_label->setText(text);
    settle();
    release_font_loading_memory(this);
}

void FallbackBubble::show_entry()
{
    // Opening the box again (a second double click) keeps what is already typed.
    if (!entry_visible()) {
        _entry->clear();
    }
    entry_holder_->setVisible(true);
    _entry_frame->show();
    settle();
    _entry->setFocus(Qt::OtherFocusReason);
}

void FallbackBubble::hide_entry()
{
    _entry->clear();
    _entry_frame->hide();
    entry_holder_->setVisible(false);
    settle();
}

void FallbackBubble::set_tail(int x, bool up)
{
    tail_x_ = x;
    if (up != tail_up_) {
        tail_up_ = up;
        outer_layout_->removeWidget(_tail);
        outer_layout_->insertWidget(up ? 0 : 1, _tail);
        _tail->setText(QString::fromUtf8(up ? "▲" : "▼"));
        _tail->setAlignment(Qt::AlignLeft | (up ? Qt::AlignBottom : Qt::AlignTop));
        // The 4 px margin that kept the body off the window's top moves below it with the tail above.
        outer_layout_->setContentsMargins(4, up ? 0 : 4, 4, up ? 4 : 0);
    }
    settle();
}

QSize FallbackBubble::settled_size()
{
    settle();
    return size();
}

void FallbackBubble::place_tail_glyph()
{
    // The glyph's centre goes to the requested x (the middle when none was asked), clear of the body's corners.
    const int glyph = QFontMetrics(_tail->font()).horizontalAdvance(_tail->text());
    const int left = _chat_outer->x() + _tail->x();
    const int wanted = tail_x_.value_or(width() / 2);
    const int indent = std::clamp(wanted - left - glyph / 2, 0, std::max(0, _tail->width() - glyph - 4));
    if (_tail->contentsMargins().left() != indent) {
        _tail->setContentsMargins(indent, 0, 0, 0);
        _tail->repaint();
    }
}

void FallbackBubble::settle()
{
    // The label's height is measured here and pinned: a wrapping QLabel's own size hints guess narrower widths
    // and would leave the bubble too tall.
    const int label_width = std::min(chat_label->maximumWidth(), kWrapWidth);
    const QRect text_box =
        QFontMetrics(chat_label->font())
            .boundingRect(QRect(0, 0, label_width, 100000), Qt::TextWordWrap | Qt::AlignLeft, chat_label->text());
    chat_label->setFixedHeight(std::max(QFontMetrics(chat_label->font()).height(), text_box.height()));
    // Let the nested layouts take the new text's size now (what the controller reads must be the settled size).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (layout()) {
        layout()->activate();
    }
    adjustSize();
    place_tail_glyph();
    if (!shaped_) {
        return;
    }
    const render::Rgb key = render::_parse_hex_rgb(background_.toStdString());
    // Drawn at the pixel ratio of the screen the bubble is on: on a 2x monitor the outline is traced in device pixels.
    const QImage drawn = grab().toImage();
    const Silhouette shape = silhouette_of(drawn, key);
    if (shape != shape_ || drawn.devicePixelRatio() != shape_ratio_) {
        shape_ = shape;
        shape_ratio_ = drawn.devicePixelRatio();
        apply_window_shape(*this, shape_, shape_ratio_);
    }
}

} // namespace velquin::ui
