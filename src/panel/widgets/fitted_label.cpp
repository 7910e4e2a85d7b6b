/*
 * Cuts a text to the rows that fit a label and marks the cut with an ellipsis. A new text and a
 * resize both lead to fit(), which measures the free space, asks fit_to_rows for the visible part
 * and refreshes tooltip and accessible name. Each cut starts from the whole text kept in full_, so
 * a label that grows again gets its words back.
 */
#include "panel/widgets/fitted_label.hpp"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace velquin::panel
{

QString fit_to_rows(const QString& text, const QFont& font, int width, int rows)
{
    if (width <= 0 || rows <= 0) {
        return text;
    }
    QStringList shown;
    bool more = false;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool empty = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            empty = false;
            // A line beyond the limit proves that text is left over: with two rows the third line
            // sets more, while a text of exactly two rows passes uncut.
            if (shown.size() == rows) {
                more = true;
                break;
            }
            shown << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (empty) {
            if (shown.size() == rows) {
                more = true;
            } else {
                shown << QString();
            }
        }
        if (more) {
            break;
        }
    }
    if (!more) {
        return text;
    }
    // The last row makes room for the mark; a row wrapped at a blank keeps it at its end, which goes too.
    const QFontMetrics metrics(font);
    QString last = shown.last().trimmed() + QStringLiteral("…");
    // Drops one QChar before the mark at a time, so "abcd…" becomes "abc…". Stopping at size 1
    // keeps the mark itself even where the width is too small for it.
    while (last.size() > 1 && metrics.horizontalAdvance(last) > width) {
        last.remove(last.size() - 2, 1);
    }
    shown.last() = last;
    return shown.join(QLatin1Char('\n'));
}

FittedLabel::FittedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , full_(text)
{
}

void FittedLabel::set_full_text(const QString& text)
{
    full_ = text;
    fit();
}

void FittedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittedLabel::fit()
{
    const QRect room = contentsRect();
    // A height of 50 with a line spacing of 16 gives 3 rows; less than one line gives 0, for which
    // the text comes back whole.
    const int rows = room.height() / std::max(1, fontMetrics().lineSpacing());
    const QString shown = fit_to_rows(full_, font(), room.width(), rows);
    cut_ = shown != full_;
    if (text() != shown) {
        setText(shown);
    }
    setToolTip(cut_ ? full_ : QString());
    // A screen reader reads the whole result, not the rows that fit.
    setAccessibleName(full_);
}

} // namespace velquin::panel
