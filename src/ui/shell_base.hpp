#pragma once
// What both pet window shells share: the helpers for their windows and the PetShell calls that are the same in
// both (moving the windows, the pointer, the bubble's hide and move, the menu, the timers and the quit). Each shell
// adds only what differs: how it draws a frame, which bubble it has and which capabilities it reports.

#include "render/image.hpp"
#include "ui/click_through.hpp"
#include "ui/desktop_window_watch.hpp"
#include "ui/pet_label.hpp"
#include "ui/pet_menu.hpp"
#include "ui/pet_watches.hpp"
#include "ui/pointer_tracker.hpp"
#include "ui/screen_list.hpp"
#include "ui/shell_timers.hpp"

#include <QApplication>
#include <QPixmap>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velquin
{
class PetHost;
}

namespace velquin::ui
{

/// Sets WA_MacAlwaysShowToolWindow so tool windows stay visible while another application is active.
void apply_macos_visibility(QWidget& widget);

/// The flags of both pet windows and their bubbles: frameless tool windows, above others when `topmost`.
Qt::WindowFlags pet_window_flags(bool topmost);

/// Gives `window` (a pet window or bubble, shown or not) the opacity and the stay-on-top flag in place.
void apply_window_look(QWidget& window, double opacity, bool topmost);

/// The logical size a frame of `width` x `height` device pixels takes at `pixel_ratio` (rounded to whole pixels).
QSize logical_frame_size(int width, int height, double pixel_ratio);

/// A frame's picture (straight-alpha RGBA) as a pixmap that owns a copy of its pixels and knows its pixel ratio,
/// so it is shown at its logical size without scaling on a monitor of that ratio.
QPixmap frame_pixmap(const render::Image& image, double pixel_ratio);

class ShellBase : public TimedShell
{
public:
    /// Needs a QApplication (`ensure_application`); builds the menu for `pet`. `click_through` is the run's switch
    /// when a holder shell shares one between its windows; without it the shell has its own.
    explicit ShellBase(PetHost& pet, ClickThrough* click_through = nullptr);
    ~ShellBase() override;
    ShellBase(const ShellBase&) = delete;
    ShellBase& operator=(const ShellBase&) = delete;

    void _show_menu(QPoint global);

    // PetShell calls both shells answer alike.
    void move_window(int x, int y) override;
    std::optional<std::pair<int, int>> window_size() const override { return window_size_; }
    std::optional<std::pair<double, double>> pointer_position() override;
    void hide_bubble() override;
    void set_stepped_aside(bool hidden) override;
    void come_forward() override { set_user_hidden(false); }
    void set_click_through(bool on) override { click_through().set(on); }
    /// The user hid the pet (the tray's "显示/隐藏"): its windows stay hidden, bubbles included, until the user
    /// shows it again or calls it back.
    void set_user_hidden(bool hidden);
    bool user_hidden() const { return user_hidden_; }
    /// The window that shows the character.
    QWidget* pet_window() const { return pet_window_; }
    void move_bubble(int x, int y) override;
    void watch_screens(std::function<void()> changed) override { screen_watch_.start(std::move(changed)); }
    void watch_desktop_windows(std::function<void(const DesktopWindowList&)> changed) override
    {
        desktop_windows_.start(std::move(changed));
    }
    void stop_desktop_windows() override { desktop_windows_.stop(); }

    /// The right-click menu, built when first asked for: most runs never open it, and building it was a
    /// millisecond of every start.
    PetMenu& pet_menu();

    /// The "鼠标穿透" switch this window follows.
    ClickThrough& click_through() { return *click_through_; }

    PetHost& controller;
    QApplication* app;

protected:
    /// The pet window's pointer input, forwarded to the pet (the context menu opens `menu`).
    PetInput pet_input();
    /// Tells the base which widgets are the pet window and the bubble (once, from the shell's constructor).
    void set_windows(QWidget& pet_window, QWidget& bubble);
    /// The same for a shell that builds its bubble on first use; it overrides the two calls below.
    void set_pet_window(QWidget& pet_window) { pet_window_ = &pet_window; }
    /// The bubble window, built now by a shell that builds it on first use.
    virtual QWidget& bubble_window() { return *bubble_; }
    /// The bubble window if it exists: one never built has nothing to hide or close.
    virtual QWidget* existing_bubble() const { return bubble_; }
    /// Stops every timer, closes the bubble and the pet window and ends the event loop.
    void close_and_exit();
    /// Runs the event loop; prints `exit_line` when it ends.
    int run_loop(const char* exit_line);
    /// Whether the pet's windows are kept off screen now (stepped aside or hidden by the user).
    bool away() const { return stepped_aside_ || user_hidden_; }
    /// The pet window took the size of a new frame.
    void frame_size_shown(QSize size) { window_size_ = std::make_pair(size.width(), size.height()); }

    /// The click-through switch changed; called from the event loop, never from a PetShell call.
    virtual void click_through_changed(bool on) = 0;
    /// Starts following the switch (once, at the end of the shell's constructor).
    void follow_click_through();

private:
    std::unique_ptr<ClickThrough> own_click_through_;
    ClickThrough* click_through_;
    int click_listener_ = -1;
    PetMenu menu_;
    /// The command folder and fullscreen watches, from `run_loop` on.
    std::unique_ptr<PetWatches> watches_;
    QWidget* pet_window_ = nullptr;
    std::optional<std::pair<int, int>> window_size_;
    QWidget* bubble_ = nullptr;
    bool stepped_aside_ = false;
    bool user_hidden_ = false;
    void apply_away();
    ScreenWatch screen_watch_;
    DesktopWindowWatch desktop_windows_;
    PointerTracker pointer_;
};

} // namespace velquin::ui
