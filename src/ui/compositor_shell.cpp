/*
 * Keeps one pet running across two kinds of window, swapping them as the compositor goes and
 * comes. The controller's calls are recorded here where a later window will need them, then passed
 * to the current window. A compositor change goes through compositor_changed and, for a return,
 * the settle timer to switch_to, which lets one replacement run at a time. The replacement replays
 * the recorded state into a new window and retires the old one. start() must come before run().
 */
#include "ui/compositor_shell.hpp"

#include "common/console.hpp"
#include "pet/pet_host.hpp"
#include "ui/desktop_pet.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_desktop_pet.hpp"

#include <QApplication>
#include <QGuiApplication>

namespace velquin::ui
{

namespace
{

/// Owns a shell that is no longer shown until Qt deletes it.
class RetiredShell final : public QObject
{
public:
    RetiredShell(std::unique_ptr<ShellBase> shell, QObject* parent)
        : QObject(parent)
        , shell_(std::move(shell))
    {
    }

private:
    // Holds a pointer to the shell's click_through_, which is declared before retired_ and so
    // outlives every shell kept here.
    std::unique_ptr<ShellBase> shell_;
};

} // namespace

CompositorShell::CompositorShell(PetHost& pet, WindowKind first)
    : controller_(pet)
    , conversation_(pet)
{
    ensure_application();
    current_ = build(first);
    kind_ = first;
    // The conversation window is this shell's, whichever window shows.
    capabilities_ = QtDesktopPet::qt_capabilities();
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    QObject::connect(&settle_, &QTimer::timeout, &settle_, [this] { switch_to(WindowKind::Qt); });
    watch_ = std::make_unique<CompositorWatch>([this](bool running) { compositor_changed(running); });
}

CompositorShell::~CompositorShell()
{
    timers_.stop_all();
    settle_.stop();
    watch_.reset();
}

std::unique_ptr<ShellBase> CompositorShell::build(WindowKind kind)
{
    if (kind == WindowKind::Qt) {
        return std::make_unique<QtDesktopPet>(
            controller_, QtWindowOptions{.conversation_window = false, .click_through = &click_through_});
    }
    return std::make_unique<DesktopPet>(controller_, &click_through_);
}

// The casts are unchecked: kind_ must name the real type of current_, so the two are always set
// together.
void CompositorShell::show_current()
{
    if (kind_ == WindowKind::Qt) {
        static_cast<QtDesktopPet&>(*current_).show_window();
    } else {
        static_cast<DesktopPet&>(*current_).show_window();
    }
}

void CompositorShell::start()
{
    controller_.start(*this);
    show_current();
    // Catches a compositor that came or went between the choice of the first window and the start
    // of the watch; if nothing differs, this does nothing.
    if (watch_->active()) {
        compositor_changed(watch_->running());
    }
}

int CompositorShell::run()
{
    // The controller may already have quit during start(); a quit before exec() would not end the
    // loop, so the loop is not entered. The lambda looks up current_ at each call and so follows a
    // swap.
    if (!controller_.quitting()) {
        watches_ = std::make_unique<PetWatches>(controller_, [this] { return current_->pet_window(); });
    }
    const int result = controller_.quitting() ? 0 : QApplication::exec();
    console::info(kind_ == WindowKind::Qt ? "[退出信息] Qt 主循环已结束" : "[退出信息] 备用窗口主循环已结束");
    return result;
}

// Losing the compositor acts at once and cancels a running wait. If it returns at 0 ms, goes at
// 400 and returns at 600, the Qt window comes back at 1600, not 1000.
void CompositorShell::compositor_changed(bool running)
{
    if (!running) {
        settle_.stop();
        switch_to(WindowKind::Fallback);
    } else if (kind_ == WindowKind::Fallback) {
        settle_.start();
    }
}

void CompositorShell::switch_to(WindowKind kind)
{
    if (switching_) {
        // Only the latest request is kept: Fallback then Qt during one swap leaves Qt, which is
        // dropped afterwards if Qt is already showing.
        pending_ = kind;
        return;
    }
    if (kind == kind_ || controller_.quitting()) {
        return;
    }
    switching_ = true;
    // Called from Qt's timers and socket notifier: a failure is reported, the old window stays.
    run_guarded("切换窗口出错", [this, kind] { replace_window(kind); });
    switching_ = false;
    if (const auto next = std::exchange(pending_, std::nullopt)) {
        switch_to(*next);
    }
}

void CompositorShell::replace_window(WindowKind kind)
{
    // A drag cannot go on in another window: it ends where the pointer is now.
    const bool mid_press = QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    // build() finishes before the exchange, so if it throws, current_ and kind_ still describe the
    // old window.
    std::unique_ptr<ShellBase> old = std::exchange(current_, build(kind));
    kind_ = kind;
    // Set up while hidden, so the new window appears where the old one stood, drawn, with the same bubble.
    if (position_) {
        current_->move_window(position_->first, position_->second);
    }
    if (last_frame_) {
        current_->show_frame(*last_frame_);
    }
    if (screens_changed_) {
        current_->watch_screens(screens_changed_);
    }
    if (stepped_aside_ || user_hidden_) {
        current_->set_stepped_aside(stepped_aside_);
        current_->set_user_hidden(user_hidden_);
    } else {
        show_current();
        if (bubble_) {
            // The new window's bubble has a size of its own: the pet places it before it shows.
            current_->set_bubble_text(*bubble_);
            controller_.place_bubble();
            current_->show_bubble();
        }
    }
    retire(std::move(old));
    console::info(kind == WindowKind::Qt ? "[状态信息] 窗口合成器已恢复，改回Qt透明窗口"
                                         : "[状态信息] 窗口合成器已退出，改用备用窗口");
    if (mid_press) {
        // Sent last, so shell calls the controller makes in answer reach the new window.
        controller_.on_left_release();
    }
}

void CompositorShell::retire(std::unique_ptr<ShellBase> shell)
{
    if (auto* qt = dynamic_cast<QtDesktopPet*>(shell.get())) {
        qt->hide_windows();
    } else if (auto* plain = dynamic_cast<DesktopPet*>(shell.get())) {
        plain->hide_windows();
    }
    (new RetiredShell(std::move(shell), &retired_))->deleteLater();
}

// Like the setters below, records the value before forwarding it, so a swap that begins during the
// call replays the new value.
void CompositorShell::show_frame(const render::RendererFrame& frame)
{
    last_frame_ = frame;
    current_->show_frame(frame);
}

void CompositorShell::move_window(int x, int y)
{
    position_ = std::make_pair(x, y);
    current_->move_window(x, y);
    // watches_ exists only from run() on; earlier moves go to the window alone.
    if (watches_) {
        watches_->pet_moved();
    }
}

void CompositorShell::watch_screens(std::function<void()> changed)
{
    screens_changed_ = std::move(changed);
    current_->watch_screens(screens_changed_);
}

void CompositorShell::set_stepped_aside(bool hidden)
{
    stepped_aside_ = hidden;
    current_->set_stepped_aside(hidden);
}

void CompositorShell::set_user_hidden(bool hidden)
{
    user_hidden_ = hidden;
    current_->set_user_hidden(hidden);
}

void CompositorShell::set_bubble_text(const std::string& text)
{
    bubble_text_ = text;
    current_->set_bubble_text(text);
}

void CompositorShell::show_bubble()
{
    // Copied only on showing: while bubble_ is empty, a swap brings up no bubble, even if text has
    // been set.
    bubble_ = bubble_text_;
    current_->show_bubble();
}

void CompositorShell::hide_bubble()
{
    bubble_.reset();
    current_->hide_bubble();
}

void CompositorShell::quit()
{
    // The controller has saved the position already.
    timers_.stop_all();
    desktop_windows_.stop();
    settle_.stop();
    // Guarded so that a failure here does not keep the current window from quitting.
    run_guarded("关闭对话窗口出错", [this] { conversation_.force_close(); });
    current_->quit();
}

} // namespace velquin::ui
