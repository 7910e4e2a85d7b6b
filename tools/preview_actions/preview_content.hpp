#pragma once
// What the previews show, taken from the pet's own motion tables: the directly playable actions, the command and
// manual sequences, the chat wait and reply motions, and the action changes those motions make.

#include "common/motion_types.hpp"

#include <string>
#include <utility>
#include <vector>

namespace velquin::preview
{

/// Seconds as a reader expects them: "5 秒", "2.3 秒", "7.85 秒" (at most two decimals, no trailing zeros).
std::string seconds_text(double seconds);

/// The word a character maker reads for an action name; the name itself when there is none.
std::string action_word(const std::string& action);

struct PlayableAction {
    std::string name;
    /// What the pet holds for it: the held action, or for `wave`, `happy` and `sleep` (which the pet plays inside
    /// their manual sequence) that action's own step of the sequence.
    std::vector<Step> steps;
    bool inside_sequence = false;
};

/// Every action the play command accepts, in the command's table order.
std::vector<PlayableAction> playable_actions();

struct NamedMotion {
    std::string title;
    std::string subtitle;
    std::vector<Step> steps;
};

/// The command sequences in menu order, then the manual sequences of `wave`, `sleep` and `happy`.
std::vector<NamedMotion> sequence_motions();

/// The wait motions, then the reply motions (for a reply of the default length); reactions that share the very
/// same steps share one entry.
std::vector<NamedMotion> chat_motions();

/// The changes worth looking at: from `rest` into every playable action, then every other change that a sequence
/// or a chat motion makes, each pair once.
std::vector<std::pair<std::string, std::string>> transition_pairs();

} // namespace velquin::preview
