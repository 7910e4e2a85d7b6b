/*
 * Keeps the line edit's text as the only value, so whatever was typed or loaded survives until it
 * is stepped or replaced. The bounds and the step size matter only in `stepBy`; `set_value_text`
 * stores text without checking it.
 */
#include "panel/widgets/text_spin_box.hpp"

#include <QLineEdit>
#include <algorithm>
#include <cmath>

namespace velquin::panel
{

TextSpinBox::TextSpinBox(int minimum, int maximum, int step, QWidget* parent)
    : QAbstractSpinBox(parent)
    , minimum_(minimum)
    , maximum_(maximum)
    , step_(step)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
}

QString TextSpinBox::value_text() const
{
    return lineEdit()->text();
}

void TextSpinBox::set_value_text(const QString& text)
{
    lineEdit()->setText(text);
}

// Text that is not a finite number steps to the minimum in either direction. Otherwise the
// fraction is dropped first: "7.9" one step of 1 up gives 8. The sum is clamped as a double,
// before the cast, so a huge typed number cannot overflow the int.
void TextSpinBox::stepBy(int steps)
{
    bool ok = false;
    const double current = value_text().trimmed().toDouble(&ok);
    int next = minimum_;
    if (ok && std::isfinite(current)) {
        const double stepped = std::trunc(current) + static_cast<double>(steps) * step_;
        next = static_cast<int>(std::clamp(stepped, static_cast<double>(minimum_), static_cast<double>(maximum_)));
    }
    set_value_text(QString::number(next));
}

QAbstractSpinBox::StepEnabled TextSpinBox::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

} // namespace velquin::panel
