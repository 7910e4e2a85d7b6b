#pragma once
// The widget that shows the character's current frame and forwards the pointer to the controller: left press,
// move with the left button held, left release, double click and the context menu, all in global screen pixels.

#include <QLabel>
#include <QPoint>
#include <functional>

namespace velquin::ui
{

struct PetInput {
    std::function<void(QPoint)> press;
    std::function<void(QPoint)> move;
    std::function<void()> release;
    std::function<void()> double_click;
    std::function<void(QPoint)> context_menu;
};

class PetLabel : public QLabel
{
public:
    explicit PetLabel(PetInput input, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PetInput input_;
};

} // namespace velquin::ui
