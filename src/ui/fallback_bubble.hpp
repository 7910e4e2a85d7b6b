#pragma once
// The fallback window's speech bubble: a borderless window of plain widgets (a white framed label with a "▼"
// tail under it, or a "▲" tail over it when the bubble sits below the character) on the window's key colour, plus the
// one-line entry box through which the user types in that shell. Only the white shapes show: the key-coloured rest is
// cut away by the window shape.

#include "render/image_prep.hpp"
#include "ui/window_shape.hpp"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace velquin::ui
{

class FallbackBubble : public QWidget
{
public:
    /// `background` is the window's transparent colour (the key colour, or black / "#202020" when there is no
    /// transparency); `shaped` says whether the key-coloured pixels are cut away with a window shape.
    FallbackBubble(const QString& background, bool shaped, QWidget* parent = nullptr);

    /// Sets the text, lets the window take its natural size and recomputes the shape.
    void set_text(const QString& text);
    /// Packs the entry box under the bubble, clears it and focuses it.
    void show_entry();
    /// Unpacks and clears the entry box.
    void hide_entry();
    bool entry_visible() const { return !_entry_frame->isHidden(); }
    /// The size the window wants once pending layout work is done.
    QSize settled_size();
    /// Puts the tail `x` pixels from the window's left edge, under the body ("▼") or, for a bubble below the
    /// character, above it ("▲"); the window keeps its size.
    void set_tail(int x, bool up);
    bool tail_up() const { return tail_up_; }

    /// Return in the entry (with the entry's text) and Escape.
    std::function<void(const std::string&)> on_submit;
    std::function<void()> on_cancel;

    QFrame* _chat_outer;
    QFrame* _bubble_frame;
    QLabel* chat_label;
    QLabel* _tail;
    QFrame* _entry_frame;
    QLineEdit* _entry;

private:
    void settle();
    void place_tail_glyph();
    QString background_;
    bool shaped_;
    QWidget* entry_holder_ = nullptr;
    QVBoxLayout* outer_layout_ = nullptr;
    bool tail_up_ = false;
    std::optional<int> tail_x_;
    Silhouette shape_;
    double shape_ratio_ = 1.0;
};

} // namespace velquin::ui
