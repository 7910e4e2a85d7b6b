/*
 * Shows the character's frames in a window cut to their outline, with a second window for the
 * bubble and its entry box. `start` connects the controller and then shows the window; from there
 * `show_frame` turns each new image into a pixmap, a size and an outline, taken from a small cache
 * where possible. Whether the window can have a shape is settled in the constructor and governs
 * both the background colour and how frames are prepared. The bubble is built on first use with
 * the look kept in `look_`.
 */
#include "ui/desktop_pet.hpp"

#include "common/console.hpp"
#include "pet/pet_host.hpp"
#include "render/image_prep.hpp"
#include "ui/window_focus.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>

namespace velquin::ui
{

bool platform_supports_window_shape(const QString& platform_name)
{
    // A list of refusals: a platform not named here is taken to support shapes.
    static const QStringList refusing = {"wayland", "wayland-egl", "eglfs", "linuxfb", "minimal", "minimalegl", "vnc"};
    return !refusing.contains(platform_name);
}

DesktopPet::DesktopPet(PetHost& pet, ClickThrough* click_through)
    : ShellBase(pet, click_through)
    , _force_visible(pet.window_look().force_visible)
    , _window_transparent(!_force_visible)
    , _window_bg(_force_visible ? "#202020" : "#010203")
    , look_(pet.window_look())
{
    const WindowLook& look = look_;
    const Qt::WindowFlags flags = pet_window_flags(look.topmost);

    win = std::make_unique<QWidget>();
    console::debug("备用窗口：主窗口已创建");
    win->setWindowTitle("Velquin");
    win->setWindowFlags(flags);
    // May turn `_window_transparent` off and change `_window_bg`. It has to run before a frame is
    // prepared or the bubble is built, as both depend on these two values.
    _apply_window_transparency(*win);
    win->setWindowOpacity(look.opacity);
    win->setAttribute(Qt::WA_ShowWithoutActivating, true);
    keep_out_of_taskbar(*win);

    label = new PetLabel(pet_input(), win.get());
    label->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(win.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the window takes the label's size
    layout->addWidget(label);
    set_pet_window(*win);
    follow_click_through();
}

void DesktopPet::click_through_changed(bool on)
{
    // The window's outline stays the character's; only where clicks go changes.
    win->setWindowOpacity(on ? ClickThrough::dimmed(look_.opacity) : look_.opacity);
    pass_all_clicks(*win, on);
}

void DesktopPet::set_window_look(double opacity, bool topmost)
{
    // The plain opacity is kept, not the dimmed one, so that `click_through_changed` can return to
    // the exact setting when click-through goes off.
    look_.opacity = opacity;
    look_.topmost = topmost;
    apply_window_look(*win, click_through().on() ? ClickThrough::dimmed(opacity) : opacity, topmost);
    // A bubble not built yet gets the new values from `look_` later, in `bubble()`.
    if (chat_win_) {
        apply_window_look(*chat_win_, opacity, topmost);
    }
}

// Creates the bubble on the first call and returns the same one afterwards. Code that must not
// bring it into being, such as `hide_windows`, tests `chat_win_` instead.
FallbackBubble& DesktopPet::bubble()
{
    if (chat_win_) {
        return *chat_win_;
    }
    chat_win_ = std::make_unique<FallbackBubble>(QString::fromStdString(_window_bg), _window_transparent);
    chat_win_->setWindowTitle(QString::fromUtf8("Velquin·聊天"));
    chat_win_->setWindowFlags(pet_window_flags(look_.topmost));
    chat_win_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    chat_win_->setWindowOpacity(look_.opacity);
    chat_win_->on_submit = [this](const std::string& entered) { controller.entry_submitted(entered); };
    chat_win_->on_cancel = [this] { controller.entry_cancelled(); };
    chat_win_->hide();
    console::debug("备用窗口：气泡窗口已创建");
    return *chat_win_;
}

DesktopPet::~DesktopPet()
{
    // Done here because the members are still alive in the destructor's body; a timer firing later
    // could find the windows gone.
    timers_.stop_all();
}

// Forced visibility outranks the platform check. When neither applies, the values from the
// constructor stay and the window is shaped. Clearing the flag has a double effect: frames are not
// colour keyed and no outline is computed for them.
void DesktopPet::_apply_window_transparency(QWidget& window)
{
    if (_force_visible) {
        _window_transparent = false;
        _window_bg = "#202020";
    } else if (!platform_supports_window_shape(QGuiApplication::platformName())) {
        _window_transparent = false;
        _window_bg = "#000000";
    }
    // The frames are drawn opaque on this colour; with a shape the key-coloured pixels are cut away.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(QString::fromStdString(_window_bg)));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}

void DesktopPet::start()
{
    // The controller comes first because `show_window` already asks it for the screen size and the
    // placement.
    controller.start(*this);
    show_window();
}

void DesktopPet::hide_windows()
{
    if (chat_win_) {
        chat_win_->hide();
    }
    win->hide();
}

void DesktopPet::show_window()
{
    win->show();
    win->raise();
    // The native handle is looked up after show(), which creates it; before that it may be null.
    if (QWindow* handle = win->windowHandle()) {
        QObject::connect(
            handle, &QWindow::screenChanged, win.get(), [this] { reshape_for_screen(); }, Qt::QueuedConnection);
    }
    // Handles the pending window events now, so that the values read below belong to a window
    // already shown. User input stays queued meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    controller.refresh_screen_size();
    const WindowPlacement where = controller.placement();
    console::debug("窗口初始化: screen=" + std::to_string(where.screen_width) + "x"
        + std::to_string(where.screen_height) + ", size=" + std::to_string(where.size)
        + ", base=" + std::to_string(where.width) + "x" + std::to_string(where.height) + ", pos=("
        + std::to_string(win->x()) + "," + std::to_string(win->y()) + ")");
}

int DesktopPet::run()
{
    return run_loop("[退出信息] 备用窗口主循环已结束");
}

// Finds a frame by its generation and pixel ratio, or prepares it and stores the result. The list
// runs from least to most recently used. The returned reference holds only until the next call,
// which may reorder the entries or erase one.
const DesktopPet::Prepared& DesktopPet::prepared(const render::Image& frame, double pixel_ratio)
{
    // Few enough to stay small (a picture at size 160 is under 100 KB), enough for a breath's or a blink's pictures.
    constexpr std::size_t kKept = 6;
    for (auto it = _prepared.begin(); it != _prepared.end(); ++it) {
        if (it->frame == frame.generation()
            && it->pixmap.devicePixelRatio() == (pixel_ratio > 0.0 ? pixel_ratio : 1.0)) {
            // Moves the hit to the end and keeps the order of the others: with A B C D and a hit
            // on B, the list becomes A C D B.
            std::rotate(it, it + 1, _prepared.end());
            return _prepared.back();
        }
    }
    ++frames_prepared;
    render::Image shown = render::_remove_dark_alpha_fringe(frame);
    if (_window_transparent) {
        shown = render::_chroma_key_image(shown, _chroma, 145);
    }
    // The outline is taken from the keyed image, so it follows the pixels that are really drawn.
    // Without transparency it stays empty and `show_frame` does not use it.
    Prepared entry{frame.generation(),
        frame_pixmap(shown, pixel_ratio),
        logical_frame_size(shown.width(), shown.height(), pixel_ratio),
        _window_transparent ? silhouette_of(shown, render::_parse_hex_rgb(_chroma)) : Silhouette{}};
    // The front entry has gone unused the longest; dropping it before the insert keeps the list at
    // six.
    if (_prepared.size() >= kKept) {
        _prepared.erase(_prepared.begin());
    }
    _prepared.push_back(std::move(entry));
    return _prepared.back();
}

void DesktopPet::show_frame(const render::RendererFrame& frame)
{
    // An unchanged frame (the renderer hands back the same image while nothing moves) costs one comparison.
    if (_last_frame && frame.image.is_same(*_last_frame)) {
        return;
    }
    _last_frame = frame.image;
    const Prepared& ready = prepared(frame.image, frame.pixel_ratio);
    photo = ready.pixmap;
    label->setPixmap(photo);
    // Sizes are logical: a frame drawn for a 2x monitor takes the same room as one for a 1x monitor.
    if (label->size() != ready.size) {
        label->setFixedSize(ready.size);
        win->layout()->activate(); // the window takes the new size now, before the shape is set
    }
    // Told only after the label and the window have taken the new size.
    frame_size_shown(ready.size);
    // Frames with an equal outline leave the window's shape alone. A changed ratio alone is enough
    // to set it again, since it is applied together with the outline.
    if (_window_transparent && (ready.shape != _shape || frame.pixel_ratio != _shape_ratio)) {
        _shape = ready.shape;
        _shape_ratio = frame.pixel_ratio;
        apply_window_shape(*win, _shape, _shape_ratio);
        ++shape_updates;
    }
}

// A change of screen brings no new image, and `show_frame` returns early for an unchanged one, so
// the last outline is applied again from here. A width of zero means there is no outline to apply.
void DesktopPet::reshape_for_screen()
{
    if (_window_transparent && _shape.width > 0) {
        apply_window_shape(*win, _shape, _shape_ratio);
        ++shape_updates;
    }
}

std::optional<std::pair<int, int>> DesktopPet::screen_size()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    return std::make_pair(screen->geometry().width(), screen->geometry().height());
}

void DesktopPet::mark_bubble_window()
{
    // Marked just before its first show: a native window made earlier would lose the bubble's shape.
    if (!bubble_marked_) {
        keep_out_of_taskbar(bubble());
        bubble_marked_ = true;
    }
}

void DesktopPet::set_bubble_text(const std::string& text)
{
    bubble().set_text(QString::fromStdString(text));
}

void DesktopPet::show_bubble()
{
    // Tested first, so that while away this call neither builds nor marks the bubble.
    if (away()) {
        return;
    }
    FallbackBubble& shown = bubble();
    mark_bubble_window();
    shown.show();
    shown.raise();
}

std::pair<int, int> DesktopPet::bubble_size()
{
    const QSize size = bubble().settled_size();
    return {size.width(), size.height()};
}

void DesktopPet::show_entry(const std::string& prompt)
{
    FallbackBubble& shown = bubble();
    // Only the opening of the entry box notes the active window. A second prompt while the box is
    // open must not replace that note, for by then the bubble itself may have the focus.
    if (!shown.entry_visible()) {
        // The user types here: the bubble takes the focus for as long as the entry box is open, and gives it back
        // to the window that had it.
        const auto active = active_window();
        focus_return_ = active && *active != shown.winId() ? active : std::nullopt;
    }
    shown.set_text(QString::fromStdString(prompt));
    shown.show_entry();
    mark_bubble_window();
    shown.show();
    // The handle is there once show() has run. The flag has to be lifted before activateWindow()
    // below, or the window would still refuse the focus.
    if (QWindow* handle = shown.windowHandle()) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
    shown.raise();
    shown.activateWindow();
}

void DesktopPet::hide_entry()
{
    if (!chat_win_ || !chat_win_->entry_visible()) {
        return;
    }
    chat_win_->hide_entry();
    if (QWindow* handle = chat_win_->windowHandle()) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    }
    // Runs after the bubble has been barred from the focus again. The noted window is used once
    // and then forgotten, so a later hide cannot bring an old one forward.
    if (focus_return_) {
        activate_window(*focus_return_);
        focus_return_.reset();
    }
}

void DesktopPet::quit()
{
    close_and_exit();
}

} // namespace velquin::ui
