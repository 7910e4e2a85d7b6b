#pragma once
// The window shell as the controller's parts hold it from their construction on: it forwards to the shell given at
// start, and until then (and for a controller never started) shows nothing, reads no screen and runs no timer. So
// no part asks whether there is a shell yet.

#include "pet/pet_shell.hpp"

namespace velquin
{

// A virtual method that PetShell gives a default body must be forwarded here too. Without an
// override the code still compiles, but callers would get the default instead of the attached
// shell's answer.
class ShellLink final : public PetShell
{
public:
    ShellLink() = default;
    // shell_ may point at this object's own unattached_ member, so a copied link would point into
    // the object it was copied from.
    ShellLink(const ShellLink&) = delete;
    ShellLink& operator=(const ShellLink&) = delete;

    /// From now on every call goes to `shell`, which must outlive this link's use.
    void attach(PetShell& shell) { shell_ = &shell; }
    /// A call of the controller's into the shell is under way: the shell must not call the controller now (see
    /// PetShell). Tests check every call into the controller against it.
    bool in_call() const { return depth_ > 0; }

    std::string window_engine() const override
    {
        // The guard must be a named local: an unnamed temporary would be destroyed at the end of
        // its own statement, before the shell is called. The result is built before the guard's
        // destructor runs, so the whole call is counted.
        const Call call(depth_);
        return shell_->window_engine();
    }
    // Gives default values before attach(), so a caller that keeps a copy, as SpeechBubble does,
    // needs it set again once the shell is known.
    ShellCapabilities capabilities() const override
    {
        const Call call(depth_);
        return shell_->capabilities();
    }
    void show_frame(const render::RendererFrame& frame) override
    {
        const Call call(depth_);
        shell_->show_frame(frame);
    }
    std::optional<std::pair<int, int>> window_size() const override
    {
        const Call call(depth_);
        return shell_->window_size();
    }
    void move_window(int x, int y) override
    {
        const Call call(depth_);
        shell_->move_window(x, y);
    }
    std::optional<std::pair<int, int>> screen_size() override
    {
        const Call call(depth_);
        return shell_->screen_size();
    }
    std::optional<ScreenLayout> screens() override
    {
        const Call call(depth_);
        return shell_->screens();
    }
    void watch_screens(std::function<void()> changed) override
    {
        const Call call(depth_);
        // The guard covers only the registration. When the shell runs the callback later from its
        // event loop, this call no longer counts, so the callback may enter the controller.
        shell_->watch_screens(std::move(changed));
    }
    std::optional<std::pair<double, double>> pointer_position() override
    {
        const Call call(depth_);
        return shell_->pointer_position();
    }
    void watch_desktop_windows(std::function<void(const DesktopWindowList&)> changed) override
    {
        const Call call(depth_);
        shell_->watch_desktop_windows(std::move(changed));
    }
    void stop_desktop_windows() override
    {
        const Call call(depth_);
        shell_->stop_desktop_windows();
    }
    void set_window_look(double opacity, bool topmost) override
    {
        const Call call(depth_);
        shell_->set_window_look(opacity, topmost);
    }
    void set_bubble_text(const std::string& text) override
    {
        const Call call(depth_);
        shell_->set_bubble_text(text);
    }
    void show_bubble() override
    {
        const Call call(depth_);
        shell_->show_bubble();
    }
    void hide_bubble() override
    {
        const Call call(depth_);
        shell_->hide_bubble();
    }
    void set_stepped_aside(bool hidden) override
    {
        const Call call(depth_);
        shell_->set_stepped_aside(hidden);
    }
    // SpeechBubble::place() keeps the bubble clear of this area; an absent value means there is
    // nothing to avoid.
    std::optional<ScreenRect> conversation_area() override
    {
        const Call call(depth_);
        return shell_->conversation_area();
    }
    void come_forward() override
    {
        const Call call(depth_);
        shell_->come_forward();
    }
    void set_click_through(bool on) override
    {
        const Call call(depth_);
        shell_->set_click_through(on);
    }
    std::pair<int, int> bubble_size() override
    {
        const Call call(depth_);
        return shell_->bubble_size();
    }
    void move_bubble(int x, int y) override
    {
        const Call call(depth_);
        shell_->move_bubble(x, y);
    }
    void set_bubble_tail(int tail_x, bool below_pet) override
    {
        const Call call(depth_);
        shell_->set_bubble_tail(tail_x, below_pet);
    }
    int bubble_gap() const override
    {
        const Call call(depth_);
        return shell_->bubble_gap();
    }
    void show_entry(const std::string& prompt) override
    {
        const Call call(depth_);
        shell_->show_entry(prompt);
    }
    void hide_entry() override
    {
        const Call call(depth_);
        shell_->hide_entry();
    }
    void conversation_show_for_pet() override
    {
        const Call call(depth_);
        shell_->conversation_show_for_pet();
    }
    void conversation_finish_reply(const std::string& reply, const ConversationRequest& request) override
    {
        const Call call(depth_);
        shell_->conversation_finish_reply(reply, request);
    }
    void conversation_show_busy_notice() override
    {
        const Call call(depth_);
        shell_->conversation_show_busy_notice();
    }
    TimerId start_timer(int milliseconds, std::function<void()> callback) override
    {
        const Call call(depth_);
        return shell_->start_timer(milliseconds, std::move(callback));
    }
    // An id is meaningful only to the shell that gave it out, so ids from before attach() must not
    // be cancelled after it.
    void cancel_timer(TimerId id) override
    {
        const Call call(depth_);
        shell_->cancel_timer(id);
    }
    void set_frame_tick(std::function<void()> tick) override
    {
        const Call call(depth_);
        shell_->set_frame_tick(std::move(tick));
    }
    void arm_frame_timer(int milliseconds) override
    {
        const Call call(depth_);
        shell_->arm_frame_timer(milliseconds);
    }
    void quit() override
    {
        const Call call(depth_);
        shell_->quit();
    }

private:
    /// The shell before start: the plain window's engine name, no screen, no pointer, timers that never fire.
    class Unattached final : public PetShell
    {
    public:
        std::string window_engine() const override { return "fallback"; }
        // Value-initialised, so the capabilities are whatever defaults ShellCapabilities declares.
        ShellCapabilities capabilities() const override { return {}; }
        void show_frame(const render::RendererFrame&) override { }
        std::optional<std::pair<int, int>> window_size() const override { return std::nullopt; }
        void move_window(int, int) override { }
        // No size rather than 0 x 0, so a caller can tell an unknown screen from an empty one.
        std::optional<std::pair<int, int>> screen_size() override { return std::nullopt; }
        std::optional<std::pair<double, double>> pointer_position() override { return std::nullopt; }
        void set_bubble_text(const std::string&) override { }
        void show_bubble() override { }
        void hide_bubble() override { }
        std::pair<int, int> bubble_size() override { return {0, 0}; }
        void move_bubble(int, int) override { }
        void set_bubble_tail(int, bool) override { }
        int bubble_gap() const override { return 0; }
        // The callback is dropped at once and 0 is returned as the id, whichever timer was asked
        // for.
        TimerId start_timer(int, std::function<void()>) override { return 0; }
        void cancel_timer(TimerId) override { }
        void set_frame_tick(std::function<void()>) override { }
        void arm_frame_timer(int) override { }
        void quit() override { }
    };

    /// Counts a call into the shell while it lasts.
    class Call
    {
    public:
        explicit Call(int& depth)
            : depth_(depth)
        {
            ++depth_;
        }
        // Runs on an exception as well, so a shell call that throws does not leave in_call() true
        // for good.
        ~Call() { --depth_; }
        // A copy would lower the depth a second time without having raised it.
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        int& depth_;
    };

    Unattached unattached_;
    PetShell* shell_ = &unattached_;
    // Mutable because const queries such as window_engine() are counted too. It is a count and not
    // a flag because calls can nest: going 1, 2, 1, in_call() stays true until the outermost call
    // returns. As a plain int it needs all calls to come from one thread.
    mutable int depth_ = 0;
};

} // namespace velquin
