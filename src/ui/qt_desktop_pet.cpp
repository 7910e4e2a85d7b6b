#include "ui/qt_desktop_pet.hpp"

#include "common/console.hpp"
#include "pet/pet_host.hpp"
#include "ui/window_focus.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace velquin::ui
{

QtDesktopPet::QtDesktopPet(PetHost& pet, QtWindowOptions options)
    : ShellBase(pet, options.click_through)
{
    const WindowLook look = controller.window_look();
    opacity_ = look.opacity;
    Qt::WindowFlags flags = pet_window_flags(look.topmost);
    if (options.unmanaged) {
        flags |= Qt::X11BypassWindowManagerHint;
    }

    win = std::make_unique<PetLabel>(pet_input());
    win->setWindowTitle("Velquin");
    win->setWindowFlags(flags);
    win->setAttribute(Qt::WA_TranslucentBackground, true);
    win->setWindowOpacity(look.opacity);
    apply_macos_visibility(*win);
    win->setStyleSheet("background: transparent;");
    win->setAttribute(Qt::WA_ShowWithoutActivating, true);
    keep_out_of_taskbar(*win);

    chat_win.reset(make_chat_bubble());
    chat_win->setWindowTitle(QString::fromUtf8("Velquin·聊天"));
    chat_win->setWindowFlags(flags);
    chat_win->setAttribute(Qt::WA_TranslucentBackground, true);
    chat_win->setAttribute(Qt::WA_ShowWithoutActivating, true);
    chat_win->setWindowOpacity(look.opacity);
    apply_macos_visibility(*chat_win);
    chat_win->setFixedWidth(300);
    keep_out_of_taskbar(*chat_win);
    chat_win->hide();
    set_windows(*win, *chat_win);
    follow_click_through();

    if (!options.conversation_window) {
        return;
    }
    conversation_win = std::make_unique<LazyConversationWindow>(controller);
    close_conversation = [this] { conversation_win->force_close(); };
}

QtDesktopPet::~QtDesktopPet()
{
    timers_.stop_all();
}

void QtDesktopPet::start()
{
    controller.start(*this);
    show_window();
}

void QtDesktopPet::show_window()
{
    win->show();
    win->raise();
    console::debug("透明窗口：Qt模式 pos=(" + std::to_string(win->x()) + "," + std::to_string(win->y()) + ")");
}

void QtDesktopPet::hide_windows()
{
    chat_win->hide();
    win->hide();
}

int QtDesktopPet::run()
{
    return run_loop("[退出信息] Qt 主循环已结束");
}

void QtDesktopPet::show_frame(const render::RendererFrame& frame)
{
    const render::Image& image = frame.image;
    // The renderer hands back the very same image while nothing moves, so the usual idle check is one pointer
    // comparison; equal pixels in a new buffer are caught by the byte comparison.
    if (_last_frame && (image.is_same(*_last_frame) || image.same_pixels(*_last_frame))) {
        return;
    }
    _last_frame = image;
    _frame_pixmap = frame_pixmap(image, frame.pixel_ratio);
    win->setPixmap(_frame_pixmap);
    ++frames_set;
    // Sizes are logical: a frame drawn for a 2x monitor takes the same room as one for a 1x monitor.
    const QSize shown_size = logical_frame_size(image.width(), image.height(), frame.pixel_ratio);
    if (win->size() != shown_size) {
        win->resize(shown_size);
    }
    frame_size_shown(shown_size);
    // Clicks pass through every pixel that is not the character; the window system is told only when the outline
    // changes (an idle or breathing figure mostly keeps it).
    Silhouette shape = silhouette_of_alpha(image, kClickAlpha);
    if (shape != input_shape || frame.pixel_ratio != input_ratio_) {
        input_shape = std::move(shape);
        input_ratio_ = frame.pixel_ratio;
        if (!click_through().on()) {
            apply_input();
        }
    }
}

void QtDesktopPet::apply_input()
{
    ++input_shape_updates;
    if (click_through().on()) {
        pass_all_clicks(*win, true);
    } else {
        apply_input_shape(*win, input_shape, input_ratio_);
    }
}

void QtDesktopPet::set_window_look(double opacity, bool topmost)
{
    opacity_ = opacity;
    apply_window_look(*win, click_through().on() ? ClickThrough::dimmed(opacity) : opacity, topmost);
    apply_window_look(*chat_win, opacity, topmost);
}

void QtDesktopPet::click_through_changed(bool on)
{
    win->setWindowOpacity(on ? ClickThrough::dimmed(opacity_) : opacity_);
    apply_input();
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

void QtDesktopPet::set_bubble_text(const std::string& text)
{
    chat_win->setText(QString::fromStdString(text));
    chat_win->adjustSize();
}

void QtDesktopPet::show_bubble()
{
    if (away()) {
        return;
    }
    // The controller placed it while still hidden: shown first, it would flash for a frame where it stood before.
    chat_win->show();
    chat_win->raise();
}

std::pair<int, int> QtDesktopPet::bubble_size()
{
    return {chat_win->width(), chat_win->height()};
}

void QtDesktopPet::quit()
{
    // The controller has saved the position already.
    timers_.stop_all();
    if (close_conversation) {
        run_guarded("关闭对话窗口出错", close_conversation);
    }
    close_and_exit();
}

} // namespace velquin::ui
