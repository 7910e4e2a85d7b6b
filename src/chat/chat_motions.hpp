#pragma once
// The character's acting around a chat answer: the wait motion that runs against the clock while an answer is
// pending, and the reply motion queued when it is shown. Tables and pure functions only; the controller plays them.

#include "common/motion_types.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

/// Reaction names with their own reply and wait motions, in label-map order. Any other name uses `neutral`.
inline constexpr std::array<std::string_view, 11> REPLY_MOTION_CASES{
    "neutral", "question", "thanks", "ack", "praise", "affection", "happy", "comfort", "help", "correct", "night"};
inline constexpr std::array<std::string_view, 11> WAIT_MOTION_CASES = REPLY_MOTION_CASES;

inline constexpr std::size_t DEFAULT_REPLY_LENGTH = 48;

/// `happy` for the warm reactions (praise, affection, happy, ack, thanks), `look` for every other name.
std::string _reply_action_for_reaction_name(std::string_view name);

/// Talk time T: clamp(0.65 + 0.011 × length, 0.85, 1.45) seconds, length in characters.
double reply_talk_seconds(std::size_t length);
/// Happy time R of the warm reply: clamp(1.0 + 0.014 × length, 1.1, 1.9) seconds.
double reply_happy_seconds(std::size_t length);

/// The reply motion for a reaction name and the reply's length in characters.
std::vector<Step> _reply_motion_steps_for_reaction(std::string_view name, std::size_t length = DEFAULT_REPLY_LENGTH);
/// Reaction name → {label, reply steps} for every case, in case order.
SequenceMap _reply_motion_specs(std::size_t length = DEFAULT_REPLY_LENGTH);
/// "普通回复" for a name outside the cases.
std::string _reply_motion_label(std::string_view name);

std::vector<Step> _wait_motion_steps_for_reaction(std::string_view name);
/// The wait action after `elapsed` seconds of waiting; the last step's action holds on once the steps are over.
std::string _wait_action_for_reaction_name(std::string_view name, double elapsed);
/// Reaction name → {label, wait steps} for every case, in case order.
SequenceMap _wait_motion_specs();
/// "普通等待" for a name outside the cases.
std::string _wait_motion_label(std::string_view name);

/// Everything `_play_reply_motion` needs: the reply label and the steps for the reply text's length in characters
/// (0 when there is no reply). The controller holds the first step at once and queues the rest.
SequenceSpec reply_motion_for(std::string_view reaction_name, const std::optional<std::string>& reply);

} // namespace velquin
