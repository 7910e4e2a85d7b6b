/*
 * Turns Qt pointer events into calls on the matching PetInput callback, skipping an empty one, and
 * accepts each event so it does not travel on to a parent widget.
 */
#include "ui/pet_label.hpp"

#include "ui/shell_timers.hpp"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace velquin::ui
{

PetLabel::PetLabel(PetInput input, QWidget* parent)
    : QLabel(parent)
    , input_(std::move(input))
{
}

void PetLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && input_.press) {
        const QPoint global = event->globalPosition().toPoint();
        run_guarded("鼠标按下出错", [&] { input_.press(global); });
    }
    event->accept();
}

void PetLabel::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no single changed button, so the held ones are tested through buttons()
    // instead of button().
    if ((event->buttons() & Qt::LeftButton) && input_.move) {
        const QPoint global = event->globalPosition().toPoint();
        run_guarded("鼠标拖动出错", [&] { input_.move(global); });
    }
    event->accept();
}

void PetLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && input_.release) {
        run_guarded("鼠标松开出错", input_.release);
    }
    event->accept();
}

void PetLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers a quick second press here instead of as a press, so one double click runs press,
    // release, double_click, release.
    if (event->button() == Qt::LeftButton && input_.double_click) {
        run_guarded("双击出错", input_.double_click);
    }
    event->accept();
}

void PetLabel::contextMenuEvent(QContextMenuEvent* event)
{
    if (input_.context_menu) {
        const QPoint global = event->globalPos();
        run_guarded("菜单出错", [&] { input_.context_menu(global); });
    }
    event->accept();
}

} // namespace velquin::ui
