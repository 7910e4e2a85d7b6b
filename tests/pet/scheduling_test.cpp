/*
 * Drives a PetController through PetHarness and reads back what its schedule holds: the current
 * action and its end, the queued steps, the calm window and the idle-talk restart, next to the
 * bubbles the shell recorded. Time moves only when a test moves the fake clock, so end times can
 * be compared with exact sums. Random draws are scripted through a default fraction, or seeded
 * where variety is wanted. Requests enter through the command, mode and head-pat methods; ticks or
 * direct calls then let the schedule go on to its next action. The last test plays whole sequences
 * while bubble timers fire in between.
 */
#include "common/json_io.hpp"
#include "controller_test_support.hpp"
#include "pet/motions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using testing::HarnessOptions;
using testing::PetHarness;

// ---- idle picks -----------------------------------------------------------------------------------------

TEST(IdleScheduler, TheTickPicksOnceTheActionEndsAndThePickEndsAPeek)
{
    // Near the left edge the peek glides far out; returning at the latest it is still on its way home when the
    // action ends.
    PetHarness h(HarnessOptions{}.started_at(100, 300));
    h.without_blinks();
    h.random.set_default_fraction(1.0);
    h.pet->play_action("edge_peek");
    ASSERT_TRUE(h.pet->place().edge_peek());
    // Read once, before any tick. The loop stops as soon as one more 0.05 s step would reach this
    // moment, so its last tick still falls before the end and the next one crosses it.
    const double ends = h.pet->schedule().action_end();
    while (h.clock.now() + 0.05 < ends) {
        h.tick_after(0.05);
    }
    EXPECT_EQ(h.pet->schedule().action(), "edge_peek");
    ASSERT_TRUE(h.pet->place().edge_peek());
    // Changed only after the peek was planned with the high end; from here the draws, the pick's
    // included, come out at their low end.
    h.random.set_default_fraction(0.0);
    h.tick_after(0.05);
    EXPECT_NE(h.pet->schedule().action(), "edge_peek");
    // A calm pick leaves last_idle_action alone, so the two being equal shows that the action came
    // from the idle path.
    EXPECT_EQ(h.pet->schedule().action(), h.pet->schedule().last_idle_action()) << "an idle pick";
    EXPECT_FALSE(h.pet->place().edge_peek()) << "the pick ends the peek before it came home";
}

TEST(IdleScheduler, CalmWindowLooksWhileTheBubbleShowsAndRestsOnceItWent)
{
    PetHarness h;
    // Kept from before the first calm pick, to be compared after both of them.
    const std::string last_idle = h.pet->schedule().last_idle_action();
    h.pet->_settle_after_interaction(30.0);
    const double calm_until = h.pet->schedule().calm_until();
    EXPECT_DOUBLE_EQ(calm_until, h.clock.now() + 30.0);

    h.pet->_show_chat("你好", 1000); // shown for the shortest time, 3600 ms
    h.random.set_default_fraction(1.0); // every draw at its high end: the longest calm hold
    // Called directly, so the pick is made now instead of at a tick after the current action ends.
    h.pet->_set_next_action();
    EXPECT_EQ(h.pet->schedule().action(), "look");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 14.0);

    h.shell->fire_timers(3600); // the bubble goes; hiding it holds rest
    h.clock.advance(10.0);
    h.random.set_default_fraction(0.0);
    // Ten seconds on, the 30 s calm window is still open, so this is a calm pick again, now
    // without a bubble.
    h.pet->_set_next_action();
    EXPECT_EQ(h.pet->schedule().action(), "rest");
    // The action's name proves little here, because hiding the bubble already held rest. The end,
    // 8 s from the moved clock, is what shows a new pick.
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 8.0);
    EXPECT_EQ(h.pet->schedule().last_idle_action(), last_idle) << "calm picks are no idle picks";
}

// ---- queue, direct play, sequences, head pat -----------------------------------------------------------

TEST(ActionQueue, PatrolShowsCaptionsAndEndsClearingLabel)
{
    PetHarness h;
    h.without_blinks();
    // Spaces around the name and capital letters do not matter: this must find the same sequence
    // as "patrol".
    h.pet->_play_command_sequence("  PATROL ");
    EXPECT_EQ(h.pet->schedule().sequence_label(), "我把动作都走一遍。");
    EXPECT_EQ(h.pet->schedule().sequence_caption(), "轻呼吸");
    EXPECT_EQ(h.pet->schedule().action(), "breathe");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 2.4);
    // Patrol has 14 steps. The first starts at once and is not queued, which leaves 13.
    EXPECT_EQ(h.pet->schedule().queue().size(), 13u);
    // The calm window covers the whole sequence, 29.4 s of steps, and 5 s beyond it, so it
    // outlasts the last step.
    EXPECT_DOUBLE_EQ(h.pet->schedule().calm_until(), h.clock.now() + 29.4 + 5.0);
    // The label is spoken first and the first step's caption right after it, both within the one
    // call.
    ASSERT_EQ(h.shell->bubbles.size(), 2u);
    EXPECT_EQ(h.shell->bubbles[0], "我把动作都走一遍。");
    EXPECT_EQ(h.shell->bubbles[1], "巡检：轻呼吸");

    h.tick_after(2.4);
    EXPECT_EQ(h.pet->schedule().action(), "blink");
    EXPECT_EQ(h.pet->schedule().sequence_caption(), "眨眼");
    EXPECT_EQ(h.shell->bubble_text, "巡检：眨眼");
    const json_io::Json status = json_io::read_file(h.pet->status_channel().status_file());
    EXPECT_EQ(status["sequence_label"], "我把动作都走一遍。");
    EXPECT_EQ(status["sequence_caption"], "眨眼");

    // Breathe and blink have had their turn; twelve more steps lead to the 14th and last. Each
    // tick lands a microsecond past the end, so rounding cannot leave the clock just short of it.
    for (int step = 0; step < 12; ++step) {
        h.tick_after(h.pet->schedule().action_end() - h.clock.now() + 1e-6);
    }
    EXPECT_EQ(h.pet->schedule().action(), "rest");
    EXPECT_EQ(h.pet->schedule().sequence_caption(), "回到站姿");
    // One bubble for the label and one for each of the 14 captions.
    EXPECT_EQ(h.shell->bubbles.size(), 15u);

    // The label and caption stay through the last step; they are cleared by the tick that finds it
    // over and the queue empty.
    h.tick_after(2.5);
    EXPECT_TRUE(h.pet->schedule().sequence_label().empty());
    EXPECT_TRUE(h.pet->schedule().sequence_caption().empty());
}

// One request and the state expected after it. An absent bubble means that no new one may appear,
// and a negative time means that the held action keeps the end it had before the request.
struct DirectPlayCase {
    const char* name;
    const char* request;
    const char* action; // expected action afterwards
    double seconds; // expected time left; < 0: action_end untouched
    std::optional<std::string> bubble;
    bool edge_peek_running;
    // Steps still waiting after the call, without the one that started. Wave shows breathe for 0.9
    // s with 4 more to come, so it has five steps.
    std::size_t queue_left;
};

TEST(DirectPlay, ActsOnlyOnPlayableNames)
{
    // The refused names expect an empty queue too, although greet had steps waiting at the start
    // of each row. For edge_peek a running peek says little, since one was already on its way; the
    // new end and the bubble tell that the request was obeyed.
    const std::vector<DirectPlayCase> cases{
        {"rest is not playable", "rest", "curious", -1, std::nullopt, true, 0},
        {"unknown name", "dance", "curious", -1, std::nullopt, true, 0},
        {"drag is not playable", "drag", "curious", -1, std::nullopt, true, 0},
        {"look has no bubble", " look ", "look", 3.0, std::nullopt, false, 0},
        {"nod with its bubble", "nod", "nod", 2.2, "嗯嗯。", false, 0},
        {"blink", "blink", "blink", 0.5, "眨一下。", false, 0},
        {"edge peek starts a peek", "edge_peek", "edge_peek", 7.0, "探头看看。", true, 0},
        {"wave plays its manual sequence", "wave", "breathe", 0.9, "挥挥手。", false, 4},
        {"sleep plays its manual sequence", "sleep ", "breathe", 1.5, "困一下。", false, 3},
    };
    for (const DirectPlayCase& row : cases) {
        SCOPED_TRACE(row.name);
        PetHarness h(HarnessOptions{}.started_at(500, 300));
        // A sequence with steps to come, a held action of its own and a peek on its way.
        h.pet->_play_command_sequence("greet");
        ASSERT_FALSE(h.pet->schedule().queue().empty());
        h.pet->_hold_action("curious", 9.0);
        h.pet->_start_edge_peek();
        // Taken after the whole set-up and directly before the request, so a difference can only
        // come from the request.
        const double end_before = h.pet->schedule().action_end();
        const std::size_t bubbles_before = h.shell->bubbles.size();
        h.pet->_play_command_action(row.request);
        EXPECT_EQ(h.pet->schedule().action(), row.action);
        EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), row.seconds < 0 ? end_before : h.clock.now() + row.seconds);
        EXPECT_EQ(h.pet->place().edge_peek().has_value(), row.edge_peek_running);
        EXPECT_EQ(h.pet->schedule().queue().size(), row.queue_left);
        if (row.bubble) {
            // Must stop the test on failure: back() needs at least one bubble.
            ASSERT_EQ(h.shell->bubbles.size(), bubbles_before + 1);
            EXPECT_EQ(h.shell->bubbles.back(), *row.bubble);
        } else {
            EXPECT_EQ(h.shell->bubbles.size(), bubbles_before);
        }
    }
}

TEST(DirectPlay, ManualSequenceSetsLabelAndCalmWindow)
{
    PetHarness h;
    h.pet->_play_command_action("happy");
    EXPECT_EQ(h.pet->schedule().sequence_label(), "开心一下。");
    EXPECT_TRUE(h.pet->schedule().sequence_caption().empty());
    // A lower bound only: the calm window must reach at least 8 s ahead, and a longer one is fine.
    EXPECT_GE(h.pet->schedule().calm_until(), h.clock.now() + 8.0);
    EXPECT_EQ(h.pet->schedule().idle_talk_since(), h.clock.now());
}

TEST(NamedSequence, UnknownNameLeavesRunningSequence)
{
    PetHarness h;
    h.pet->_play_command_sequence("greet");
    // The same rule as for patrol: 5.5 s of steps and 5 s on top.
    EXPECT_DOUBLE_EQ(h.pet->schedule().calm_until(), h.clock.now() + 5.5 + 5.0);
    const std::vector<Step> queue = h.pet->schedule().queue();
    ASSERT_EQ(queue.size(), 3u);
    h.clock.advance(0.5);
    h.pet->_play_command_sequence("dance_party");
    // The whole queue is compared, so neither a dropped step nor a restart of the sequence goes
    // unnoticed.
    EXPECT_EQ(h.pet->schedule().queue(), queue);
    EXPECT_EQ(h.pet->schedule().sequence_label(), "我在呀。");
    EXPECT_EQ(h.pet->schedule().action(), "breathe");
    // Greet speaks its label only; without step captions there is one bubble, and the unknown name
    // adds none.
    EXPECT_EQ(h.shell->bubbles, (std::vector<std::string>{"我在呀。"}));
}

// The lines a head pat may say. The set must match the controller's in both directions: a line
// missing here fails the membership check, and one that never comes up fails the final count.
const std::vector<std::string> kHeadPatLines{"嘿嘿。", "嗯嗯，在呢。", "摸摸头收到。", "好乖地待着。"};

bool is_head_pat_line(const std::string& text)
{
    return std::find(kHeadPatLines.begin(), kHeadPatLines.end(), text) != kHeadPatLines.end();
}

TEST(HeadPat, EveryLineComesUp)
{
    PetHarness h;
    // A fixed seed makes the draws the same in each run, so 60 pats either reach all the lines
    // every time or never.
    h.random.seed(7);
    std::set<std::string> seen;
    for (int pat = 0; pat < 60; ++pat) {
        // Longer than the three seconds in which a repeated pat only earns a look, so each pat
        // here has to speak.
        h.clock.advance(3.5);
        const std::size_t before = h.shell->bubbles.size();
        h.pet->_pet_head();
        ASSERT_EQ(h.shell->bubbles.size(), before + 1) << "pat " << pat;
        ASSERT_TRUE(is_head_pat_line(h.shell->bubbles.back())) << h.shell->bubbles.back();
        seen.insert(h.shell->bubbles.back());
    }
    EXPECT_EQ(seen.size(), kHeadPatLines.size());
}

TEST(HeadPat, SecondPatWithinThreeSecondsOnlyLooks)
{
    PetHarness h;
    h.pet->_pet_head();
    ASSERT_EQ(h.shell->bubbles.size(), 1u);
    EXPECT_TRUE(is_head_pat_line(h.shell->bubbles.front())) << h.shell->bubbles.front();
    EXPECT_EQ(h.pet->schedule().sequence_label(), "摸摸头收到。");
    EXPECT_EQ(h.pet->schedule().action(), "breathe");
    EXPECT_EQ(
        h.pet->schedule().queue(), (std::vector<Step>{{"happy", 1.6, std::nullopt}, {"rest", 2.2, std::nullopt}}));
    const double last_chat = h.pet->schedule().idle_talk_since();

    // Still inside the three seconds: the pat gets a 1.2 s glance and no bubble.
    h.clock.advance(2.9);
    h.pet->_pet_head();
    EXPECT_EQ(h.pet->schedule().action(), "look");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 1.2);
    EXPECT_EQ(h.shell->bubbles.size(), 1u);
    EXPECT_EQ(h.pet->schedule().queue().size(), 2u) << "the pat routine goes on after the glance";
    EXPECT_EQ(h.pet->schedule().idle_talk_since(), last_chat) << "idle talk is not reset";
    EXPECT_GE(h.pet->schedule().calm_until(), h.clock.now() + 6.0);

    // The wait counts from the last pat that was answered with a line. If the glance at 2.9 s
    // restarted it, this pat would come only 0.1 s later and stay silent. Exactly three seconds is
    // already enough.
    h.clock.advance(0.1); // 3.0 s after the first pat
    h.pet->_pet_head();
    EXPECT_EQ(h.shell->bubbles.size(), 2u);
    EXPECT_EQ(h.pet->schedule().action(), "breathe");
}

// ---- activity modes ----------------------------------------------------------------------------------------

struct ModeCase {
    const char* name;
    // Null for lively: _lively_mode takes a duration, so its pointer does not fit this type and
    // the loop calls lively_default instead.
    void (PetController::*operation)();
    const char* mode;
    std::optional<std::pair<int, int>> bounds; // absent: unchanged
    // Standing still and the return from lively end a running peek; the other modes let it go on.
    bool keeps_edge_peek;
    const char* bubble;
    const char* hold;
    double hold_seconds;
};

// Uses the default argument of _lively_mode, which a call through a member pointer could not
// supply.
void lively_default(PetController& pet)
{
    pet._lively_mode();
}

// What the schedule's mode operations set is the schedule's own (action_schedule_test.cpp); here what the pet
// does around them: the peek, the bubble with the idle-talk restart it brings, and the held action.
TEST(ActivityModes, EachOperationSaysAndHoldsItsOwn)
{
    // clang-format off
    const std::vector<ModeCase> cases{
        {"quiet", &PetController::_quiet_mode, "quiet", std::nullopt, true, "好，我安静陪你。", "look", 2.0},
        {"normal", &PetController::_normal_mode, "normal", std::pair{420, 900}, true, "好，我陪着你。", "look", 2.8},
        {"lively", nullptr, "lively", std::pair{180, 420}, true, "好，我活泼一会儿。", "wave", 2.8},
        {"stand still", &PetController::_stand_still, "normal", std::pair{420, 900}, false, "好，我站好。", "rest", 3.5},
        {"restore after lively", &PetController::_restore_companion_after_lively, "normal", std::pair{420, 900},
            false, "我安静回来啦。", "rest", 2.6},
    };
    // clang-format on
    for (const ModeCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Configured bounds that no mode uses, so that a mode's own pair shows.
        PetHarness h(HarnessOptions{}.started_at(500, 300).with_config(
            "AUTO_CHAT_INTERVAL_MIN=1111\nAUTO_CHAT_INTERVAL_MAX=2222"));
        PetController& pet = *h.pet;
        // Started for each row, so that both keeping the peek and ending it can be seen.
        pet._start_edge_peek();
        if (row.operation) {
            (pet.*row.operation)();
        } else {
            lively_default(pet);
        }
        EXPECT_EQ(pet.schedule().activity().mode, row.mode);
        EXPECT_EQ(pet.place().edge_peek().has_value(), row.keeps_edge_peek);
        EXPECT_EQ(h.shell->bubbles, (std::vector<std::string>{row.bubble}));
        // The bubble restarts idle talk with the new bounds (the scripted integer is the low end).
        const std::pair<int, int> bounds = row.bounds.value_or(std::pair{1111, 2222});
        EXPECT_EQ(pet.schedule().idle_talk_since(), h.clock.now());
        // The wait is the low bound plus 90: 510 for normal, 270 for lively, and 1201 for quiet,
        // which keeps the configured 1111.
        EXPECT_EQ(pet.schedule().idle_talk_wait(), bounds.first + 90);
        EXPECT_EQ(pet.schedule().action(), row.hold);
        EXPECT_DOUBLE_EQ(pet.schedule().action_end(), h.clock.now() + row.hold_seconds);
    }
}

TEST(ActivityModes, TemporaryLivelyEndsOnTimeWithRestoreLine)
{
    for (const double requested : {1.0, 120.0}) {
        SCOPED_TRACE(requested);
        PetHarness h;
        h.without_blinks();
        // Durations below two seconds are raised to two: a request for 1.0 ends at 2.0, while
        // 120.0 stays as it is.
        const double ends = std::max(2.0, requested);
        const double start = h.clock.now();
        h.pet->_lively_mode(requested);
        h.clock.set(start + ends - 0.01);
        h.pet->_tick();
        EXPECT_EQ(h.pet->schedule().activity().mode, "lively");

        ::testing::internal::CaptureStdout();
        // Set from the start rather than advanced, to land on the end itself: lively must still
        // hold 0.01 s earlier and be over exactly here.
        h.clock.set(start + ends);
        h.pet->_tick();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("[状态信息] 临时活泼结束，已恢复陪伴模式"), std::string::npos) << printed;
        EXPECT_EQ(h.pet->schedule().activity().mode, "normal");
        EXPECT_FALSE(h.pet->schedule().activity().big_actions);
        // Zero stands for no end being set, so later ticks find nothing to time out.
        EXPECT_EQ(h.pet->schedule().activity().lively_until, 0.0);
        EXPECT_EQ(h.shell->bubble_text, "我安静回来啦。");
        EXPECT_TRUE(h.shell->bubble_visible);
        EXPECT_EQ(h.pet->schedule().action(), "rest");

        const std::size_t bubbles = h.shell->bubbles.size();
        h.tick_after(1.0);
        EXPECT_EQ(h.shell->bubbles.size(), bubbles) << "the restore runs once";
    }
}

TEST(ActivityModes, ConfiguredLivelyNeverTimesOut)
{
    PetHarness h(HarnessOptions{}.with_config("PET_ACTIVITY_MODE=lively"));
    h.without_blinks();
    ASSERT_EQ(h.pet->schedule().activity().mode, "lively");
    h.tick_after(5000.0);
    // Asks the timeout check directly with a moment far ahead of the clock. Lively from the
    // configuration carries no end, so no moment is late enough.
    h.pet->_check_lively_timeout(h.clock.now() + 1e6);
    EXPECT_EQ(h.pet->schedule().activity().mode, "lively");
}

// ---- manual plays against bubble hides --------------------------------------------------------------------

struct ManualPlayCase {
    const char* command; // "action" or "sequence"
    const char* name;
};

TEST(ManualPlay, EveryStepKeepsItsLengthThroughBubbleHides)
{
    const std::vector<ManualPlayCase> cases{
        {"action", "sleep"},
        {"action", "wave"},
        {"sequence", "goodnight"},
        {"sequence", "calm_breathe"},
        {"action", "stretch"},
        {"action", "breathe"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.command) + " " + row.name);
        PetHarness h;
        h.without_blinks();
        h.run_with_timers(1.0); // the start-up greeting shows now and hides in the middle of the play
        // The expected steps come from the same tables the controller plays, so this test checks
        // when the steps run, not which ones a name has.
        std::vector<Step> steps;
        if (std::string(row.command) == "sequence") {
            steps = _sequence_steps(*_resolve_command_sequence(h.random, row.name));
            h.pet->_play_command_sequence(row.name);
        } else if (const auto manual = _manual_action_sequence_for_action(row.name)) {
            steps = _sequence_steps(*manual);
            h.pet->_play_command_action(row.name);
        } else {
            // A name without a manual sequence is one step, held for its direct-play length. The
            // name must be playable, as the result is dereferenced unchecked.
            steps = {{row.name, direct_play_action(row.name)->seconds, std::nullopt}};
            h.pet->_play_command_action(row.name);
        }
        const double started = h.clock.now();
        const double total = total_seconds(steps);
        int hides_seen = 0;
        bool was_visible = h.pet->bubble().visible();
        for (double t = 0.0; t < total - 0.1; t += 0.05) {
            h.run_with_timers(0.05);
            // Counts the changes from visible to hidden, not the ticks spent without a bubble.
            hides_seen += was_visible && !h.pet->bubble().visible() ? 1 : 0;
            was_visible = h.pet->bubble().visible();
            // Compare away from the step boundaries: each step may start up to one tick late, and the lags add up.
            const double at = h.clock.now() - started;
            double step_start = 0.0;
            for (const Step& step : steps) {
                // A step of 2 s planned from 1.5 s is compared between 1.8 s and 3.4 s. The 0.3 s
                // leaves room for six late ticks of 0.05 s; a step of 0.4 s or less is never
                // compared.
                if (at > step_start + 0.3 && at < step_start + step.seconds - 0.1) {
                    ASSERT_EQ(h.pet->schedule().action(), step.action) << "at " << at << " s";
                }
                step_start += step.seconds;
            }
        }
        // Without a hide during the play the comparisons above would pass without having tested
        // what this test is about.
        EXPECT_GE(hides_seen, 1) << "no bubble hid while the play ran";
    }
}

} // namespace
} // namespace velquin
