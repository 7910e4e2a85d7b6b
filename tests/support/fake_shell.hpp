#pragma once
// A window shell that shows nothing and records everything, with timers the test fires by hand.

#include "common/clock.hpp"
#include "pet/pet_shell.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velquin::testing
{

class FakeShell final : public PetShell
{
public:
    explicit FakeShell(std::string engine = "qt")
        : engine_(std::move(engine))
    {
    }

    std::string window_engine() const override { return engine_; }
    /// The Qt window's capabilities under "qt", none under any other name (the plain window's).
    ShellCapabilities capabilities() const override
    {
        if (engine_ != "qt") {
            return {};
        }
        return {.periodic_frame_timer = true,
            .conversation_window = true,
            .one_pending_message = true,
            .saves_position_at_quit = true,
            .bubble_cut_to_whole_pixels = true};
    }
    void show_frame(const render::RendererFrame& frame) override { frames.push_back(frame); }
    /// None unless a test gives one: the footprint then stays what the controller started with.
    std::optional<std::pair<int, int>> window_size() const override { return window_dimensions; }
    void move_window(int x, int y) override { moves.emplace_back(x, y); }
    std::optional<std::pair<int, int>> screen_size() override { return screen; }
    /// Several monitors when set; otherwise the one screen of `screen`.
    std::optional<ScreenLayout> screens() override { return monitors ? monitors : PetShell::screens(); }
    void watch_screens(std::function<void()> changed) override { screens_changed = std::move(changed); }
    std::optional<std::pair<double, double>> pointer_position() override { return pointer; }
    void watch_desktop_windows(std::function<void(const DesktopWindowList&)> changed) override
    {
        desktop_windows_changed = std::move(changed);
    }
    void stop_desktop_windows() override { desktop_windows_changed = nullptr; }

    void set_bubble_text(const std::string& text) override
    {
        pending_text_ = text;
        if (while_bubble_text_set) {
            while_bubble_text_set();
        }
    }
    void show_bubble() override
    {
        bubble_text = pending_text_;
        bubble_visible = true;
        bubbles.push_back(pending_text_);
    }
    void hide_bubble() override { bubble_visible = false; }
    void set_stepped_aside(bool hidden) override
    {
        pet_hidden = hidden;
        if (hidden) {
            bubble_visible = false;
        }
    }
    std::pair<int, int> bubble_size() override { return bubble_dimensions; }
    void move_bubble(int x, int y) override { bubble_moves.emplace_back(x, y); }
    void set_bubble_tail(int tail_x, bool below_pet) override { bubble_tails.emplace_back(tail_x, below_pet); }
    int bubble_gap() const override { return engine_ == "qt" ? 8 : 6; }

    void show_entry(const std::string& prompt) override
    {
        entry_visible = true;
        bubble_visible = true;
        bubble_text = prompt;
    }
    void hide_entry() override { entry_visible = false; }

    void conversation_show_for_pet() override { ++conversation_shown; }
    void conversation_finish_reply(const std::string& reply, const ConversationRequest& request) override
    {
        finished_replies.emplace_back(reply, request);
    }
    void conversation_show_busy_notice() override { ++busy_notices; }

    TimerId start_timer(int milliseconds, std::function<void()> callback) override
    {
        const TimerId id = ++last_timer_;
        const double due = clock ? clock->now() + milliseconds / 1000.0 : 0.0;
        timers[id] = Timer{milliseconds, std::move(callback), due};
        return id;
    }
    void cancel_timer(TimerId id) override { timers.erase(id); }
    void set_frame_tick(std::function<void()> tick) override { frame_tick = std::move(tick); }
    void arm_frame_timer(int milliseconds) override
    {
        frame_timer_ms = milliseconds;
        frame_timer_armed_at = clock ? std::optional<double>(clock->now()) : std::nullopt;
        ++frame_timer_arms;
    }
    void quit() override { ++quit_calls; }
    void set_window_look(double opacity, bool topmost) override { looks.emplace_back(opacity, topmost); }
    void set_click_through(bool on) override { click_through_turns.push_back(on); }

    /// Fires every pending one-shot timer of exactly `milliseconds` (oldest first); returns how many fired.
    int fire_timers(int milliseconds)
    {
        std::vector<TimerId> due;
        for (const auto& [id, timer] : timers) {
            if (timer.milliseconds == milliseconds) {
                due.push_back(id);
            }
        }
        for (TimerId id : due) {
            auto node = timers.extract(id);
            if (!node.empty()) {
                node.mapped().callback();
            }
        }
        return static_cast<int>(due.size());
    }
    /// With `clock` set: fires every timer whose time has come, earliest first; returns how many fired.
    int fire_due_timers()
    {
        int fired = 0;
        while (clock) {
            auto next = std::min_element(
                timers.begin(), timers.end(), [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
            if (next == timers.end() || next->second.due > clock->now()) {
                break;
            }
            auto node = timers.extract(next);
            node.mapped().callback();
            ++fired;
        }
        return fired;
    }
    bool has_timer(int milliseconds) const
    {
        return std::any_of(
            timers.begin(), timers.end(), [&](const auto& entry) { return entry.second.milliseconds == milliseconds; });
    }

    struct Timer {
        int milliseconds = 0;
        std::function<void()> callback;
        double due = 0.0;
    };

    /// Runs inside `set_bubble_text`: lets a test play a shell that breaks the contract by calling back.
    std::function<void()> while_bubble_text_set;
    /// When set, timers remember when they are due (see `fire_due_timers`).
    const Clock* clock = nullptr;
    std::optional<std::pair<int, int>> screen{{1280, 800}};
    std::optional<ScreenLayout> monitors;
    std::function<void()> screens_changed;
    /// The pet's watch of the desktop's windows while it watches them (a test reports lists through it).
    std::function<void(const DesktopWindowList&)> desktop_windows_changed;
    std::optional<std::pair<double, double>> pointer;
    std::pair<int, int> bubble_dimensions{120, 40};
    std::optional<std::pair<int, int>> window_dimensions;
    /// Every look given during the run (opacity, stay on top).
    std::vector<std::pair<double, bool>> looks;
    std::vector<bool> click_through_turns;
    std::vector<render::RendererFrame> frames;
    std::vector<std::pair<int, int>> moves;
    std::vector<std::string> bubbles;
    std::vector<std::pair<int, int>> bubble_moves;
    /// Each placement's tail: its x from the bubble's left edge, and whether it points up from below the pet.
    std::vector<std::pair<int, bool>> bubble_tails;
    std::string bubble_text;
    bool bubble_visible = false;
    bool entry_visible = false;
    /// The pet window is hidden while the pet steps aside for a fullscreen window.
    bool pet_hidden = false;
    int conversation_shown = 0;
    int busy_notices = 0;
    std::vector<std::pair<std::string, ConversationRequest>> finished_replies;
    std::map<TimerId, Timer> timers;
    /// The last arming of the frame timer: its delay, and (with `clock` set) when it was armed.
    int frame_timer_ms = 0;
    std::optional<double> frame_timer_armed_at;
    std::function<void()> frame_tick;
    int frame_timer_arms = 0;
    int quit_calls = 0;

private:
    std::string engine_;
    TimerId last_timer_ = 0;
    /// The text the bubble was last given; it shows with the next `show_bubble`.
    std::string pending_text_;
};

} // namespace velquin::testing
