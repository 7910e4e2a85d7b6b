#pragma once
// A label of a fixed number of rows that shows as much of its text as fits in whole rows: a longer text keeps its
// beginning and ends in "…" (never a row cut in half), and the whole text stays in the tooltip and in what a screen
// reader reads. Fitted again whenever the label's size changes.

#include <QLabel>
#include <QString>

namespace velquin::panel
{

/// The first rows of `text` wrapped at `width` pixels in `font`, at most `rows` of them; when more would be
/// needed, the last row shown ends in "…". Line feeds in `text` start new rows.
QString fit_to_rows(const QString& text, const QFont& font, int width, int rows);

class FittedLabel : public QLabel
{
public:
    FittedLabel(const QString& text, QWidget* parent);

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }
    /// Whether the text shown is shorter than the whole text.
    bool cut() const { return cut_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString full_;
    bool cut_ = false;
};

} // namespace velquin::panel
