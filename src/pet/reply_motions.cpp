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

// Keeps the waiting motion going while an answer is pending. A changed action is held for 1.1 s;
// an unchanged one only has its end pushed to 0.6 s from now, so it runs on without restarting as
// long as calls come more often than that. With no request the elapsed time is 0.
void PetController::_update_ai_wait_action(double now_time)
{
    const double start = reply_.request() ? reply_.request()->started_at : now_time;
    const std::optional<Reaction> reaction = reply_.reaction();
    const std::string name = reaction_name_or_neutral(reaction);
    schedule_.set_sequence_label(_wait_motion_label(name));
    const std::string next = _ai_wait_action(reaction, std::max(0.0, now_time - start));
    if (next != schedule_.action()) {
        place_.end_edge_peek();
        _hold_action(next, 1.1);
    } else {
        schedule_.set_action_end(now_time + 0.6);
    }
}

void PetController::_play_reply_motion(const std::optional<Reaction>& reaction, const std::optional<std::string>& reply)
{
    const SequenceSpec motion = reply_motion_for(reaction_name_or_neutral(reaction), reply);
    place_.end_edge_peek();
    if (motion.steps.empty()) {
        schedule_.start_sequence({}, motion.label);
        return;
    }
    // The first step is held at once below and only the rest is queued: of three steps, two go to
    // the schedule. The empty case has returned above, so begin() + 1 and front() are valid.
    schedule_.start_sequence(std::vector<Step>(motion.steps.begin() + 1, motion.steps.end()), motion.label);
    _hold_action(motion.steps.front().action, motion.steps.front().seconds);
}

} // namespace velquin
