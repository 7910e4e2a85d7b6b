#pragma once
// What the chat part asks of the rest of the pet: the character's acting around a message and its answer. The
// controller carries these out, so the bubble, the schedule's timing and the edge peek stay in one place each.

#include <string>

namespace velquin
{

class ChatStage
{
public:
    virtual ~ChatStage() = default;
    /// `_show_chat`: shows `text` in the speech bubble for about `requested_ms`; the character settles around it.
    virtual void say(const std::string& text, double requested_ms) = 0;
    /// The echo of the user's own message: shown as `say` shows it, never said aloud.
    virtual void echo(const std::string& text, double requested_ms) { say(text, requested_ms); }
    /// A reply still streaming in, as far as it came: shown as `say` shows it; only finished sentences are said.
    virtual void say_partial(const std::string& text, double requested_ms) { say(text, requested_ms); }
    /// `_hold_action`: plays `name` for `seconds`.
    virtual void hold_action(const std::string& name, double seconds) = 0;
    /// `_settle_after_interaction`: no idle pick for `seconds`; idle talk waits anew.
    virtual void settle(double seconds) = 0;
    /// `_advance_action_queue`: starts the queue's next step now, if there is one.
    virtual void advance_queue() = 0;
    /// The character leaves an edge peek (a reply or wait motion plays in the open).
    virtual void end_edge_peek() = 0;
};

} // namespace velquin
