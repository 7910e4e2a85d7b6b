// The action schedule built on its own: no clock and no window, only the times each rule is given and scripted
// random values.

#include "pet/action_schedule.hpp"
#include "support/scripted_random.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using testing::ScriptedRandom;

// The tests hand ActionSchedule every moment as an offset from this fixed time and every random
// value through ScriptedRandom, so nothing depends on a real clock. They first check the idle
// picks, by exact rows and by long seeded runs, then the calm window that settle opens. After that
// come queued steps and manual plays, the activity modes, and the waits that guard pointer
// watching, clicks, head pats and idle talk. Most results are read as the current action and its
// end time.
constexpr double kNow = 1'700'000'000.0;

// Fields not set here keep their defaults. That matters for `lively_until`: a lively mode made
// this way has no end time.
ActivitySettings activity(const std::string& mode, const std::string& detail = "stable", bool big_actions = false)
{
    ActivitySettings settings;
    settings.mode = mode;
    settings.motion_detail = detail;
    settings.big_actions = big_actions;
    return settings;
}

// ---- idle picks -------------------------------------------------------------------------------------------

// Only the picks' choices are scripted; every duration lands at the same place in its range, so the rows hold
// whatever order the schedule draws in. `before` is a pick made first, so that it is the last idle pick.
TEST(ActionScheduleIdlePicks, PicksActionAndDurationWithBothRejections)
{
    // `before` and `last_idle` belong together: the first steers an earlier pick, the second
    // states what that pick must have left behind.
    struct Row {
        const char* name;
        const char* mode;
        const char* detail;
        bool big_actions;
        std::optional<double> before; // the choice of an earlier pick; absent: the start's `look`
        const char* last_idle;
        std::vector<double> picks;
        double seconds_at; // 0 the low end of every duration range, 1 the high end
        const char* expected_action;
        double expected_seconds;
    };
    // In the normal, stable table 0.995 lands on sleep, which is refused without big actions.
    // After ten refusals the schedule keeps its start value, a rest of 22 to 38 s; the middle is
    // 30 s, times 1.85 for stable detail.
    const std::vector<double> ten_sleeps(10, 0.995);
    // Nine refusals and then 0.0, which is a rest from the table: the middle of 42 to 92 s is 67
    // s, so this result can be told apart from the 30 s start value.
    std::vector<double> nine_sleeps_then_rest(9, 0.995);
    nine_sleeps_then_rest.push_back(0.0);
    // clang-format off
    const std::vector<Row> rows{
        {"normal stable shortest rest", "normal", "stable", false, {}, "look", {0.0}, 0.0, "rest", 42.0 * 1.85},
        {"normal stable longest rest", "normal", "stable", false, {}, "look", {0.0}, 1.0, "rest", 92.0 * 1.85},
        {"lively expressive shortest happy", "lively", "expressive", false, {}, "look", {0.7}, 0.0, "happy", 1.71},
        {"lively expressive longest happy", "lively", "expressive", false, {}, "look", {0.7}, 1.0, "happy", 2.66},
        {"ten sleeps without big actions keep the start value",
            "normal", "stable", false, {}, "look", ten_sleeps, 0.5, "rest", 30.0 * 1.85},
        {"the tenth pick still counts",
            "normal", "stable", false, {}, "look", nine_sleeps_then_rest, 0.5, "rest", 67.0 * 1.85},
        {"sleep is refused once, the next pick wins",
            "normal", "natural", false, {}, "look", {0.99, 0.1}, 0.0, "rest", 26.0 * 1.25},
        {"sleep never follows sleep", "normal", "natural", true, 0.99, "sleep", {0.99, 0.1}, 1.0, "rest", 54.0 * 1.25},
        {"sleep is fine after rest with big actions",
            "normal", "natural", true, 0.1, "rest", {0.99}, 0.0, "sleep", 30.0 * 1.25},
        {"happy never follows happy",
            "lively", "expressive", true, 0.7, "happy", {0.7, 0.8, 0.9}, 0.0, "sleep", 20.0 * 0.95},
        {"rest may follow rest", "quiet", "stable", false, 0.5, "rest", {0.5}, 0.0, "rest", 34.0 * 1.85},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActionSchedule schedule(activity(row.mode, row.detail, row.big_actions), kNow);
        ScriptedRandom random;
        // Every duration draw lands at this share of its range. For a lively, expressive happy of
        // 1.8 to 2.8 s, 0 gives 1.8 * 0.95 = 1.71 s and 1 gives 2.66 s.
        random.set_default_fraction(row.seconds_at);
        // Uses the schedule itself to set the last idle action. One choice is enough, as nothing
        // forbids the earlier pick after `look`.
        if (row.before) {
            random.push_choice(*row.before);
            schedule.pick_next(random, kNow, 0.0, false);
        }
        // Checks the starting point first; from another last action, a refusal of a repeat would
        // prove nothing.
        ASSERT_EQ(schedule.last_idle_action(), row.last_idle);
        for (const double choice : row.picks) {
            random.push_choice(choice);
        }
        // Later than the earlier pick, so an end still reckoned from kNow would miss the expected
        // duration by 100 s.
        const double now = kNow + 100;
        schedule.pick_next(random, now, 100.0, false);
        EXPECT_EQ(schedule.action(), row.expected_action);
        EXPECT_EQ(schedule.last_idle_action(), row.expected_action);
        // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so subtracting two such times
        // cannot give the duration exactly.
        EXPECT_NEAR(schedule.action_end() - now, row.expected_seconds, 1e-6);
    }
}

// Both ends are seconds before the motion detail's scale is applied; the caller multiplies them.
struct IdleRange {
    double low;
    double high;
};

// Base seconds per action as the idle table gives them; `rest` may also come from the start value (22..38 s).
std::optional<IdleRange> idle_range(const std::string& mode, const std::string& detail, const std::string& action)
{
    // `happy` is optional because not every combination offers it; an empty value means that
    // picking it there is an error.
    struct Row {
        const char* mode;
        const char* detail;
        IdleRange rest;
        std::optional<IdleRange> happy;
        IdleRange sleep;
    };
    static const std::vector<Row> rows{
        {"quiet", "stable", {34, 70}, std::nullopt, {36, 70}},
        {"quiet", "natural", {34, 70}, std::nullopt, {36, 70}},
        {"quiet", "expressive", {34, 70}, std::nullopt, {36, 70}},
        {"lively", "stable", {18, 34}, IdleRange{1.8, 2.8}, {24, 42}},
        {"lively", "natural", {14, 28}, IdleRange{2.0, 3.2}, {22, 38}},
        {"lively", "expressive", {10, 20}, IdleRange{1.8, 2.8}, {20, 36}},
        {"normal", "stable", {42, 92}, std::nullopt, {38, 70}},
        {"normal", "natural", {26, 54}, std::nullopt, {30, 56}},
        {"normal", "expressive", {16, 32}, IdleRange{1.8, 2.8}, {28, 50}},
    };
    for (const Row& row : rows) {
        if (row.mode == mode && row.detail == detail) {
            // Sleep is returned whether or not big actions are allowed, so the caller has to check
            // that rule itself. A name other than `rest` or `sleep` falls through to the happy
            // range.
            return action == "rest" ? std::optional(row.rest)
                : action == "sleep" ? std::optional(row.sleep)
                                    : row.happy;
        }
    }
    // Reached only for a mode and detail pair that is not in the table.
    return std::nullopt;
}

// Runs 400 picks for each of the 18 combinations of mode, detail and big actions. It checks rules
// rather than exact results: no happy or sleep twice in a row, no sleep without big actions, and a
// duration that fits the action.
TEST(ActionScheduleIdlePicks, LongRunsKeepEveryRule)
{
    // Fixed, and raised by one per combination, so each has its own sequence and a failure can be
    // repeated.
    std::uint32_t seed = 20240611;
    for (const char* mode : {"quiet", "normal", "lively"}) {
        for (const char* detail : {"stable", "natural", "expressive"}) {
            for (const bool big : {false, true}) {
                SCOPED_TRACE(std::string(mode) + "/" + detail + (big ? " with big actions" : ""));
                ActionSchedule schedule(activity(mode, detail, big), kNow);
                ScriptedRandom random;
                random.seed(seed++);
                const double scale = _motion_duration_scale(detail);
                // Starts from the schedule's own last action, so the first pick is held to the
                // no-repeat rule as well.
                std::string previous = schedule.last_idle_action();
                int sleeps = 0;
                for (int i = 0; i < 400; ++i) {
                    // Picks come 100 s apart even if the previous action would last longer: a
                    // normal, stable rest can run 92 * 1.85 = 170.2 s. pick_next replaces it
                    // regardless.
                    const double now = kNow + 100.0 * (i + 1);
                    schedule.pick_next(random, now, now - kNow, false);
                    const std::string& got = schedule.action();
                    const double seconds = schedule.action_end() - now;
                    // Rest is left out because it may follow itself.
                    if (got == "happy" || got == "sleep") {
                        ASSERT_NE(got, previous) << "pick " << i;
                    }
                    ASSERT_TRUE(big || got != "sleep") << "pick " << i;
                    const std::optional<IdleRange> range = idle_range(mode, detail, got);
                    ASSERT_TRUE(range.has_value()) << got << " is no idle pick here";
                    const bool in_table = seconds >= range->low * scale - 1e-9 && seconds <= range->high * scale + 1e-9;
                    // The second way to a valid rest, after ten refused picks. In normal, stable
                    // it can last 30 * 1.85 = 55.5 s, well below the table's shortest of 42 * 1.85
                    // = 77.7 s, so the table check alone would reject it.
                    const bool start_value =
                        got == "rest" && seconds >= 22 * scale - 1e-9 && seconds <= 38 * scale + 1e-9;
                    ASSERT_TRUE(in_table || start_value) << got << " for " << seconds << " s";
                    // No idle action may be shorter than this; the shortest the table allows is
                    // 1.8 * 0.95 = 1.71 s.
                    ASSERT_GE(seconds, 1.5);
                    sleeps += got == "sleep" ? 1 : 0;
                    previous = got;
                }
                // Without this the sleep rules above could pass simply because sleep never came
                // up.
                if (big) {
                    EXPECT_GT(sleeps, 0) << "big actions allowed but never picked";
                }
            }
        }
    }
}

TEST(ActionScheduleIdlePicks, InsideTheCalmWindowOnlyLookWhileSpeakingOrRest)
{
    ActionSchedule schedule(activity("lively", "expressive", true), kNow);
    ScriptedRandom random;
    // In the lively, expressive table 0.7 is happy. That gives the last idle action a value the
    // calm picks below could visibly overwrite.
    random.push_choice(0.7);
    schedule.pick_next(random, kNow, 0.0, false);
    ASSERT_EQ(schedule.last_idle_action(), "happy");

    schedule.settle(kNow, 30.0);
    EXPECT_DOUBLE_EQ(schedule.calm_until(), kNow + 30.0);
    random.set_default_fraction(1.0); // the longest calm hold
    // The last argument says that the character is speaking, which turns the calm pick from rest
    // into look.
    schedule.pick_next(random, kNow + 1, 1.0, true);
    EXPECT_EQ(schedule.action(), "look");
    // Calm holds are not scaled by motion detail: with the expressive factor 0.95 the longest one
    // would be 13.3 s, not 14.
    EXPECT_DOUBLE_EQ(schedule.action_end(), kNow + 1 + 14.0);
    random.set_default_fraction(0.0);
    schedule.pick_next(random, kNow + 10, 10.0, false);
    EXPECT_EQ(schedule.action(), "rest");
    // The shortest calm hold, again unscaled.
    EXPECT_DOUBLE_EQ(schedule.action_end(), kNow + 10 + 8.0);
    EXPECT_EQ(schedule.last_idle_action(), "happy") << "calm picks are no idle picks";

    // A shorter calm request never shortens the window; a very short one still lasts a second.
    schedule.settle(kNow + 1, 0.2);
    // The new request would end at kNow + 2, before the open window does, so the later end is
    // kept.
    EXPECT_DOUBLE_EQ(schedule.calm_until(), kNow + 30.0);
    // The old window has passed by now; the 0.2 s asked for is raised to one second, giving kNow +
    // 41.
    schedule.settle(kNow + 40, 0.2);
    EXPECT_DOUBLE_EQ(schedule.calm_until(), kNow + 41.0);
}

// ---- steps and manual play --------------------------------------------------------------------------------

TEST(ActionScheduleSteps, CaptionsAreTrimmedAndTheLabelGoesAtTheEnd)
{
    ActionSchedule schedule({}, kNow);
    // Starting only fills the queue; each take_step hands out one step and makes its caption
    // current. The three steps cover a blank caption, a padded one and none at all.
    schedule.start_sequence({{"edge_peek", 0.2, "  "}, {"nod", 1.0, " 点头 "}, {"rest", 1.0, std::nullopt}}, "巡检");
    EXPECT_TRUE(schedule.sequence_caption().empty()) << "the caption waits for the first step";
    EXPECT_EQ(schedule.take_step()->action, "edge_peek");
    EXPECT_EQ(schedule.sequence_caption(), "") << "a blank caption is none";
    EXPECT_EQ(schedule.take_step()->action, "nod");
    EXPECT_EQ(schedule.sequence_caption(), "点头");
    EXPECT_EQ(schedule.take_step()->action, "rest");
    EXPECT_EQ(schedule.sequence_label(), "巡检") << "kept through the last step";
    // The call that finds the queue empty is the one that clears the label and caption, so callers
    // must ask once more after the last step.
    EXPECT_FALSE(schedule.take_step());
    EXPECT_TRUE(schedule.sequence_label().empty());
    EXPECT_TRUE(schedule.sequence_caption().empty());

    // A label can stand without any steps, and setting one must not add to the queue.
    schedule.set_sequence_label("确认等待");
    EXPECT_EQ(schedule.sequence_label(), "确认等待");
    EXPECT_TRUE(schedule.queue().empty());
}

// Three things count as a manual play: steps still queued, the last step of a labelled sequence
// until its end, and a hold marked as a direct play while its end is unchanged.
TEST(ActionScheduleSteps, AManualPlayRunsUntilItsEnd)
{
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing and get the
        // schedule as an argument.
        void (*set_up)(ActionSchedule&);
        double at; // seconds after kNow
        bool running;
    };
    const Row rows[] = {
        {"nothing played", [](ActionSchedule&) {}, 1.0, false},
        {"a queued step",
            [](ActionSchedule& s) {
                // The step is never taken, so no end time applies and the play still counts after
                // 99 s.
                s.start_sequence({{"nod", 1.0, std::nullopt}}, "");
            },
            99.0,
            true},
        {"the last step of a sequence",
            [](ActionSchedule& s) {
                s.start_sequence({{"nod", 2.0, std::nullopt}}, "点头");
                s.take_step();
                // The queue is empty after take_step; the label and the hold's end at kNow + 2
                // keep the play running.
                s.hold("nod", 2.0, kNow, 0.0);
            },
            1.0,
            true},
        {"the last step ran out",
            [](ActionSchedule& s) {
                s.start_sequence({{"nod", 2.0, std::nullopt}}, "点头");
                s.take_step();
                // Asked at exactly kNow + 2, when the play is already over: the end itself does
                // not belong to it.
                s.hold("nod", 2.0, kNow, 0.0);
            },
            2.0,
            false},
        {"a direct play",
            [](ActionSchedule& s) {
                s.hold("nod", 2.2, kNow, 0.0);
                // Has to follow the hold, since the mark applies to the hold that is current at
                // that moment.
                s.mark_direct_play();
            },
            2.0,
            true},
        {"a direct play whose end changed",
            [](ActionSchedule& s) {
                s.hold("nod", 2.2, kNow, 0.0);
                s.mark_direct_play();
                // Moves the end from kNow + 2.2 to kNow + 3. At kNow + 2 both ends are still
                // ahead, so the false result comes from the changed end and not from time running
                // out.
                s.hold("look", 3.0, kNow, 0.0);
            },
            2.0,
            false},
        {"an ordinary hold", [](ActionSchedule& s) { s.hold("look", 3.0, kNow, 0.0); }, 1.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActionSchedule schedule({}, kNow);
        row.set_up(schedule);
        EXPECT_EQ(schedule.manual_play_running(kNow + row.at), row.running);
    }
}

// ---- activity modes ---------------------------------------------------------------------------------------

TEST(ActionScheduleModes, EveryColumnOfEveryOperation)
{
    struct Row {
        const char* name;
        void (*operation)(ActionSchedule&);
        // Only the restore after a lively spell leaves queued steps alone.
        bool clears_queue;
        double lively_for; // 0: lively_until becomes 0
        // Absent for the operations that must not touch the user's choice about idle talk.
        std::optional<bool> idle_talk; // absent: unchanged
        const char* mode;
        bool big_actions;
        std::optional<std::pair<int, int>> bounds; // absent: unchanged
    };
    // clang-format off
    const Row rows[] = {
        {"quiet", [](ActionSchedule& s) { s.quiet(); }, true, 0, false, "quiet", false, std::nullopt},
        {"normal", [](ActionSchedule& s) { s.normal(); }, true, 0, true, "normal", false, std::pair{420, 900}},
        {"lively", [](ActionSchedule& s) { s.lively(kNow, 120.0); }, true, 120, true, "lively", true,
            std::pair{180, 420}},
        {"stand still", [](ActionSchedule& s) { s.stand_still(); }, true, 0, std::nullopt, "normal", false,
            std::pair{420, 900}},
        {"restore after lively", [](ActionSchedule& s) { s.restore_after_lively(); }, false, 0, std::nullopt,
            "normal", false, std::pair{420, 900}},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Both starting values are needed: with one alone, an operation that sets idle talk to
        // that value would look like one that leaves it unchanged.
        for (const bool talk_before : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (talk_before ? ", idle talk on before" : ", idle talk off before"));
            // An odd start on purpose, so that every column must be set by the operation.
            ActivitySettings odd;
            // Must differ from the mode the operation sets, or a forgotten assignment would go
            // unnoticed.
            odd.mode = row.mode == std::string("quiet") ? "normal" : "quiet";
            odd.big_actions = !row.big_actions;
            odd.idle_talk = talk_before;
            odd.lively_until = kNow + 50;
            // Unlike every bound the operations set, so an untouched pair is easy to recognise;
            // quiet leaves both as they are.
            odd.talk_min = 1111;
            odd.talk_max = 2222;
            odd.movement = MovementProfile{0.5, 0.5, 3.0, 3.0};
            ActionSchedule schedule(odd, kNow);
            // One waiting step makes it visible whether the operation clears the queue.
            schedule.start_sequence({{"nod", 1.0, std::nullopt}}, "");
            row.operation(schedule);
            EXPECT_EQ(schedule.queue().empty(), row.clears_queue);
            // The 0 in a row means that the stored time itself becomes 0, not that lively ends at
            // kNow.
            EXPECT_DOUBLE_EQ(schedule.activity().lively_until, row.lively_for == 0 ? 0.0 : kNow + row.lively_for);
            EXPECT_EQ(schedule.activity().idle_talk, row.idle_talk.value_or(talk_before));
            EXPECT_EQ(schedule.activity().mode, row.mode);
            EXPECT_EQ(schedule.activity().big_actions, row.big_actions);
            const std::pair<int, int> bounds = row.bounds.value_or(std::pair{1111, 2222});
            EXPECT_EQ(schedule.activity().talk_min, bounds.first);
            EXPECT_EQ(schedule.activity().talk_max, bounds.second);
            // The character never drifts on its own, in any mode.
            EXPECT_EQ(schedule.activity().movement, MovementProfile{});
        }
    }
}

// The requested length is held between 2 and 600 s: 1 becomes 2, 3600 becomes 600 and 5 stays. A
// value that is not a number falls back to 120 s. The delay before the first pointer watch depends
// on the detail alone, so both stable rows expect 4.8 s.
TEST(ActionScheduleModes, LivelyIsBoundedEndsOnTimeAndDelaysThePointerWatch)
{
    struct Row {
        const char* detail;
        double requested;
        double runs;
        double watch_after;
    };
    const std::vector<Row> rows{
        {"stable", 1.0, 2.0, 4.8},
        {"natural", 3600.0, 600.0, 2.0},
        {"expressive", 5.0, 5.0, 1.5},
        {"stable", std::numeric_limits<double>::quiet_NaN(), 120.0, 4.8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.requested) + " s");
        ActionSchedule schedule(activity("normal", row.detail), kNow);
        schedule.lively(kNow, row.requested);
        EXPECT_DOUBLE_EQ(schedule.activity().lively_until, kNow + row.runs);
        EXPECT_DOUBLE_EQ(schedule.next_pointer_watch(), kNow + row.watch_after);
        EXPECT_FALSE(schedule.lively_over(kNow + row.runs - 0.01));
        // The end counts as over, while a hundredth of a second earlier it does not.
        EXPECT_TRUE(schedule.lively_over(kNow + row.runs));
    }
    // Made with lively mode but without an end time, so lively_over stays false however late it is
    // asked.
    ActionSchedule configured(activity("lively"), kNow);
    EXPECT_FALSE(configured.lively_over(kNow + 1e6)) << "a lively mode from the configuration stays";
}

// ---- pointer watch, clicks, head pats and idle talk ---------------------------------------------------------

TEST(ActionSchedulePointerWatch, OnlyInLivelyModeWithDetailOrBigActionsFromACalmPose)
{
    // `possible` depends on the settings alone, `watches` also on the pose, the calm window and
    // the cooldown. The defaults describe a schedule with nothing in the way, so a row names only
    // what differs.
    struct Row {
        const char* name;
        const char* mode;
        const char* detail;
        bool big_actions;
        bool possible;
        const char* action = "rest";
        double calm_left = 0.0;
        double cooldown_left = 0.0;
        bool watches = true; // when possible
    };
    const std::vector<Row> rows{
        {"lively, stable, no big actions", "lively", "stable", false, false},
        {"lively, stable, big actions", "lively", "stable", true, true},
        {"lively, natural", "lively", "natural", false, true},
        {"lively, expressive", "lively", "expressive", false, true},
        {"normal mode", "normal", "expressive", true, false},
        {"quiet mode", "quiet", "natural", true, false},
        {"from look", "lively", "natural", false, true, "look"},
        {"from glance", "lively", "natural", false, true, "glance"},
        {"not while happy", "lively", "natural", false, true, "happy", 0.0, 0.0, false},
        {"inside the calm window", "lively", "natural", false, true, "rest", 0.5, 0.0, false},
        {"during the cooldown", "lively", "natural", false, true, "rest", 0.0, 0.5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActionSchedule schedule(activity(row.mode, row.detail, row.big_actions), kNow);
        EXPECT_EQ(schedule.pointer_watch_possible(), row.possible);
        // Where the settings rule watching out, the timing columns have no meaning.
        if (!row.possible) {
            continue;
        }
        const double now = kNow + 10.0;
        schedule.hold(row.action, 1.0, now, 10.0);
        if (row.calm_left > 0) {
            // Opened a second in the past: with `calm_left` 0.5 the window lasts 1.5 s and ends
            // half a second after `now`.
            schedule.settle(now - 1.0, 1.0 + row.calm_left);
        }
        if (row.cooldown_left > 0) {
            // A first watch sets the cooldown; its pose then gives way to the row's again.
            ScriptedRandom first;
            // Dated back by the 16 s cooldown times its scale, less `cooldown_left`; the cooldown
            // set by this watch thus still has 0.5 s to run at `now`. The rest pose comes first
            // because a watch starts only from a calm pose.
            schedule.hold("rest", 1.0, now - 16.0 * _motion_cooldown_scale(row.detail) + row.cooldown_left, 0.0);
            schedule.watch_pointer(first, now - 16.0 * _motion_cooldown_scale(row.detail) + row.cooldown_left, 0.0);
            schedule.hold(row.action, 1.0, now, 10.0);
        }
        ScriptedRandom random;
        random.set_default_fraction(0.5);
        const bool ready = schedule.pointer_watch_ready(now);
        // Asks for the watch only when the schedule is ready, so in the refused rows the pose must
        // still be the row's own.
        const bool watched = ready && schedule.watch_pointer(random, now, 10.0);
        EXPECT_EQ(watched, row.watches);
        EXPECT_EQ(schedule.action(), row.watches ? "mouse_watch" : row.action);
        if (row.watches) {
            EXPECT_DOUBLE_EQ(schedule.action_end(), now + 1.6);
            // Half way through its range the cooldown is 22 s, stretched by the detail's cooldown
            // scale. It counts from the start of the watch, not from its end.
            EXPECT_DOUBLE_EQ(schedule.next_pointer_watch(), now + 22.0 * _motion_cooldown_scale(row.detail));
        }
    }
}

// Each guard is a take call that both answers and, when it says yes, starts the next wait. Clicks
// and pats keep separate waits: the pat at kNow is accepted although a click was just answered.
TEST(ActionScheduleGuards, ClicksEveryTwoSecondsPatsEveryThreeAndIdleTalkWhenCalmAndDue)
{
    ActionSchedule schedule({}, kNow);
    EXPECT_TRUE(schedule.take_click_answer(kNow));
    EXPECT_FALSE(schedule.take_click_answer(kNow + 1.99));
    // Accepted exactly 2 s after the first answer, so the refused try at 1.99 did not restart the
    // wait.
    EXPECT_TRUE(schedule.take_click_answer(kNow + 2.0));
    EXPECT_TRUE(schedule.take_head_pat(kNow));
    EXPECT_FALSE(schedule.take_head_pat(kNow + 2.99));
    EXPECT_TRUE(schedule.take_head_pat(kNow + 3.0));

    schedule.restart_idle_talk(kNow, 420);
    EXPECT_FALSE(schedule.take_idle_talk_turn(kNow + 419, false)) << "the wait has not run out";
    EXPECT_FALSE(schedule.take_idle_talk_turn(kNow + 420, true)) << "a bubble shows";
    // Opens a calm window up to kNow + 450. The refusal at 440 can only come from it, since the
    // wait ended at 420 and no bubble shows.
    schedule.settle(kNow + 420, 30.0);
    EXPECT_FALSE(schedule.take_idle_talk_turn(kNow + 440, false)) << "inside the calm window";
    // The window's end is already outside it.
    EXPECT_TRUE(schedule.take_idle_talk_turn(kNow + 450, false));
    EXPECT_DOUBLE_EQ(schedule.idle_talk_since(), kNow + 450) << "the wait restarts";
    EXPECT_FALSE(schedule.take_idle_talk_turn(kNow + 451, false));
    schedule.stop_idle_talk();
    // Far beyond any wait set here, so only the stop can explain the refusal.
    EXPECT_FALSE(schedule.take_idle_talk_turn(kNow + 10'000, false));
}

} // namespace
} // namespace velquin
