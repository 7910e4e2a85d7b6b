// The controller's side of the speech bubble: how long a text stays and what the character does around it, idle
// lines and the start-up greeting. Showing and placing are the bubble's own (speech_bubble.cpp).

#include "chat/reactions.hpp"
#include "common/text.hpp"
#include "pet/pet_controller.hpp"

#include <algorithm>

namespace velquin
{

void PetController::_show_chat(const std::string& text, double requested_ms)
{
    show_bubble(text, requested_ms, BubbleKind::Line);
}

void PetController::show_bubble(const std::string& text, double requested_ms, BubbleKind kind)
{
    const int duration = _chat_duration_ms(text, requested_ms);
    _stop_idle_walk();
    _settle_after_interaction(std::max(3.0, duration / 1000.0 + 1.5));
    bubble_.show(text, duration, requested_ms, step_aside_.hidden());
    voice_.bubble_shown(text, kind, voice_muted());
}

void PetController::_hide_chat()
{
    bubble_.hide();
}

void PetController::_after_chat_hidden()
{
    if (place().dragging() || ai_worker_running()) {
        return;
    }
    _settle_after_interaction(8.0);
    // Bubbles outlast many actions; a sequence or a manually played action still plays its full length.
    if (schedule_.manual_play_running(now())) {
        return;
    }
    if (schedule_.action() != "drag" && schedule_.action() != "typing") {
        _hold_action("rest", 3.2);
    }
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
    if (_show_missed_reminders()) {
        // The missed reminders are the greeting.
        _settle_after_interaction(8.0);
        return;
    }
    if (greeting_.due(now())) {
        greeting_.mark(now());
        _show_chat("我在。", 1800);
    }
    _settle_after_interaction(8.0);
    _hold_action("look", 3.2);
}

void PetController::_manual_chat()
{
    _stop_idle_walk();
    if (capabilities_.conversation_window) {
        _settle_after_interaction(10.0);
        shell_.conversation_show_for_pet();
        return;
    }
    bubble_.open_entry();
    _settle_after_interaction(8.0);
    _hold_action("look", 3.0);
}

void PetController::_on_entry_submit(const std::string& raw_text)
{
    const std::string text = text::trim(raw_text);
    bubble_.close_entry();
    if (text.empty()) {
        _hide_chat();
        return;
    }
    chat_.submit(text);
}

void PetController::_on_entry_cancel()
{
    bubble_.close_entry();
    _hide_chat();
}

} // namespace velquin
