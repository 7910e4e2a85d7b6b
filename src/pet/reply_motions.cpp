// The character's acting while an answer is pending and after it arrives.

#include "chat/chat_motions.hpp"
#include "common/text.hpp"
#include "pet/pet_controller.hpp"

#include <algorithm>

namespace velquin
{

std::string PetController::_ai_wait_action(const std::optional<Reaction>& reaction, double elapsed_seconds) const
{
    return _wait_action_for_reaction_name(reaction_name_or_neutral(reaction), elapsed_seconds);
}

void PetController::_update_ai_wait_action(double now_time)
{
    const double start = reply_.request() ? reply_.request()->started_at : now_time;
    const std::optional<Reaction> reaction = reply_.reaction();
    const std::string name = reaction_name_or_neutral(reaction);
    _active_sequence_label = _wait_motion_label(name);
    _current_sequence_caption.clear();
    const std::string next = _ai_wait_action(reaction, std::max(0.0, now_time - start));
    if (next != action) {
        _edge_peek.reset();
        _hold_action(next, 1.1);
    } else {
        action_end = now_time + 0.6;
    }
}

void PetController::_play_reply_motion(const std::optional<Reaction>& reaction, const std::optional<std::string>& reply)
{
    const SequenceSpec motion = reply_motion_for(reaction_name_or_neutral(reaction), reply);
    _edge_peek.reset();
    _action_queue.clear();
    _active_sequence_label = motion.label;
    _current_sequence_caption.clear();
    if (motion.steps.empty()) {
        return;
    }
    _action_queue.assign(motion.steps.begin() + 1, motion.steps.end());
    _hold_action(motion.steps.front().action, motion.steps.front().seconds);
}

} // namespace velquin
