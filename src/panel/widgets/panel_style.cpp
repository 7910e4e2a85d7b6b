#include "panel/widgets/panel_style.hpp"

#include "panel/widgets/panel_fonts.hpp"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin::panel
{

QFrame* make_card(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName("card");
    card->setStyleSheet("QFrame#card { background: #ffffff; border: 1px solid #dddddd; }");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    return card;
}

QLabel* make_card_title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(panel_font(11, true));
    label->setStyleSheet("color: #222222; background: #ffffff; padding: 8px 12px;");
    return label;
}

QLabel* make_plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(panel_font(10));
    label->setStyleSheet("color: #333333; background: #ffffff;");
    return label;
}

QLabel* make_hint_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(panel_font(9));
    label->setStyleSheet("color: #666666; background: #ffffff;");
    return label;
}

QPushButton* make_card_button(const QString& text, int point_size, int pad_x, int pad_y, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(panel_font(point_size));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString("QPushButton { background: #ffffff; color: #222222; border: 1px solid #cccccc; "
                                  "border-radius: 3px; padding: %1px %2px; }"
                                  "QPushButton:hover { background: #f6f6f4; }"
                                  "QPushButton:pressed { background: #eeeeee; }")
                              .arg(pad_y)
                              .arg(pad_x));
    return button;
}

QPushButton* make_grid_button(const QString& text, bool primary, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(panel_font(10, primary));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (primary) {
        button->setStyleSheet("QPushButton { background: #222222; color: #ffffff; border: 1px solid #222222; "
                              "padding: 9px 10px; }"
                              "QPushButton:hover { background: #333333; }"
                              "QPushButton:pressed { background: #444444; color: #ffffff; }"
                              "QPushButton:focus { border: 1px solid #cccccc; }");
    } else {
        button->setStyleSheet("QPushButton { background: #ffffff; color: #222222; border: 1px solid #dddddd; "
                              "padding: 9px 10px; }"
                              "QPushButton:hover { background: #f6f6f4; }"
                              "QPushButton:pressed { background: #eeeeee; color: #222222; }"
                              "QPushButton:focus { border: 1px solid #cccccc; }");
    }
    return button;
}

} // namespace velquin::panel
