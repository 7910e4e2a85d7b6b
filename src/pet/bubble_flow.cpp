// The controller's side of the speech bubble: timing, placing, hiding, idle lines and the start-up greeting.

#include "chat/reactions.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pet/bubble_placement.hpp"
#include "pet/pet_controller.hpp"

#include <algorithm>

namespace velquin
{

namespace
{

constexpr const char* ENTRY_PROMPT = "你现在想说什么？";

} // namespace

int _chat_duration_ms(const std::string& text, double requested_ms)
{
    const long long requested = std::max<long long>(3600, truncate(requested_ms));
    std::size_t compact = 0;
    std::size_t line_feeds = 0;
    for (const char32_t cp : text::to_u32(text)) {
        compact += text::is_space(cp) ? 0 : 1;
        line_feeds += cp == U'\n' ? 1 : 0;
    }
    if (compact <= 24) {
        return static_cast<int>(requested);
    }
    const long long suggested =
        3600 + truncate((static_cast<double>(compact) - 24) * 90) + static_cast<long long>(line_feeds) * 450;
    return static_cast<int>(std::max(requested, std::min<long long>(12000, suggested)));
}

void PetController::_show_chat(const std::string& text, double requested_ms)
{
    const int duration = _chat_duration_ms(text, requested_ms);
    _settle_after_interaction(std::max(3.0, duration / 1000.0 + 1.5));
    if (!shell_) {
        return;
    }
    if (step_aside_.hidden()) {
        // Nobody can read it now: the newest text waits for the pet to come back.
        bubble_.wait(text, requested_ms);
        return;
    }
    const std::uint64_t token = bubble_.next_token();
    if (const auto timer = bubble_.take_hide_timer()) {
        shell_->cancel_timer(*timer);
    }
    // An open entry box stays under any other text, so nothing the user is typing is lost.
    if (!capabilities_.conversation_window && !bubble_.entry_open()) {
        shell_->hide_entry();
    }
    shell_->show_bubble(text);
    bubble_.shown(text);
    _reposition_chat();
    bubble_.hide_timer_started(start_timer(duration, [this, token] {
        bubble_.hide_timer_fired();
        _hide_chat(token);
    }));
}

void PetController::_hide_chat(std::optional<std::uint64_t> token)
{
    // A timer of an older bubble never hides a newer text.
    if (token && !bubble_.is_current(*token)) {
        return;
    }
    if (token && bubble_.entry_open() && shell_) {
        // A text shown over the open entry box runs out: the prompt comes back, the box and its text stay.
        shell_->show_bubble(ENTRY_PROMPT);
        bubble_.prompt_back(ENTRY_PROMPT);
        _reposition_chat();
        return;
    }
    bubble_.entry_closed();
    if (shell_) {
        if (const auto timer = bubble_.take_hide_timer()) {
            shell_->cancel_timer(*timer);
        }
        if (!capabilities_.conversation_window) {
            shell_->hide_entry();
        }
        shell_->hide_bubble();
    }
    bubble_.hidden();
    _after_chat_hidden();
}

void PetController::_after_chat_hidden()
{
    if (place_.dragging() || ai_worker_running()) {
        return;
    }
    _settle_after_interaction(8.0);
    // Bubbles outlast many actions; a sequence or a manually played action still plays its full length.
    if (manual_play_running()) {
        return;
    }
    if (schedule_.action() != "drag" && schedule_.action() != "typing") {
        _hold_action("rest", 3.2);
    }
}

void PetController::_reposition_chat()
{
    if (!shell_) {
        return;
    }
    const auto [w, h] = shell_->bubble_size();
    // The bubble stays on the character's monitor; the rule works in that monitor's own coordinates.
    const ScreenRect area = place_.home_area();
    const BubblePlacement placement = velquin::place_bubble(BubbleFrame{place_.x() - area.x,
        place_.y() - area.y,
        place_.width(),
        place_.height(),
        area.width,
        area.height,
        w,
        h,
        shell_->bubble_gap(),
        capabilities_.bubble_cut_to_whole_pixels});
    shell_->set_bubble_tail(placement.tail_x, placement.below);
    shell_->move_bubble(area.x + placement.left, area.y + placement.top);
}

void PetController::_idle_chat_tick()
{
    if (schedule_.take_idle_talk_turn(now(), bubble_.visible())) {
        _say_something();
    }
}

void PetController::_say_something()
{
    const auto& lines = idle_lines();
    const std::string& line = lines[random_.choice_index(lines.size())];
    _show_chat(line, static_cast<double>(random_int(3000, 6000)));
    _hold_action("rest", 2.2);
}

void PetController::_startup_hello()
{
    if (greeting_.due(now())) {
        greeting_.mark(now());
        _show_chat("我在。", 1800);
    }
    _settle_after_interaction(8.0);
    _hold_action("look", 3.2);
}

void PetController::_manual_chat()
{
    if (!shell_) {
        return;
    }
    if (capabilities_.conversation_window) {
        _settle_after_interaction(10.0);
        shell_->conversation_show_for_pet();
        return;
    }
    if (const auto timer = bubble_.take_hide_timer()) {
        shell_->cancel_timer(*timer);
    }
    shell_->show_entry(ENTRY_PROMPT);
    bubble_.entry_opened(ENTRY_PROMPT);
    _reposition_chat();
    _settle_after_interaction(8.0);
    _hold_action("look", 3.0);
}

} // namespace velquin
