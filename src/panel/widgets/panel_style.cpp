/*
 * Makes the panel's styled widgets, wraps status lines between their parts and runs message boxes.
 * The make_ functions return widgets owned by the given parent. A wrapped line keeps its original
 * text in a property of the label: set_line_text stores it, an event filter wraps it again when
 * the width changes, and line_text gives it back without the breaks. Message boxes go through
 * exec_box, which widens them to suit their title.
 */
#include "panel/widgets/panel_style.hpp"

#include "panel/widgets/panel_fonts.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QStringList>
#include <QVBoxLayout>

namespace velquin::panel
{

QFrame* make_card(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName("card");
    // The selector names the card because QLabel derives from QFrame: a bare QFrame rule would
    // draw this border around the labels inside as well.
    card->setStyleSheet("QFrame#card { background: #ffffff; border: 1px solid #dddddd; }");
    auto* layout = new QVBoxLayout(card);
    // One pixel on each side keeps the children's white backgrounds off the card's border.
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
    // Style sheet padding lists the vertical value first, so pad_y fills %1 although pad_x comes
    // first in the parameters.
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

namespace
{

// Serves both to split a text into parts and to join them, so callers separate parts with exactly
// these four spaces.
const QString kPartGap = QStringLiteral("    ");

/// The parts joined by their gap while they fit in `width`, else on the next line: a line breaks only between
/// parts. Nothing invisible goes into the text, so a screen reader and a copy see the words as they are.
QString wrapped_parts(const QStringList& parts, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString& part : parts) {
        const QString longer = line.isEmpty() ? part : line + kPartGap + part;
        // With a width of 100, a gap of 10 and parts of 40, 40 and 30, the first two share a line
        // at 90 and the third, which would make 130, starts the next. A part wider than the label
        // stays whole on its own line.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = part;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

void wrap_line_text(QLabel* label)
{
    int width = label->contentsRect().width() - 2 * label->margin();
    // A label without room yet falls back on its maximum width; unless one was set, Qt's default
    // is so large that the parts stay on one line.
    if (width <= 0) {
        width = label->maximumWidth();
    }
    // Read from the property, not from text(), where earlier breaks have already replaced some of
    // the gaps.
    const QStringList parts = label->property("plainText").toString().split(kPartGap);
    label->setText(wrapped_parts(parts, QFontMetrics(label->font()), width));
}

/// Wraps a line label's parts again when its width changes.
class LineWrapper final : public QObject
{
public:
    explicit LineWrapper(QLabel* label)
        : QObject(label)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* label = qobject_cast<QLabel*>(watched);
        // Wrapping can change the label's height and so cause another resize; reacting to the
        // width alone keeps that from starting the work again.
        if (label && event->type() == QEvent::Resize
            && static_cast<QResizeEvent*>(event)->size().width()
                != static_cast<QResizeEvent*>(event)->oldSize().width()) {
            wrap_line_text(label);
        }
        // The event is just observed, so the label still handles its own resize.
        return false;
    }
};

} // namespace

void set_line_text(QLabel* label, const QString& text)
{
    label->setProperty("plainText", text);
    // Otherwise Qt guesses the format, and a text that looks like markup would be rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    // The filter is installed once per label, since a second call would add another one that
    // repeats the work at each resize. It is the label's child and goes with it.
    if (!label->property("lineWrapped").toBool()) {
        label->setProperty("lineWrapped", true);
        label->installEventFilter(new LineWrapper(label));
    }
    wrap_line_text(label);
}

QString line_text(const QLabel* label)
{
    return label->property("plainText").toString();
}

QString scroll_bar_style()
{
    // Zero-height line buttons remove the arrows, and the minimum handle height keeps it easy to
    // grab in long content.
    return QStringLiteral("QScrollBar:vertical { background: #ebebe8; width: 12px; margin: 0; }"
                          "QScrollBar::handle:vertical { background: #b9b9b4; border-radius: 5px; min-height: 32px; "
                          "margin: 2px; }"
                          "QScrollBar::handle:vertical:hover { background: #9d9d98; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

int exec_box(QMessageBox& box)
{
    // QMessageBox sizes itself by its content, so a long title could be cut off. An empty spacer
    // in a new last row, across all columns, forces the width: a title of 200 pixels gives at
    // least 360. Resizing the box would not last, as it sets its own size when shown.
    const int title_width = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(title_width + 160, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(),
            0,
            1,
            grid->columnCount());
    }
    return box.exec();
}

bool confirm_box(QWidget* parent, const QString& title, const QString& question)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter, Escape and closing the box all answer No, so a yes takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return exec_box(box) == QMessageBox::Yes;
}

} // namespace velquin::panel
