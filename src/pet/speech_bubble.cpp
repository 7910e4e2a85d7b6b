/*
 * Runs the bubble's life on screen: show() sets the text, places it and starts a timer, and hide()
 * takes it away when that timer fires or the caller asks. Each shown text gets a token that its
 * timer carries, so state_ can tell a current timer from an outdated one. While the entry box is
 * open, an expiring text gives way to the prompt instead of closing the bubble. Placement is
 * worked out relative to the character's monitor and shifted back to global coordinates.
 */
#include "pet/speech_bubble.hpp"

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pet/bubble_placement.hpp"

#include <algorithm>

namespace velquin
{

namespace
{

constexpr const char* kEntryPrompt = "你现在想说什么？";

} // namespace

// Counts code points other than white space. With 50 of them, 2 line feeds and 2200 ms requested,
// the request rises to 3600 and the suggestion is 3600 + 26 * 90 + 2 * 450 = 6840 ms, which wins.
int _chat_duration_ms(const std::string& text, double requested_ms)
{
    const long long requested = std::max<long long>(3600, truncate(requested_ms));
    std::size_t compact = 0;
    std::size_t line_feeds = 0;
    for (const char32_t cp : text::to_u32(text)) {
        compact += text::is_space(cp) ? 0 : 1;
        line_feeds += cp == U'\n' ? 1 : 0;
    }
    // Up to 24 characters the request alone decides, and line feeds add nothing.
    if (compact <= 24) {
        return static_cast<int>(requested);
    }
    const long long suggested =
        3600 + truncate((static_cast<double>(compact) - 24) * 90) + static_cast<long long>(line_feeds) * 450;
    // The 12000 ms cap binds only the suggestion: a request for 15000 ms stays 15000.
    return static_cast<int>(std::max(requested, std::min<long long>(12000, suggested)));
}

SpeechBubble::SpeechBubble(
    PetShell& shell, const Placement& place, StartTimer start_timer, std::function<void()> after_hidden)
    : shell_(shell)
    , place_(place)
    , start_timer_(std::move(start_timer))
    , after_hidden_(std::move(after_hidden))
{
}

void SpeechBubble::cancel_hide_timer()
{
    if (const auto timer = state_.take_hide_timer()) {
        shell_.cancel_timer(*timer);
    }
}

void SpeechBubble::show(const std::string& text, int duration_ms, double requested_ms, bool pet_hidden)
{
    if (pet_hidden) {
        state_.wait(text, requested_ms);
        return;
    }
    const std::uint64_t token = state_.next_token();
    cancel_hide_timer();
    // An open entry box stays under any other text, so nothing the user is typing is lost.
    if (!capabilities_.conversation_window && !state_.entry_open()) {
        shell_.hide_entry();
    }
    shell_.set_bubble_text(text);
    state_.shown(text);
    // place() asks the shell for the bubble's size, so the new text has to be set before it and
    // the bubble shown after it.
    place();
    shell_.show_bubble();
    state_.hide_timer_started(start_timer_(duration_ms, [this, token] {
        // Reported before hide(), because hide() cancels whatever timer the state still holds.
        state_.hide_timer_fired();
        hide(token);
    }));
}

void SpeechBubble::hide(std::optional<std::uint64_t> token)
{
    // A timer of an older bubble never hides a newer text.
    if (token && !state_.is_current(*token)) {
        return;
    }
    if (token && state_.entry_open()) {
        // A text shown over the open entry box runs out: the prompt comes back, the box and its text stay.
        shell_.set_bubble_text(kEntryPrompt);
        state_.prompt_back(kEntryPrompt);
        place();
        shell_.show_bubble();
        return;
    }
    state_.entry_closed();
    cancel_hide_timer();
    if (!capabilities_.conversation_window) {
        shell_.hide_entry();
    }
    shell_.hide_bubble();
    state_.hidden();
    // Called last, when the state already counts as hidden. A hide() without a token gets here
    // even if no bubble was showing.
    after_hidden_();
}

void SpeechBubble::open_entry()
{
    // The timer of an earlier text must not run on against the prompt.
    cancel_hide_timer();
    shell_.show_entry(kEntryPrompt);
    state_.entry_opened(kEntryPrompt);
    place();
}

void SpeechBubble::close_entry()
{
    state_.entry_closed();
    shell_.hide_entry();
}

void SpeechBubble::place()
{
    const auto [w, h] = shell_.bubble_size();
    // The bubble stays on the character's monitor; the rule works in that monitor's own coordinates.
    const ScreenRect area = place_.home_area();
    std::optional<ClearArea> keep_clear;
    if (const auto window = shell_.conversation_area()) {
        // Shifts the window into the monitor's coordinates: on a monitor starting at x = 1920, a
        // window at x = 2000 becomes 80. The move at the end adds the 1920 back.
        keep_clear = ClearArea{window->x - area.x, window->y - area.y, window->width, window->height};
    }
    const BubblePlacement placement = place_bubble(BubbleFrame{place_.x() - area.x,
        place_.y() - area.y,
        place_.width(),
        place_.height(),
        area.width,
        area.height,
        w,
        h,
        shell_.bubble_gap(),
        capabilities_.bubble_cut_to_whole_pixels,
        keep_clear});
    shell_.set_bubble_tail(placement.tail_x, placement.below);
    shell_.move_bubble(area.x + placement.left, area.y + placement.top);
}

std::optional<std::pair<std::string, double>> SpeechBubble::come_back()
{
    // A waiting text is handed back unshown, and takes precedence over a bubble that was still
    // visible.
    if (auto waiting = state_.take_waiting()) {
        return waiting;
    }
    if (state_.visible()) {
        shell_.set_bubble_text(state_.text());
        place();
        shell_.show_bubble();
    }
    return std::nullopt;
}

} // namespace velquin
