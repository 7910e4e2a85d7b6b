#pragma once
// The motion vocabulary: action names and the fixed tables built on them (idle picks, scales, head pat, manual and
// command sequences, directly playable actions). Pure data and pure functions; nothing here holds state.

#include "common/motion_types.hpp"
#include "common/random.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

/// How a change to or from an action is blended on screen.
enum class TransitionClass {
    none, ///< switched with the default pose switch (or never blended, for `blink` and `drag`)
    foundation, ///< calm standing poses that cross-fade into each other
    large, ///< big poses that always use the long pose switch
};

struct ActionName {
    std::string_view name;
    TransitionClass transition_class;
};

/// Every action the controller can set, with its transition class.
inline constexpr std::array<ActionName, 22> ACTION_NAMES{{
    {"rest", TransitionClass::foundation},
    {"look", TransitionClass::foundation},
    {"breathe", TransitionClass::foundation},
    {"blink", TransitionClass::none},
    {"glance", TransitionClass::foundation},
    {"nod", TransitionClass::foundation},
    {"shake", TransitionClass::foundation},
    {"curious", TransitionClass::foundation},
    {"listen", TransitionClass::large},
    {"happy", TransitionClass::none},
    {"shy", TransitionClass::none},
    {"wink", TransitionClass::none},
    {"wave", TransitionClass::large},
    {"walk", TransitionClass::none},
    {"stretch", TransitionClass::large},
    {"sleep", TransitionClass::large},
    {"wake_soft", TransitionClass::large},
    {"talk", TransitionClass::none},
    {"typing", TransitionClass::large},
    {"drag", TransitionClass::none},
    {"mouse_watch", TransitionClass::large},
    {"edge_peek", TransitionClass::large},
}};

/// Poses the renderers draw between others; the controller never sets them.
inline constexpr std::array<std::string_view, 4> INTERMEDIATE_POSE_NAMES{
    "happy_soft", "settle_soft", "shy_soft", "shy_settle_soft"};

/// The transition classes as the transition layer lists them.
inline constexpr std::array<std::string_view, 8> LARGE_POSE_ACTIONS{
    "wave", "sleep", "listen", "typing", "stretch", "edge_peek", "wake_soft", "mouse_watch"};
inline constexpr std::array<std::string_view, 7> FOUNDATION_POSE_ACTIONS{
    "nod", "look", "rest", "shake", "glance", "breathe", "curious"};

bool is_action_name(std::string_view name);
/// `none` for names outside the vocabulary.
TransitionClass transition_class_of(std::string_view name);
bool is_large_pose_action(std::string_view name);
bool is_foundation_pose_action(std::string_view name);

/// Big idle actions: picked by the idle scheduler only while big actions are allowed.
inline constexpr std::array<std::string_view, 1> MAJOR_IDLE_ACTIONS{"sleep"};
bool is_major_idle_action(std::string_view name);

/// Default length of a temporary lively mode.
inline constexpr double TEMP_LIVELY_SECONDS = 120.0;

/// Pool of the `random` sequence; the repetition keeps the two equally likely.
inline constexpr std::array<std::string_view, 4> RANDOM_COMPANION_SEQUENCES{
    "ack", "calm_breathe", "ack", "calm_breathe"};

struct IdlePick {
    std::string action;
    double seconds = 0.0; ///< base seconds, before the duration scale of the motion detail
};

/// One idle pick for the activity mode and motion detail. Draws a unit real first (which action), then the base
/// seconds from the chosen action's range. Unlisted modes count as `normal`, unlisted details as `stable`.
IdlePick _idle_action_for_mode(Random& random, std::string_view mode, std::string_view detail = "stable");

/// Multiplies an idle pick's base seconds.
double _motion_duration_scale(std::string_view detail);
/// Multiplies the pointer-watch cooldowns.
double _motion_cooldown_scale(std::string_view detail);

struct MovementProfile {
    double drift_x_chance = 0.0; ///< probability of a horizontal drift step per tick
    double drift_y_chance = 0.0; ///< probability of a vertical drift step per tick
    double max_step_x = 0.0; ///< largest horizontal step in pixels
    double max_step_y = 0.0; ///< largest vertical step in pixels

    bool operator==(const MovementProfile&) const = default;
};

/// The character never drifts on its own, whatever the mode and detail.
MovementProfile _movement_profile(std::string_view mode, std::string_view detail = "stable");

/// A uniform pick from `RANDOM_COMPANION_SEQUENCES` among the names `sequences` holds; empty when it holds none.
std::string _choose_random_companion_sequence(Random& random, const SequenceMap& sequences);

std::vector<Step> _head_pat_steps();

/// Sequences played instead of the bare `wave`, `sleep` and `happy`, in that order.
const SequenceMap& _manual_action_sequence_specs();
/// The manual sequence of the trimmed action name, or absent.
std::optional<SequenceSpec> _manual_action_sequence_for_action(std::string_view action);

/// The named command sequences in menu order: greet, ack, head_pat, calm_breathe, goodnight, patrol.
const SequenceMap& _command_sequence_specs();
/// Trims and lower-cases the name, maps the patrol and random aliases, and looks it up; absent when unknown.
/// Draws from `random` only for `random` / `surprise`.
std::optional<SequenceSpec> _resolve_command_sequence(Random& random, std::string_view name);

/// A fresh copy of the steps, so the caller may consume it without touching the table.
std::vector<Step> _sequence_steps(const SequenceSpec& spec);

enum class DirectPlayKind {
    hold, ///< hold the action for `seconds`
    edge_peek, ///< hold for `seconds` and start an edge peek
    manual_sequence, ///< play the action's manual sequence and show its label
};

struct DirectPlayAction {
    std::string_view name;
    DirectPlayKind kind;
    double seconds; ///< 0 for manual sequences: their steps decide
    std::optional<std::string_view> bubble; ///< shown for `DIRECT_PLAY_BUBBLE_MS`; absent for manual sequences
};

inline constexpr int DIRECT_PLAY_BUBBLE_MS = 1800;

/// Exactly the actions the play command accepts; `rest` and `drag` are deliberately missing.
inline constexpr std::array<DirectPlayAction, 19> DIRECT_PLAY_ACTIONS{{
    {"mouse_watch", DirectPlayKind::hold, 3.2, "我在看。"},
    {"edge_peek", DirectPlayKind::edge_peek, 7.0, "探头看看。"},
    {"stretch", DirectPlayKind::hold, 4.2, "伸个懒腰。"},
    {"glance", DirectPlayKind::hold, 3.2, "看你一眼。"},
    {"breathe", DirectPlayKind::hold, 5.0, "我在这里。"},
    {"nod", DirectPlayKind::hold, 2.2, "嗯嗯。"},
    {"shake", DirectPlayKind::hold, 2.2, "不是这样。"},
    {"curious", DirectPlayKind::hold, 3.2, "嗯？"},
    {"shy", DirectPlayKind::hold, 3.0, "有点不好意思。"},
    {"listen", DirectPlayKind::hold, 3.0, "我在听。"},
    {"look", DirectPlayKind::hold, 3.0, std::nullopt},
    {"talk", DirectPlayKind::hold, 2.6, "我在听。"},
    {"typing", DirectPlayKind::hold, 2.8, "我想一下。"},
    {"wink", DirectPlayKind::hold, 2.0, std::nullopt},
    {"blink", DirectPlayKind::hold, 0.5, "眨一下。"},
    {"walk", DirectPlayKind::hold, 4.5, std::nullopt},
    {"wave", DirectPlayKind::manual_sequence, 0.0, std::nullopt},
    {"happy", DirectPlayKind::manual_sequence, 0.0, std::nullopt},
    {"sleep", DirectPlayKind::manual_sequence, 0.0, std::nullopt},
}};

/// The row of the trimmed name, or absent when the play command must ignore it.
std::optional<DirectPlayAction> direct_play_action(std::string_view name);

} // namespace velquin
