#pragma once
// What the speech bubble shows and when it goes: the text, the entry box under it, the hide timer of the newest
// text, a text that waits while the pet has stepped aside, and when a drag last carried the bubble along.
// Toolkit-free: the speech bubble tells the shell what to show and records it here.

#include "pet/pet_shell.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velquin
{

class BubbleState
{
public:
    /// The bubble (a text or the entry prompt) is on screen.
    bool visible() const { return visible_; }
    /// The entry box is open; it closes only on submit, cancel or an explicit hide.
    bool entry_open() const { return entry_open_; }
    /// The text shown last.
    const std::string& text() const { return text_; }

    /// A new text is about to show: the token its hide timer carries.
    std::uint64_t next_token() { return ++hide_token_; }
    /// A timer given `token` still belongs to the newest text (an older bubble's timer never hides a newer text).
    bool is_current(std::uint64_t token) const { return token == hide_token_; }
    /// The text is on screen.
    void shown(std::string text)
    {
        text_ = std::move(text);
        visible_ = true;
    }
    /// The entry box opened under `prompt`; no hide timer belongs to it.
    void entry_opened(std::string prompt)
    {
        ++hide_token_;
        entry_open_ = true;
        shown(std::move(prompt));
    }
    /// The text over the open entry box gave way to the prompt again.
    void prompt_back(std::string prompt) { text_ = std::move(prompt); }
    void entry_closed() { entry_open_ = false; }
    void hidden() { visible_ = false; }

    /// The hide timer of the newest text, if one runs; it is handed over (to cancel it) or forgotten when fired.
    void hide_timer_started(PetShell::TimerId timer) { hide_timer_ = timer; }
    void hide_timer_fired() { hide_timer_.reset(); }
    std::optional<PetShell::TimerId> take_hide_timer() { return std::exchange(hide_timer_, std::nullopt); }

    /// A text for nobody to read now (the pet has stepped aside): the newest one waits, with its requested time.
    void wait(std::string text, double requested_ms) { waiting_ = std::make_pair(std::move(text), requested_ms); }
    std::optional<std::pair<std::string, double>> take_waiting() { return std::exchange(waiting_, std::nullopt); }

    /// A drag started: the bubble follows at once.
    void drag_started() { last_drag_follow_ = 0.0; }
    /// While dragged, a visible bubble follows at most every 35 ms; true (and counted) when it is due.
    bool take_drag_follow(double now);

private:
    bool visible_ = false;
    bool entry_open_ = false;
    std::string text_;
    std::uint64_t hide_token_ = 0;
    std::optional<PetShell::TimerId> hide_timer_;
    std::optional<std::pair<std::string, double>> waiting_;
    double last_drag_follow_ = 0.0;
};

} // namespace velquin
