/*
 * Checks the tables and pure functions behind the pet's motions: idle picks, duration and cooldown
 * scales, the action vocabulary, named step sequences and directly playable actions. Random
 * choices go through ScriptedRandom, which replays pushed values and counts draws, so a test fixes
 * both the result and the number of draws. The sequence tests also compare tables with each other,
 * because an action or sequence name in one must be known to another.
 */
#include "pet/motions.hpp"
#include "support/scripted_random.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

namespace velquin
{

// Lets GoogleTest print a Step readably when a comparison fails. It sits in the namespace of Step,
// outside the unnamed one, so that argument-dependent lookup finds it.
void PrintTo(const Step& step, std::ostream* os)
{
    *os << "(" << step.action << ", " << step.seconds;
    if (step.caption) {
        *os << ", " << *step.caption;
    }
    *os << ")";
}

namespace
{

using testing::ScriptedRandom;

// Small enough to stay beside a threshold and far larger than the rounding error of a double near
// 1, so "threshold minus this" is reliably below it.
constexpr double NEXT_BELOW = 1e-9;

struct IdleCase {
    const char* name;
    const char* mode;
    const char* detail;
    double r; ///< the first draw
    const char* action;
    double low; ///< the chosen action's seconds range
    double high;
};

// Prints the row name in place of a byte dump of the struct.
void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

class IdlePickTest : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(IdlePickTest, ThresholdDecidesActionThenSecondsComeFromItsRange)
{
    const IdleCase& c = GetParam();
    // Each pick draws r first, then the seconds; scripting both ends of the seconds range pins the range exactly.
    for (const double fraction : {0.0, 1.0}) {
        ScriptedRandom random;
        random.push_fraction(c.r);
        random.push_fraction(fraction);
        const IdlePick pick = _idle_action_for_mode(random, c.mode, c.detail);
        EXPECT_EQ(pick.action, c.action);
        EXPECT_DOUBLE_EQ(pick.seconds, fraction == 0.0 ? c.low : c.high);
        // Exactly two real draws and no integer draw: an extra draw would shift the values that
        // later picks receive from the same source.
        EXPECT_EQ(random.real_calls, 2);
        EXPECT_EQ(random.int_calls, 0);
    }
}

// A threshold belongs to the action above it. For lively and stable, rest covers r below 0.84,
// happy covers 0.84 up to just below 0.93, and sleep starts at 0.93. Rows come in pairs around a
// threshold where possible, so a changed limit or a swapped "less than" fails on one side.
INSTANTIATE_TEST_SUITE_P(Rows,
    IdlePickTest,
    ::testing::Values(
        // quiet: the detail does not matter and happy never comes.
        IdleCase{"quiet_rest", "quiet", "stable", 0.92 - NEXT_BELOW, "rest", 34.0, 70.0},
        IdleCase{"quiet_sleep_at_threshold", "quiet", "expressive", 0.92, "sleep", 36.0, 70.0},
        IdleCase{"quiet_natural_never_happy", "quiet", "natural", 0.95, "sleep", 36.0, 70.0},
        IdleCase{"lively_stable_rest", "lively", "stable", 0.84 - NEXT_BELOW, "rest", 18.0, 34.0},
        IdleCase{"lively_stable_happy", "lively", "stable", 0.84, "happy", 1.8, 2.8},
        IdleCase{"lively_stable_happy_top", "lively", "stable", 0.93 - NEXT_BELOW, "happy", 1.8, 2.8},
        IdleCase{"lively_stable_sleep", "lively", "stable", 0.93, "sleep", 24.0, 42.0},
        IdleCase{"lively_natural_rest", "lively", "natural", 0.78 - NEXT_BELOW, "rest", 14.0, 28.0},
        IdleCase{"lively_natural_happy", "lively", "natural", 0.78, "happy", 2.0, 3.2},
        IdleCase{"lively_natural_sleep", "lively", "natural", 0.90, "sleep", 22.0, 38.0},
        IdleCase{"lively_expressive_rest", "lively", "expressive", 0.68 - NEXT_BELOW, "rest", 10.0, 20.0},
        IdleCase{"lively_expressive_happy", "lively", "expressive", 0.86 - NEXT_BELOW, "happy", 1.8, 2.8},
        IdleCase{"lively_expressive_sleep", "lively", "expressive", 0.86, "sleep", 20.0, 36.0},
        IdleCase{"normal_stable_rest", "normal", "stable", 0.99 - NEXT_BELOW, "rest", 42.0, 92.0},
        IdleCase{"normal_stable_sleep", "normal", "stable", 0.99, "sleep", 38.0, 70.0},
        IdleCase{"normal_natural_rest", "normal", "natural", 0.94 - NEXT_BELOW, "rest", 26.0, 54.0},
        IdleCase{"normal_natural_sleep", "normal", "natural", 0.94, "sleep", 30.0, 56.0},
        IdleCase{"normal_expressive_rest", "normal", "expressive", 0.86 - NEXT_BELOW, "rest", 16.0, 32.0},
        IdleCase{"normal_expressive_happy", "normal", "expressive", 0.86, "happy", 1.8, 2.8},
        IdleCase{"normal_expressive_sleep", "normal", "expressive", 0.95, "sleep", 28.0, 50.0},
        // Unlisted values fall back: the mode to normal, the detail to stable.
        IdleCase{"unlisted_mode_is_normal", "companion", "stable", 0.99 - NEXT_BELOW, "rest", 42.0, 92.0},
        IdleCase{"unlisted_detail_is_stable", "lively", "wild", 0.84, "happy", 1.8, 2.8},
        IdleCase{"unlisted_both", "", "", 0.99, "sleep", 38.0, 70.0}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

TEST(IdlePick, DefaultDetailIsStable)
{
    ScriptedRandom random;
    // The thresholds are 0.94 for natural and 0.99 for stable, so 0.95 tells the two apart. The
    // seconds draw is left unscripted because only the action is compared.
    random.push_fraction(0.95); // natural would pick sleep here, stable picks rest
    EXPECT_EQ(_idle_action_for_mode(random, "normal").action, "rest");
}

TEST(MotionScales, ByDetailWithStableFallback)
{
    struct Row {
        const char* detail;
        double duration;
        double cooldown;
    };
    // "Natural" gets the stable scales because the detail is matched with its exact case. Both
    // functions share this fallback, so an unknown detail gives long motions and long pauses.
    for (const Row& row : {Row{"stable", 1.85, 2.4},
             Row{"natural", 1.25, 1.0},
             Row{"expressive", 0.95, 0.75},
             Row{"Natural", 1.85, 2.4},
             Row{"", 1.85, 2.4}}) {
        SCOPED_TRACE(row.detail);
        EXPECT_DOUBLE_EQ(_motion_duration_scale(row.detail), row.duration);
        EXPECT_DOUBLE_EQ(_motion_cooldown_scale(row.detail), row.cooldown);
    }
}

TEST(MovementProfile, NeverDriftsInAnyModeOrDetail)
{
    for (const char* mode : {"quiet", "normal", "lively", "companion"}) {
        for (const char* detail : {"stable", "natural", "expressive", "other"}) {
            SCOPED_TRACE(std::string(mode) + "/" + detail);
            // A default profile means no drift at all, which the quiet, normal and lively modes
            // share with an unlisted one.
            EXPECT_EQ(_movement_profile(mode, detail), MovementProfile{});
        }
    }
}

// The class of an action is stored in ACTION_NAMES and again as membership of a pose set, so a
// change to one place must be made in the other. The loop compares them action by action; the
// totals catch set entries that the loop cannot see.
TEST(ActionVocabulary, TransitionClassesAgreeWithTheTransitionSets)
{
    std::size_t large = 0;
    std::size_t foundation = 0;
    for (const ActionName& action : ACTION_NAMES) {
        SCOPED_TRACE(action.name);
        EXPECT_EQ(is_large_pose_action(action.name), action.transition_class == TransitionClass::large);
        EXPECT_EQ(is_foundation_pose_action(action.name), action.transition_class == TransitionClass::foundation);
        // A comparison adds 0 or 1, which makes this a count.
        large += action.transition_class == TransitionClass::large;
        foundation += action.transition_class == TransitionClass::foundation;
    }
    // Every member of the two sets is a known action (no stray spelling in either list).
    EXPECT_EQ(large, LARGE_POSE_ACTIONS.size());
    EXPECT_EQ(foundation, FOUNDATION_POSE_ACTIONS.size());
    EXPECT_EQ(transition_class_of("blink"), TransitionClass::none);
    // happy_soft is no action name, yet asking for its class gives none and not an error.
    EXPECT_EQ(transition_class_of("happy_soft"), TransitionClass::none);
    EXPECT_FALSE(is_action_name("happy_soft"));
    EXPECT_TRUE(is_major_idle_action("sleep"));
    EXPECT_FALSE(is_major_idle_action("happy"));
}

TEST(CommandSequences, TablesHaveTheirLabelsAndTotals)
{
    struct Row {
        const char* name;
        const char* label;
        std::size_t steps;
        double total;
    };
    const SequenceMap& specs = _command_sequence_specs();
    // The rows stand in the order of the table itself, since they are compared by index.
    const Row rows[] = {
        {"greet", "我在呀。", 4, 5.5},
        {"ack", "收到啦。", 3, 4.3},
        {"head_pat", "摸摸头收到。", 3, 4.8},
        {"calm_breathe", "慢慢呼吸。", 2, 10.0},
        {"goodnight", "晚安，早点休息。", 3, 8.4},
        {"patrol", "我把动作都走一遍。", 14, 29.4},
    };
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(specs.size(), std::size(rows));
    for (std::size_t i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(specs[i].first, rows[i].name); // menu order
        EXPECT_EQ(specs[i].second.label, rows[i].label);
        EXPECT_EQ(specs[i].second.steps.size(), rows[i].steps);
        // The sum of decimal seconds is not exact in binary, hence a tolerance.
        EXPECT_NEAR(total_seconds(specs[i].second.steps), rows[i].total, 1e-9);
        for (const Step& step : specs[i].second.steps) {
            // Steps name their action as text, so a misspelt one would compile and is caught only
            // here.
            EXPECT_TRUE(is_action_name(step.action)) << step.action;
        }
    }
    // The head_pat entry has to match the separately available step list.
    EXPECT_EQ(find_sequence(specs, "head_pat")->steps, _head_pat_steps());
}

TEST(ManualSequences, LabelsTotalsAndTrimmedLookup)
{
    struct Row {
        const char* request;
        const char* label;
        double total;
        const char* signature_action; // the step that makes the sequence what it is
    };
    // Blanks and tabs around the request are dropped. The signature action need not equal the
    // request: sleep is recognised by its wake_soft step.
    for (const Row& row : {Row{"wave", "挥挥手。", 6.8, "wave"},
             Row{"  wave\t", "挥挥手。", 6.8, "wave"},
             Row{"sleep", "困一下。", 9.3, "wake_soft"},
             Row{"happy ", "开心一下。", 5.8, "happy"}}) {
        SCOPED_TRACE(row.request);
        const std::optional<SequenceSpec> spec = _manual_action_sequence_for_action(row.request);
        ASSERT_TRUE(spec.has_value());
        EXPECT_EQ(spec->label, row.label);
        EXPECT_NEAR(total_seconds(spec->steps), row.total, 1e-9);
        EXPECT_TRUE(std::any_of(
            spec->steps.begin(), spec->steps.end(), [&](const Step& s) { return s.action == row.signature_action; }));
        // Ending in rest brings the pet back to its resting pose after a requested sequence.
        EXPECT_EQ(spec->steps.back().action, "rest");
    }
    // Unlike command names, these are case sensitive, so "Wave" finds nothing. "rest" is a valid
    // action without a sequence of its own, and "greet" belongs to the command table only.
    for (const char* absent : {"", "rest", "Wave", "greet"}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(_manual_action_sequence_for_action(absent).has_value());
    }
}

TEST(ResolveCommandSequence, NamesAndAliasesAreTrimmedAndCaseFree)
{
    struct Row {
        const char* name;
        const char* expected; // key in the command table, or nullptr for absent
    };
    // Only the outer blanks are removed: "  PATROL \n" resolves, but "head pat" with its inner
    // space does not match head_pat.
    for (const Row& row : {Row{"greet", "greet"},
             Row{"  PATROL \n", "patrol"},
             Row{"动作巡检", "patrol"},
             Row{" 巡检 ", "patrol"},
             Row{"All", "patrol"},
             Row{"check", "patrol"},
             Row{"ShowCase", "patrol"},
             Row{"Goodnight", "goodnight"},
             Row{"head_pat", "head_pat"},
             Row{"head pat", nullptr},
             Row{"dance", nullptr},
             Row{"", nullptr}}) {
        SCOPED_TRACE(row.name);
        // A new source per row keeps the draw counters at zero before the call.
        ScriptedRandom random;
        const std::optional<SequenceSpec> spec = _resolve_command_sequence(random, row.name);
        if (row.expected == nullptr) {
            EXPECT_FALSE(spec.has_value());
        } else {
            ASSERT_TRUE(spec.has_value());
            EXPECT_EQ(*spec, *find_sequence(_command_sequence_specs(), row.expected));
        }
        EXPECT_EQ(random.int_calls + random.real_calls, 0); // only the random aliases draw
    }
}

TEST(ResolveCommandSequence, RandomAliasesPickUniformlyFromTheCompanionPool)
{
    // Two names fill four pool places, so index 2 gives ack again and each name holds half of the
    // tested indexes.
    const char* expected[] = {"ack", "calm_breathe", "ack", "calm_breathe"};
    for (const char* alias : {"random", " Surprise "}) {
        for (long long index = 0; index < 4; ++index) {
            SCOPED_TRACE(std::string(alias) + " #" + std::to_string(index));
            ScriptedRandom random;
            // The pushed integer is the pool index, so index 1 must resolve to calm_breathe.
            random.push_int(index);
            const std::optional<SequenceSpec> spec = _resolve_command_sequence(random, alias);
            ASSERT_TRUE(spec.has_value());
            EXPECT_EQ(*spec, *find_sequence(_command_sequence_specs(), expected[index]));
            EXPECT_EQ(random.int_calls, 1);
        }
    }
}

TEST(RandomCompanionSequence, OnlyPicksNamesTheMapHolds)
{
    // ack is the only pool name this map holds, so the result is certain without a scripted draw.
    // An empty map gives an empty name, which callers must be ready for.
    SequenceMap only_ack{{"ack", SequenceSpec{"收到啦。", {}}}};
    ScriptedRandom random;
    EXPECT_EQ(_choose_random_companion_sequence(random, only_ack), "ack");
    EXPECT_EQ(_choose_random_companion_sequence(random, SequenceMap{}), "");
}

TEST(SequenceSteps, CopiesKeepCaptionsAndLeaveTheTableAlone)
{
    const SequenceSpec& patrol = *find_sequence(_command_sequence_specs(), "patrol");
    std::vector<Step> steps = _sequence_steps(patrol);
    // Guards front() and back() below, which need a non-empty vector.
    ASSERT_EQ(steps.size(), 14u);
    EXPECT_TRUE(std::all_of(steps.begin(), steps.end(), [](const Step& s) { return s.caption.has_value(); }));
    EXPECT_EQ(steps.front(), (Step{"breathe", 2.4, "轻呼吸"}));
    EXPECT_EQ(steps.back(), (Step{"rest", 2.5, "回到站姿"}));

    // Changes the copy in two ways, in a step and in its length, before the table is looked up
    // again. A shared vector would show either change.
    steps.front().action = "drag";
    steps.pop_back();
    const SequenceSpec& again = *find_sequence(_command_sequence_specs(), "patrol");
    EXPECT_EQ(again.steps.size(), 14u);
    EXPECT_EQ(again.steps.front().action, "breathe");

    const std::vector<Step> greet = _sequence_steps(*find_sequence(_command_sequence_specs(), "greet"));
    // Captions are optional and belong to patrol, where they name the action being shown; greet
    // has none and must not gain any by copying.
    EXPECT_TRUE(std::none_of(greet.begin(), greet.end(), [](const Step& s) { return s.caption.has_value(); }));
}

TEST(DirectPlay, ExactlyTheNineteenActionsWithTheirHoldsAndBubbles)
{
    ASSERT_EQ(DIRECT_PLAY_ACTIONS.size(), 19u);
    for (const DirectPlayAction& row : DIRECT_PLAY_ACTIONS) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(is_action_name(row.name));
        // A manual_sequence row takes its timing from the sequence of the same name, which
        // therefore has to exist. Other kinds hold a pose for their own seconds, so zero would end
        // it at once.
        if (row.kind == DirectPlayKind::manual_sequence) {
            EXPECT_TRUE(_manual_action_sequence_for_action(row.name).has_value());
        } else {
            EXPECT_GT(row.seconds, 0.0);
        }
    }
    // Being a known action is not enough: rest is one, but it cannot be played directly.
    for (const char* ignored : {"rest", "drag", "happy_soft", "Wave", ""}) {
        SCOPED_TRACE(ignored);
        EXPECT_FALSE(direct_play_action(ignored).has_value());
    }
    // The lookup trims the name but, as "Wave" above shows, keeps its case.
    const auto look = direct_play_action(" look ");
    ASSERT_TRUE(look.has_value());
    EXPECT_DOUBLE_EQ(look->seconds, 3.0);
    EXPECT_FALSE(look->bubble.has_value());
    const auto peek = direct_play_action("edge_peek");
    ASSERT_TRUE(peek.has_value());
    EXPECT_EQ(peek->kind, DirectPlayKind::edge_peek);
    EXPECT_DOUBLE_EQ(peek->seconds, 7.0);
    EXPECT_EQ(peek->bubble, "探头看看。");
    EXPECT_EQ(direct_play_action("sleep")->kind, DirectPlayKind::manual_sequence);
}

} // namespace
} // namespace velquin
