#pragma once
// The speech bubble as the pet runs it: what it shows, the entry box under it, the hide timer of the newest text,
// a text that waits while the pet has stepped aside, and where the bubble stands beside the character. The only
// code that calls the shell's bubble and entry-box methods; the controller decides what is said and for how long.

#include "pet/bubble_state.hpp"
#include "pet/pet_shell.hpp"
#include "pet/placement.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace velquin
{

/// Bubble length rule (`_chat_duration_ms`): at least 3600 ms; long texts get more time, up to 12000 ms unless more
/// was asked.
int _chat_duration_ms(const std::string& text, double requested_ms);

class SpeechBubble
{
public:
    /// A one-shot timer on the event loop (the controller's, which lets the frame loop see what the callback
    /// changed).
    using StartTimer = std::function<PetShell::TimerId(int milliseconds, std::function<void()> callback)>;

    /// Shows through `shell` beside the character where `place` says it stands. `after_hidden` runs each time the
    /// bubble goes (not when a text over the entry box gives way to the prompt). `shell` and `place` outlive this.
    SpeechBubble(PetShell& shell, const Placement& place, StartTimer start_timer, std::function<void()> after_hidden);

    /// The shell's habits, known once it is attached.
    void set_capabilities(const ShellCapabilities& capabilities) { capabilities_ = capabilities; }

    /// The bubble (a text or the entry prompt) is on screen.
    bool visible() const { return state_.visible(); }
    bool entry_open() const { return state_.entry_open(); }
    const std::string& text() const { return state_.text(); }

    /// The showing half of `_show_chat`: `text` for `duration_ms`, placed before it appears. While the pet has
    /// stepped aside (`pet_hidden`) nobody can read it: the newest text waits, with its `requested_ms`.
    void show(const std::string& text, int duration_ms, double requested_ms, bool pet_hidden);
    /// `_hide_chat`: hides the bubble; with a token, only when it is still the text that token was given for, and
    /// a text shown over the open entry box then gives way to the prompt again instead.
    void hide(std::optional<std::uint64_t> token = std::nullopt);
    /// The entry box under the prompt, focused and empty; no hide timer runs for it.
    void open_entry();
    /// The entry box closes (Return or Escape); the bubble stays until hidden.
    void close_entry();
    /// `_reposition_chat`: places the bubble beside the character, on the character's monitor.
    void place();
    /// Places the bubble again when it shows (the character moved).
    void follow()
    {
        if (visible()) {
            place();
        }
    }
    /// A drag started: a visible bubble follows at once, then at most every 35 ms.
    void drag_started() { state_.drag_started(); }
    bool take_drag_follow(double now) { return state_.take_drag_follow(now); }

    /// The pet came back from stepping aside: the text that waited, with its requested time, for the caller to
    /// show anew; absent when none waited, in which case a bubble that was showing shows again.
    std::optional<std::pair<std::string, double>> come_back();

private:
    void cancel_hide_timer();

    PetShell& shell_;
    const Placement& place_;
    StartTimer start_timer_;
    std::function<void()> after_hidden_;
    ShellCapabilities capabilities_;
    BubbleState state_;
};

} // namespace velquin
