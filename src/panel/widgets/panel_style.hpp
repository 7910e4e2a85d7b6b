#pragma once
// The panel's look: white cards with a thin border on a warm grey page, dark primary buttons, Chinese fonts.

#include <QString>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QMessageBox;
class QWidget;

namespace velquin::panel
{

inline constexpr const char* PAGE_BACKGROUND = "#f4f4f2";

/// A white card with a 1-pixel #dddddd border and a vertical layout without margins.
QFrame* make_card(QWidget* parent);
/// Card title: #222222, 11 bold, padding 12 by 8.
QLabel* make_card_title(const QString& text, QWidget* parent);
/// Plain label inside a card: #333333 on white, 10.
QLabel* make_plain_label(const QString& text, QWidget* parent);
/// Hint label: #666666, 9.
QLabel* make_hint_label(const QString& text, QWidget* parent);
/// A white-card button of `point_size` with the given padding (horizontal, vertical).
QPushButton* make_card_button(const QString& text, int point_size, int pad_x, int pad_y, QWidget* parent);
/// A button of the action grid; the primary one is dark.
QPushButton* make_grid_button(const QString& text, bool primary, QWidget* parent);

/// Shows an information line whose parts are separated by four blanks: a long line wraps between the parts,
/// never inside one ("自动大动" / "作：关"). `line_text` gives the text back as set.
void set_line_text(QLabel* label, const QString& text);
QString line_text(const QLabel* label);

/// The page's scroll bar: a visible grey handle on a light track.
QString scroll_bar_style();

/// Runs a message box widened to show its whole title (window managers cut a title to the box's width).
int exec_box(QMessageBox& box);

/// A yes-or-no question whose default (Return) is No: no clear, delete or overwrite happens by a stray key.
bool confirm_box(QWidget* parent, const QString& title, const QString& question);

} // namespace velquin::panel
