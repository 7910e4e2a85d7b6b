#include "ui/shell_base.hpp"

#include "common/console.hpp"
#include "pet/pet_host.hpp"
#include "pet/pet_shell.hpp"
#include "ui/qt_app.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace velquin::ui
{

void apply_macos_visibility(QWidget& widget)
{
    widget.setAttribute(Qt::WA_MacAlwaysShowToolWindow, true);
    console::debug("macOS窗口保持显示: applied=1");
}

QSize logical_frame_size(int width, int height, double pixel_ratio)
{
    const auto [logical_width, logical_height] = frame_logical_size(width, height, pixel_ratio);
    return {logical_width, logical_height};
}

QPixmap frame_pixmap(const render::Image& image, double pixel_ratio)
{
    const QImage view(image.data(),
        image.width(),
        image.height(),
        static_cast<qsizetype>(image.width()) * 4,
        QImage::Format_RGBA8888);
    // Converted once, straight into the premultiplied format a pixmap keeps (a new image, as the formats differ),
    // which the pixmap then takes as it is, or turns opaque in place: no copy on the way.
    QPixmap pixmap = QPixmap::fromImage(view.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    pixmap.setDevicePixelRatio(pixel_ratio > 0.0 ? pixel_ratio : 1.0);
    return pixmap;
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

void apply_window_look(QWidget& window, double opacity, bool topmost)
{
    window.setWindowOpacity(opacity);
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
    if (flags == window.windowFlags()) {
        return;
    }
    // setWindowFlags would hide the window and make its native window again (losing its shape and place): the
    // widget keeps the new flags and the window system hears of them through the existing window.
    window.overrideWindowFlags(flags);
    if (QWindow* handle = window.windowHandle()) {
        handle->setFlags(flags);
    }
}

ShellBase::ShellBase(PetHost& pet, ClickThrough* click_through)
    : controller(pet)
    , app(&ensure_application())
    , own_click_through_(click_through ? nullptr : std::make_unique<ClickThrough>())
    , click_through_(click_through ? click_through : own_click_through_.get())
{
}

ShellBase::~ShellBase()
{
    if (click_listener_ >= 0) {
        click_through_->forget(click_listener_);
    }
    timers_.stop_all();
}

void ShellBase::follow_click_through()
{
    click_listener_ = click_through_->listen([this](bool on) { click_through_changed(on); });
    if (click_through_->on()) {
        click_through_changed(true);
    }
}

PetInput ShellBase::pet_input()
{
    PetHost* pet = &controller;
    PetInput input;
    input.press = [pet](QPoint p) { pet->on_left_press(p.x(), p.y()); };
    input.move = [pet](QPoint p) { pet->on_left_move(p.x(), p.y()); };
    input.release = [pet] { pet->on_left_release(); };
    input.double_click = [pet] { pet->on_double_click(); };
    input.context_menu = [this](QPoint p) { _show_menu(p); };
    return input;
}

void ShellBase::set_windows(QWidget& pet_window, QWidget& bubble)
{
    pet_window_ = &pet_window;
    bubble_ = &bubble;
}

void ShellBase::_show_menu(QPoint global)
{
    // exec() releases the pointer grab when the menu closes, also when it could not be shown.
    pet_menu().menu->exec(global);
}

PetMenu& ShellBase::pet_menu()
{
    if (!menu_.menu) {
        menu_ = build_pet_menu(controller, click_through_);
    }
    return menu_;
}

void ShellBase::move_window(int x, int y)
{
    pet_window_->move(x, y);
    if (watches_) {
        watches_->pet_moved();
    }
}

void ShellBase::set_stepped_aside(bool hidden)
{
    stepped_aside_ = hidden;
    apply_away();
}

void ShellBase::set_user_hidden(bool hidden)
{
    if (hidden == user_hidden_) {
        return;
    }
    user_hidden_ = hidden;
    apply_away();
}

void ShellBase::apply_away()
{
    if (away()) {
        if (QWidget* bubble = existing_bubble()) {
            bubble->hide();
        }
        pet_window_->hide();
    } else {
        pet_window_->show();
        pet_window_->raise();
    }
}

std::optional<std::pair<double, double>> ShellBase::pointer_position()
{
    const std::optional<QPoint> p = pointer_.position();
    if (!p) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<double>(p->x()), static_cast<double>(p->y()));
}

void ShellBase::hide_bubble()
{
    if (QWidget* bubble = existing_bubble()) {
        bubble->hide();
    }
}

void ShellBase::move_bubble(int x, int y)
{
    bubble_window().move(x, y);
}

void ShellBase::close_and_exit()
{
    // No tick, timer or window report may run once the windows are gone.
    timers_.stop_all();
    desktop_windows_.stop();
    if (QWidget* bubble = existing_bubble()) {
        bubble->close();
    }
    pet_window_->close();
    QCoreApplication::exit(0);
}

int ShellBase::run_loop(const char* exit_line)
{
    if (!controller.quitting()) {
        watches_ = std::make_unique<PetWatches>(controller, [this] { return pet_window_; });
    }
    return run_event_loop(controller.quitting(), exit_line);
}

} // namespace velquin::ui
