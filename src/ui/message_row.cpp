#include "ui/message_row.hpp"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velquin::ui
{

namespace
{

constexpr int BUBBLE_MAX_WIDTH = 430;
// The widest the text may be: the bubble minus its 1 px border and 11 px side margins.
constexpr int TEXT_MAX_WIDTH = BUBBLE_MAX_WIDTH - 2 - 2 * 11;
// Covers rounding in the text layout, so a line measured to fit is not wrapped after all.
constexpr int TEXT_WIDTH_SLACK = 2;

const char* const USER_BUBBLE_STYLE = "QFrame { background: #dfeee6; border: 1px solid #c6dfd1; border-radius: 8px; }";
const char* const PET_BUBBLE_STYLE = "QFrame { background: #ffffff; border: 1px solid #d9dedb; border-radius: 8px; }";
const char* const SENDER_STYLE = "border: 0; background: transparent; color: #65706a; font-size: 11px;";
const char* const TEXT_STYLE = "border: 0; background: transparent; color: #202421; font-size: 13px;";

/// A word-wrapped label that prefers its text's natural width (up to the bubble's limit). A plain word-wrapped
/// QLabel aims at a squarish block instead, which makes short answers tall, narrow columns.
class MessageText final : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        ensurePolished(); // the style sheet's font decides the measure
        const QFontMetrics metrics(font());
        int natural = 0;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            natural = std::max(natural, metrics.horizontalAdvance(line));
        }
        const QMargins margins = contentsMargins();
        const int width = std::min(natural + TEXT_WIDTH_SLACK, TEXT_MAX_WIDTH) + margins.left() + margins.right();
        return {width, heightForWidth(width)};
    }
};

void add_action(QHBoxLayout* layout, const char* label, const char* tooltip, const std::function<void()>& action)
{
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(label));
    button->setToolTip(QString::fromUtf8(tooltip));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, [action] { action(); });
    layout->addWidget(button);
}

} // namespace

MessageRow build_message_row(const QString& role, const QString& text, const MessageActions& actions)
{
    const bool from_user = role == QStringLiteral("user");

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("messageRow"));
    // Scoped to the row itself: an unscoped rule would cascade into the bubble and its buttons.
    row->setStyleSheet(QStringLiteral("QWidget#messageRow { background: transparent; }"));
    // Not capped at the preferred height: that height is measured at the widest bubble, and in a narrower window
    // the wrapped text needs more lines. The list's closing stretch keeps rows from growing beyond their text.
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(0);

    auto* bubble = new QFrame;
    bubble->setMaximumWidth(BUBBLE_MAX_WIDTH);
    bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    bubble->setStyleSheet(QString::fromUtf8(from_user ? USER_BUBBLE_STYLE : PET_BUBBLE_STYLE));
    auto* bubble_layout = new QVBoxLayout(bubble);
    bubble_layout->setContentsMargins(11, 8, 11, 9);
    bubble_layout->setSpacing(3);

    auto* sender = new QLabel(from_user ? QString::fromUtf8("你") : QStringLiteral("Velquin"));
    sender->setStyleSheet(QString::fromUtf8(SENDER_STYLE));
    bubble_layout->addWidget(sender);

    auto* label = new MessageText(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QString::fromUtf8(TEXT_STYLE));
    bubble_layout->addWidget(label);

    auto* action_row = new QHBoxLayout;
    action_row->setContentsMargins(0, 1, 0, 0);
    action_row->setSpacing(2);
    add_action(action_row, "复制", "复制这条消息", actions.copy);
    if (actions.regenerate) {
        add_action(action_row, "重答", "根据上一条问题重新回答", actions.regenerate);
    }
    add_action(action_row, "删除", "只从当前窗口删除", actions.remove);
    action_row->addStretch(1);
    bubble_layout->addLayout(action_row);

    if (from_user) {
        row_layout->addStretch(1);
        row_layout->addWidget(bubble, 0, Qt::AlignTop);
    } else {
        row_layout->addWidget(bubble, 0, Qt::AlignTop);
        row_layout->addStretch(1);
    }
    return {row, label};
}

} // namespace velquin::ui
