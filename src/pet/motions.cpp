/*
 * Answers questions about action names and hands out timed step sequences, all from constant
 * tables. Idle picks choose a table row by mode and detail, then let the caller's Random decide
 * the action and its length. Command names are cleaned up, mapped through aliases and looked up,
 * while manual and direct-play names are only trimmed. The sequence tables are built on first use
 * and shared by reference afterwards; the lookups return copies, so playing a sequence cannot
 * alter them. Changing the order or number of random draws changes what a seeded Random produces.
 */
#include "pet/motions.hpp"

#include "common/text.hpp"

#include <algorithm>

namespace velquin
{

namespace
{

template <std::size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct Range {
    double low;
    double high;
};

/// One row of the idle-pick table: `rest` below `rest_below`, then `happy` below `happy_below` (when the row has
/// happy at all), otherwise `sleep`.
struct IdleRow {
    // The two limits are cumulative, not separate chances: with 0.84 and 0.93, a draw of 0.80
    // gives rest, 0.90 gives happy and 0.95 gives sleep.
    double rest_below;
    Range rest;
    std::optional<double> happy_below;
    Range happy;
    Range sleep;
};

// Fills the happy slot of rows without a happy limit; it is not drawn from, because the missing
// limit skips that branch.
constexpr Range NO_RANGE{0.0, 0.0};

const IdleRow& idle_row(std::string_view mode, std::string_view detail)
{
    static const IdleRow quiet{0.92, {34.0, 70.0}, std::nullopt, NO_RANGE, {36.0, 70.0}};
    static const IdleRow lively_stable{0.84, {18.0, 34.0}, 0.93, {1.8, 2.8}, {24.0, 42.0}};
    static const IdleRow lively_natural{0.78, {14.0, 28.0}, 0.90, {2.0, 3.2}, {22.0, 38.0}};
    static const IdleRow lively_expressive{0.68, {10.0, 20.0}, 0.86, {1.8, 2.8}, {20.0, 36.0}};
    static const IdleRow normal_stable{0.99, {42.0, 92.0}, std::nullopt, NO_RANGE, {38.0, 70.0}};
    static const IdleRow normal_natural{0.94, {26.0, 54.0}, std::nullopt, NO_RANGE, {30.0, 56.0}};
    static const IdleRow normal_expressive{0.86, {16.0, 32.0}, 0.95, {1.8, 2.8}, {28.0, 50.0}};

    // Quiet is decided before the detail is looked at, so all details share one row.
    if (mode == "quiet") {
        return quiet;
    }
    const bool lively = mode == "lively";
    if (detail == "natural") {
        return lively ? lively_natural : normal_natural;
    }
    if (detail == "expressive") {
        return lively ? lively_expressive : normal_expressive;
    }
    return lively ? lively_stable : normal_stable;
}

// Both arguments are taken by value and moved on, so the temporaries in the tables below are not
// copied again here.
SequenceSpec spec(std::string label, std::vector<Step> steps)
{
    return SequenceSpec{std::move(label), std::move(steps)};
}

} // namespace

// The match is exact and case-sensitive. Intermediate poses such as `happy_soft` are not in the
// table and give false.
bool is_action_name(std::string_view name)
{
    return std::any_of(
        ACTION_NAMES.begin(), ACTION_NAMES.end(), [name](const ActionName& a) { return a.name == name; });
}

// A result of `none` is ambiguous: `happy` is listed with it, and an unknown name gets it too. Use
// is_action_name to tell them apart.
TransitionClass transition_class_of(std::string_view name)
{
    for (const ActionName& a : ACTION_NAMES) {
        if (a.name == name) {
            return a.transition_class;
        }
    }
    return TransitionClass::none;
}

// Reads its own list, not the class column of ACTION_NAMES. The two agree now, so an action that
// changes class must be edited in both places; the same holds for the foundation list.
bool is_large_pose_action(std::string_view name)
{
    return contains(LARGE_POSE_ACTIONS, name);
}

bool is_foundation_pose_action(std::string_view name)
{
    return contains(FOUNDATION_POSE_ACTIONS, name);
}

bool is_major_idle_action(std::string_view name)
{
    return contains(MAJOR_IDLE_ACTIONS, name);
}

IdlePick _idle_action_for_mode(Random& random, std::string_view mode, std::string_view detail)
{
    const IdleRow& row = idle_row(mode, detail);
    const double r = random.unit();
    if (r < row.rest_below) {
        return {"rest", random.uniform(row.rest.low, row.rest.high)};
    }
    // The presence test must come first, since reading an absent limit is undefined. In the quiet
    // row a draw of 0.95 therefore goes straight to sleep.
    if (row.happy_below && r < *row.happy_below) {
        return {"happy", random.uniform(row.happy.low, row.happy.high)};
    }
    return {"sleep", random.uniform(row.sleep.low, row.sleep.high)};
}

// Stable, the fallback, stretches the most: a normal stable rest of 42 to 92 base seconds lasts
// 77.7 to 170.2 after scaling. Only expressive shortens.
double _motion_duration_scale(std::string_view detail)
{
    if (detail == "natural") {
        return 1.25;
    }
    if (detail == "expressive") {
        return 0.95;
    }
    return 1.85;
}

// A base cooldown of 10 seconds becomes 24 for stable or an unlisted detail, 10 for natural and
// 7.5 for expressive.
double _motion_cooldown_scale(std::string_view detail)
{
    if (detail == "natural") {
        return 1.0;
    }
    if (detail == "expressive") {
        return 0.75;
    }
    return 2.4;
}

MovementProfile _movement_profile(std::string_view /*mode*/, std::string_view /*detail*/)
{
    // Drifting on its own made the character wander away from where the user put it.
    return MovementProfile{};
}

std::string _choose_random_companion_sequence(Random& random, const SequenceMap& sequences)
{
    // Repeated names are kept, because they are the weights: with both sequences present the pool
    // holds two entries of each. The views point into a constant array, so they stay valid.
    std::vector<std::string_view> pool;
    for (const std::string_view name : RANDOM_COMPANION_SEQUENCES) {
        if (find_sequence(sequences, name) != nullptr) {
            pool.push_back(name);
        }
    }
    // Returns before drawing, so an empty pool leaves the random stream untouched.
    if (pool.empty()) {
        return {}; // resolves to absent, like any unknown name
    }
    return std::string(random.choice(pool));
}

// Also supplies the `head_pat` command sequence, so a change here alters both. The step lengths
// add up to 4.8.
std::vector<Step> _head_pat_steps()
{
    return {{"breathe", 1.0, std::nullopt}, {"happy", 1.6, std::nullopt}, {"rest", 2.2, std::nullopt}};
}

// Each sequence opens with `breathe` and closes with `rest`, so the bare action is eased in and
// the character ends standing. For `wave` the lengths add up to 6.8, of which the wave itself is
// 2.3.
const SequenceMap& _manual_action_sequence_specs()
{
    static const SequenceMap specs{
        {"wave",
            spec("挥挥手。",
                {{"breathe", 0.9, std::nullopt},
                    {"happy", 0.9, std::nullopt},
                    {"wave", 2.3, std::nullopt},
                    {"happy", 0.9, std::nullopt},
                    {"rest", 1.8, std::nullopt}})},
        {"sleep",
            spec("困一下。",
                {{"breathe", 1.5, std::nullopt},
                    {"sleep", 5.0, std::nullopt},
                    {"wake_soft", 0.8, std::nullopt},
                    {"rest", 2.0, std::nullopt}})},
        {"happy",
            spec("开心一下。",
                {{"breathe", 0.8, std::nullopt},
                    {"happy", 2.2, std::nullopt},
                    {"breathe", 1.2, std::nullopt},
                    {"rest", 1.6, std::nullopt}})},
    };
    return specs;
}

// Trimmed but not lower-cased, unlike command names: " wave " is found, "Wave" is not.
std::optional<SequenceSpec> _manual_action_sequence_for_action(std::string_view action)
{
    if (const SequenceSpec* found = find_sequence(_manual_action_sequence_specs(), text::trim(action))) {
        return *found;
    }
    return std::nullopt;
}

const SequenceMap& _command_sequence_specs()
{
    // Only `patrol` gives its steps a text of their own; the other sequences have just the one
    // label. Its fourteen steps add up to 29.4.
    static const SequenceMap specs{
        {"greet",
            spec("我在呀。",
                {{"breathe", 0.9, std::nullopt},
                    {"happy", 2.0, std::nullopt},
                    {"breathe", 1.0, std::nullopt},
                    {"rest", 1.6, std::nullopt}})},
        {"ack",
            spec("收到啦。",
                {{"breathe", 1.4, std::nullopt}, {"blink", 0.7, std::nullopt}, {"rest", 2.2, std::nullopt}})},
        {"head_pat", spec("摸摸头收到。", _head_pat_steps())},
        {"calm_breathe", spec("慢慢呼吸。", {{"breathe", 7.2, std::nullopt}, {"rest", 2.8, std::nullopt}})},
        {"goodnight",
            spec("晚安，早点休息。",
                {{"breathe", 2.0, std::nullopt}, {"sleep", 4.0, std::nullopt}, {"rest", 2.4, std::nullopt}})},
        {"patrol",
            spec("我把动作都走一遍。",
                {
                    {"breathe", 2.4, "轻呼吸"},
                    {"blink", 0.6, "眨眼"},
                    {"nod", 1.8, "点头"},
                    {"shake", 1.8, "摇头"},
                    {"curious", 2.2, "歪头看看"},
                    {"listen", 2.2, "认真听"},
                    {"happy", 1.8, "开心"},
                    {"shy", 2.0, "害羞"},
                    {"wave", 2.4, "挥手"},
                    {"stretch", 2.6, "伸懒腰"},
                    {"walk", 2.8, "走两步"},
                    {"sleep", 3.5, "睡觉"},
                    {"wake_soft", 0.8, "醒来"},
                    {"rest", 2.5, "回到站姿"},
                })},
    };
    return specs;
}

std::optional<SequenceSpec> _resolve_command_sequence(Random& random, std::string_view name)
{
    // Cleaned before the alias tests, so " ALL " becomes "all" and then `patrol`.
    std::string key = text::lower(text::trim(name));
    if (key == "巡检" || key == "all" || key == "check" || key == "showcase" || key == "动作巡检") {
        key = "patrol";
    } else if (key == "random" || key == "surprise") {
        // Replaces the alias with a real key, so the lookup below serves both cases. An empty
        // result is looked up like any other unknown name.
        key = _choose_random_companion_sequence(random, _command_sequence_specs());
    }
    if (const SequenceSpec* found = find_sequence(_command_sequence_specs(), key)) {
        return *found;
    }
    return std::nullopt;
}

std::vector<Step> _sequence_steps(const SequenceSpec& spec)
{
    return spec.steps;
}

// Case-sensitive after trimming. The row is returned by value, and its text views refer to string
// literals, so the result may be kept.
std::optional<DirectPlayAction> direct_play_action(std::string_view name)
{
    const std::string key = text::trim(name);
    for (const DirectPlayAction& row : DIRECT_PLAY_ACTIONS) {
        if (row.name == key) {
            return row;
        }
    }
    return std::nullopt;
}

} // namespace velquin
