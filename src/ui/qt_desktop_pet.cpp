#include "ui/qt_desktop_pet.hpp"

#include "common/console.hpp"
#include "pet/pet_controller.hpp"
#include "ui/qt_app.hpp"
#include "ui/window_focus.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <exception>

namespace velquin::ui
{

void _apply_macos_visibility(QWidget& widget)
{
    widget.setAttribute(Qt::WA_MacAlwaysShowToolWindow, true);
    console::debug("macOS窗口保持显示: applied=1");
}

QImage rgba_qimage(const render::Image& image)
{
    const QImage view(image.data(), image.width(), image.height(), image.width() * 4, QImage::Format_RGBA8888);
    return view.copy();
}

std::optional<std::pair<double, double>> global_pointer_position()
{
    if (!QGuiApplication::primaryScreen()) {
        return std::nullopt;
    }
    const QPoint p = QCursor::pos();
    return std::make_pair(static_cast<double>(p.x()), static_cast<double>(p.y()));
}

Qt::WindowFlags pet_window_flags(bool topmost)
{
    // The pet never takes the keyboard focus from the window the user is working in.
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus;
    if (topmost) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    return flags;
}

QtDesktopPet::QtDesktopPet(PetController& controller_)
    : controller(controller_)
    , app(&ensure_application())
{
    const Qt::WindowFlags flags = pet_window_flags(controller._topmost);
    PetController* pet = &controller;

    PetInput input;
    input.press = [pet](QPoint p) { pet->on_left_press(p.x(), p.y()); };
    input.move = [pet](QPoint p) { pet->on_left_move(p.x(), p.y()); };
    input.release = [pet] { pet->on_left_release(); };
    input.double_click = [pet] { pet->on_double_click(); };
    input.context_menu = [this](QPoint p) { _show_menu(p); };
    win = std::make_unique<PetLabel>(std::move(input));
    win->setWindowTitle("Velquin");
    win->setWindowFlags(flags);
    win->setAttribute(Qt::WA_TranslucentBackground, true);
    win->setWindowOpacity(controller._window_alpha);
    _apply_macos_visibility(*win);
    win->setStyleSheet("background: transparent;");
    win->setAttribute(Qt::WA_ShowWithoutActivating, true);
    keep_out_of_taskbar(*win);

    chat_win.reset(_QtChatBubble());
    chat_win->setWindowTitle(QString::fromUtf8("Velquin·聊天"));
    chat_win->setWindowFlags(flags);
    chat_win->setAttribute(Qt::WA_TranslucentBackground, true);
    chat_win->setAttribute(Qt::WA_ShowWithoutActivating, true);
    chat_win->setWindowOpacity(controller._window_alpha);
    _apply_macos_visibility(*chat_win);
    chat_win->setFixedWidth(300);
    keep_out_of_taskbar(*chat_win);
    chat_win->hide();

    conversation_win.reset(_QtConversationWindow(controller));
    _apply_macos_visibility(*conversation_win);
    conversation_win->hide();
    close_conversation = [this] { conversation_win->force_close(); };

    menu = build_pet_menu(controller);
    action_menu = menu.action_menu;
}

QtDesktopPet::~QtDesktopPet()
{
    timers_.stop_all();
}

void QtDesktopPet::start()
{
    controller.start(*this);
    win->show();
    win->raise();
    console::debug("透明窗口：Qt模式 pos=(" + std::to_string(win->x()) + "," + std::to_string(win->y()) + ")");
}

int QtDesktopPet::run()
{
    return run_event_loop(controller.quitting(), "[退出信息] Qt 主循环已结束");
}

QPixmap QtDesktopPet::_pil_to_pixmap(const render::Image& image)
{
    _frame_qimage = rgba_qimage(image);
    return QPixmap::fromImage(_frame_qimage);
}

void QtDesktopPet::show_frame(const render::RendererFrame& frame)
{
    const render::Image& image = frame.image;
    // The renderer hands back the very same image while nothing moves, so the usual idle check is one pointer
    // comparison; equal pixels in a new buffer are caught by the byte comparison.
    if (_last_frame && (image.is_same(*_last_frame) || image.same_pixels(*_last_frame))) {
        return;
    }
    const bool resized =
        !_last_frame || _last_frame->width() != image.width() || _last_frame->height() != image.height();
    _last_frame = image;
    _frame_pixmap = _pil_to_pixmap(image);
    win->setPixmap(_frame_pixmap);
    ++frames_set;
    if (win->size() != _frame_pixmap.size()) {
        win->resize(_frame_pixmap.size());
    }
    if (resized) {
        controller.set_footprint(_frame_pixmap.width(), _frame_pixmap.height());
    }
}

void QtDesktopPet::move_window(int x, int y)
{
    win->move(x, y);
}

std::optional<std::pair<int, int>> QtDesktopPet::screen_size()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    const QRect area = screen->availableGeometry();
    return std::make_pair(area.width(), area.height());
}

std::optional<std::pair<double, double>> QtDesktopPet::pointer_position()
{
    return global_pointer_position();
}

void QtDesktopPet::show_bubble(const std::string& text)
{
    chat_win->setText(QString::fromStdString(text));
    chat_win->adjustSize();
    // Placed while still hidden: shown first, it would flash for a frame where it stood before.
    controller._reposition_chat();
    chat_win->show();
    chat_win->raise();
}

void QtDesktopPet::hide_bubble()
{
    chat_win->hide();
}

std::pair<int, int> QtDesktopPet::bubble_size()
{
    return {chat_win->width(), chat_win->height()};
}

void QtDesktopPet::move_bubble(int x, int y)
{
    chat_win->move(x, y);
}

void QtDesktopPet::_show_menu(QPoint global)
{
    menu.menu->exec(global);
}

void QtDesktopPet::quit()
{
    // The controller has saved the position already; no tick or timer may run once the windows are gone.
    timers_.stop_all();
    if (close_conversation) {
        run_guarded("关闭对话窗口出错", close_conversation);
    }
    chat_win->close();
    win->close();
    QCoreApplication::exit(0);
}

} // namespace velquin::ui
