#pragma once
// The pet's shell on an X desktop whose compositing manager may come and go: the translucent Qt window while a
// compositor runs, the plain shaped window while none does (the Qt window's see-through pixels would turn black).
// The controller talks to this one shell for the whole run; it hands each call to the window showing now and keeps
// what must outlive a change of window: the timers, the conversation window, and what is shown (the window
// position, the last frame, the bubble's text). The change happens in place: the new window takes the old one's
// position, frame and bubble before the old one goes.

#include "pet/pet_shell.hpp"
#include "ui/click_through.hpp"
#include "ui/compositor.hpp"
#include "ui/desktop_window_watch.hpp"
#include "ui/lazy_conversation_window.hpp"
#include "ui/pet_watches.hpp"
#include "ui/shell_base.hpp"
#include "ui/shell_timers.hpp"
#include "ui/window_kind.hpp"

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velquin::ui
{

class CompositorShell final : public TimedShell
{
public:
    /// How long a compositor that came back must stay before the Qt window returns (one that flickers off and on
    /// costs no window changes).
    static constexpr int kSettleMs = 1000;

    /// Builds the window of `first` for `pet` (constructed, not started) and starts following the compositor: a
    /// pet that starts in the plain window before the desktop's compositor runs moves into the Qt window once it
    /// does. Needs a QApplication.
    explicit CompositorShell(PetHost& pet, WindowKind first = WindowKind::Qt);
    ~CompositorShell() override;
    CompositorShell(const CompositorShell&) = delete;
    CompositorShell& operator=(const CompositorShell&) = delete;

    /// Phase two: starts the controller and shows the window; the other kind at once (the plain window) or after
    /// the settling time (the Qt window) when the compositor went or came since start-up looked.
    void start();
    /// Runs the event loop; prints the exit line of the window showing at the end and returns the loop's result.
    int run();

    /// The compositor came (true) or went (false): the plain window at once, the Qt window once the compositor
    /// has stayed for `kSettleMs`.
    void compositor_changed(bool running);
    /// Puts a window of `kind` in place of the one showing (nothing when it is of that kind or the pet quits).
    void switch_to(WindowKind kind);

    WindowKind showing() const { return kind_; }
    /// The window showing now.
    ShellBase& current() { return *current_; }
    ConversationWindow& conversation() { return conversation_.window(); }
    ClickThrough& click_through() { return click_through_; }

    // PetShell: the capabilities are the Qt window's for the whole run; the conversation window stays usable
    // from the plain window.
    std::string window_engine() const override { return current_->window_engine(); }
    ShellCapabilities capabilities() const override { return capabilities_; }
    void show_frame(const render::RendererFrame& frame) override;
    void move_window(int x, int y) override;
    std::optional<std::pair<int, int>> window_size() const override { return current_->window_size(); }
    std::optional<std::pair<int, int>> screen_size() override { return current_->screen_size(); }
    std::optional<std::pair<double, double>> pointer_position() override { return current_->pointer_position(); }
    void set_bubble_text(const std::string& text) override;
    void show_bubble() override;
    void hide_bubble() override;
    std::pair<int, int> bubble_size() override { return current_->bubble_size(); }
    void move_bubble(int x, int y) override { current_->move_bubble(x, y); }
    void set_bubble_tail(int tail_x, bool below_pet) override { current_->set_bubble_tail(tail_x, below_pet); }
    int bubble_gap() const override { return current_->bubble_gap(); }
    void show_entry(const std::string& prompt) override { current_->show_entry(prompt); }
    void hide_entry() override { current_->hide_entry(); }
    void conversation_show_for_pet() override { conversation_.show_for_pet(); }
    void conversation_finish_reply(const std::string& reply, const ConversationRequest& request) override
    {
        conversation_.finish_reply(reply, request);
    }
    void conversation_show_busy_notice() override { conversation_.show_busy_notice(); }
    std::optional<ScreenRect> conversation_area() override { return conversation_.area_on_screen(); }
    std::optional<ScreenLayout> screens() override { return current_->screens(); }
    void watch_screens(std::function<void()> changed) override;
    /// One watch for the whole run: the windows that come and go with the compositor are all the pet's own.
    void watch_desktop_windows(std::function<void(const DesktopWindowList&)> changed) override
    {
        desktop_windows_.start(std::move(changed));
    }
    void stop_desktop_windows() override { desktop_windows_.stop(); }
    void set_stepped_aside(bool hidden) override;
    void come_forward() override { set_user_hidden(false); }
    void set_click_through(bool on) override { click_through_.set(on); }
    /// Hidden by the user (see ShellBase::set_user_hidden), for every window of the run.
    void set_user_hidden(bool hidden);
    bool user_hidden() const { return user_hidden_; }
    /// A window made later takes the pet's look of then.
    void set_window_look(double opacity, bool topmost) override { current_->set_window_look(opacity, topmost); }
    void quit() override;

private:
    std::unique_ptr<ShellBase> build(WindowKind kind);
    void replace_window(WindowKind kind);
    void show_current();
    /// Hides `shell` and deletes it once control is back in the main event loop: a change can come while the old
    /// window's context menu runs its own loop, with the old shell still on the stack.
    void retire(std::unique_ptr<ShellBase> shell);

    PetHost& controller_;
    /// One click-through switch for every window of the run.
    ClickThrough click_through_;
    ShellCapabilities capabilities_;
    /// Parent of the retired shells not yet deleted (so none outlives this shell).
    QObject retired_;
    LazyConversationWindow conversation_;
    WindowKind kind_ = WindowKind::Qt;
    std::unique_ptr<ShellBase> current_;
    std::optional<std::pair<int, int>> position_;
    std::optional<render::RendererFrame> last_frame_;
    /// The bubble's text while it shows, and the text it was last given.
    std::optional<std::string> bubble_;
    std::string bubble_text_;
    QTimer settle_;
    /// The pet steps aside for a fullscreen window: a new window starts hidden too.
    bool stepped_aside_ = false;
    bool user_hidden_ = false;
    std::function<void()> screens_changed_;
    DesktopWindowWatch desktop_windows_;
    std::unique_ptr<PetWatches> watches_;
    std::unique_ptr<CompositorWatch> watch_;
    /// A change asked for while one is under way (showing a window lets Qt run pending events) waits for it.
    bool switching_ = false;
    std::optional<WindowKind> pending_;
};

} // namespace velquin::ui
