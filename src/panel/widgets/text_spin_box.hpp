#pragma once
// A spin box over free text: it shows whatever the configuration holds ("abc", "500") and steps within its bounds,
// so that saving can tell the user what is wrong instead of silently clamping.

#include <QAbstractSpinBox>

namespace velquin::panel
{

class TextSpinBox : public QAbstractSpinBox
{
public:
    TextSpinBox(int minimum, int maximum, int step, QWidget* parent = nullptr);

    QString value_text() const;
    void set_value_text(const QString& text);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int minimum_;
    int maximum_;
    int step_;
};

} // namespace velquin::panel
