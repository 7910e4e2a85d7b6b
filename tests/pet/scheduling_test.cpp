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

struct IdleCase {
    const char* name;
    const char* mode;
    const char* detail;
    bool big_actions;
    const char* last_idle;
    std::vector<double> picks; // the choice of each idle pick, in order
    double seconds_at; // where every duration draw lands in its range: 0 the low end, 1 the high end
    const char* expected_action;
    double expected_seconds;
};

// Only the picks' choices are scripted; every duration (the start value's and each pick's) lands at the same
// place in its range, so the rows hold whatever order the scheduler draws in.
TEST(IdleScheduler, PicksActionAndDurationWithBothRejections)
{
    const std::vector<double> ten_sleeps(10, 0.995);
    std::vector<double> nine_sleeps_then_rest(9, 0.995);
    nine_sleeps_then_rest.push_back(0.0);
    // clang-format off
    const std::vector<IdleCase> cases{
        {"normal stable shortest rest", "normal", "stable", false, "look", {0.0}, 0.0, "rest", 42.0 * 1.85},
        {"normal stable longest rest", "normal", "stable", false, "look", {0.0}, 1.0, "rest", 92.0 * 1.85},
        {"lively expressive shortest happy", "lively", "expressive", false, "rest", {0.7}, 0.0, "happy", 1.71},
        {"lively expressive longest happy", "lively", "expressive", false, "rest", {0.7}, 1.0, "happy", 2.66},
        {"ten sleeps without big actions keep the start value",
            "normal", "stable", false, "look", ten_sleeps, 0.5, "rest", 30.0 * 1.85},
        {"the tenth pick still counts",
            "normal", "stable", false, "look", nine_sleeps_then_rest, 0.5, "rest", 67.0 * 1.85},
        {"sleep is refused once, the next pick wins",
            "normal", "natural", false, "look", {0.99, 0.1}, 0.0, "rest", 26.0 * 1.25},
        {"sleep never follows sleep", "normal", "natural", true, "sleep", {0.99, 0.1}, 1.0, "rest", 54.0 * 1.25},
        {"sleep is fine after rest with big actions",
            "normal", "natural", true, "rest", {0.99}, 0.0, "sleep", 30.0 * 1.25},
        {"happy never follows happy",
            "lively", "expressive", true, "happy", {0.7, 0.8, 0.9}, 0.0, "sleep", 20.0 * 0.95},
        {"rest may follow rest", "quiet", "stable", false, "rest", {0.5}, 0.0, "rest", 34.0 * 1.85},
    };
    // clang-format on
    for (const IdleCase& row : cases) {
        SCOPED_TRACE(row.name);
        PetHarness h;
        h.stage_activity([&](ActivitySettings& activity) {
            activity.mode = row.mode;
            activity.motion_detail = row.detail;
            activity.big_actions = row.big_actions;
        });
        h.pet->stage_schedule().stage_last_idle_action(row.last_idle);
        h.pet->stage_place().start_edge_peek(EdgePeek{{10, 10}, {0, 10}, h.clock.now() + 5});
        for (const double choice : row.picks) {
            h.random.push_choice(choice);
        }
        h.random.set_default_fraction(row.seconds_at);
        h.pet->_set_next_action();
        EXPECT_EQ(h.pet->schedule().action(), row.expected_action);
        EXPECT_EQ(h.pet->schedule().last_idle_action(), row.expected_action);
        EXPECT_NEAR(h.pet->schedule().action_end() - h.clock.now(), row.expected_seconds, 1e-6);
        EXPECT_FALSE(h.pet->place().edge_peek().has_value());
    }
}

struct IdleRange {
    double low;
    double high;
};

// Base seconds per action as the idle table gives them; `rest` may also come from the start value (22..38 s).
std::optional<IdleRange> idle_range(const std::string& mode, const std::string& detail, const std::string& action)
{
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
            return action == "rest" ? std::optional(row.rest)
                : action == "sleep" ? std::optional(row.sleep)
                                    : row.happy;
        }
    }
    return std::nullopt;
}

TEST(IdleScheduler, LongRunsKeepEveryRule)
{
    std::uint32_t seed = 20240611;
    for (const char* mode : {"quiet", "normal", "lively"}) {
        for (const char* detail : {"stable", "natural", "expressive"}) {
            for (const bool big : {false, true}) {
                SCOPED_TRACE(std::string(mode) + "/" + detail + (big ? " with big actions" : ""));
                PetHarness h;
                h.random.seed(seed++);
                h.stage_activity([&](ActivitySettings& activity) {
                    activity.mode = mode;
                    activity.motion_detail = detail;
                    activity.big_actions = big;
                });
                const double scale = _motion_duration_scale(detail);
                std::string previous = h.pet->schedule().last_idle_action();
                int sleeps = 0;
                for (int i = 0; i < 400; ++i) {
                    h.clock.advance(100.0);
                    h.pet->_set_next_action();
                    const std::string& got = h.pet->schedule().action();
                    const double seconds = h.pet->schedule().action_end() - h.clock.now();
                    if (got == "happy" || got == "sleep") {
                        ASSERT_NE(got, previous) << "pick " << i;
                    }
                    ASSERT_TRUE(big || got != "sleep") << "pick " << i;
                    const std::optional<IdleRange> range = idle_range(mode, detail, got);
                    ASSERT_TRUE(range.has_value()) << got << " is no idle pick here";
                    const bool in_table = seconds >= range->low * scale - 1e-9 && seconds <= range->high * scale + 1e-9;
                    const bool start_value =
                        got == "rest" && seconds >= 22 * scale - 1e-9 && seconds <= 38 * scale + 1e-9;
                    ASSERT_TRUE(in_table || start_value) << got << " for " << seconds << " s";
                    ASSERT_GE(seconds, 1.5);
                    sleeps += got == "sleep" ? 1 : 0;
                    previous = got;
                }
                if (big) {
                    EXPECT_GT(sleeps, 0) << "big actions allowed but never picked";
                }
            }
        }
    }
}

TEST(IdleScheduler, CalmWindowAlternatesLookAndRest)
{
    PetHarness h;
    h.stage_activity([](ActivitySettings& activity) { activity.mode = "lively"; });
    h.pet->stage_schedule().stage_last_idle_action("happy");
    h.pet->_settle_after_interaction(30.0);
    const double calm_until = h.pet->schedule().calm_until();
    EXPECT_DOUBLE_EQ(calm_until, h.clock.now() + 30.0);

    h.pet->_show_chat("你好", 1000); // shown for the shortest time, 3600 ms
    h.pet->stage_place().start_edge_peek(EdgePeek{{10, 10}, {0, 10}, h.clock.now() + 5});
    h.random.set_default_fraction(1.0); // every draw at its high end: the longest calm hold
    h.pet->_set_next_action();
    EXPECT_EQ(h.pet->schedule().action(), "look");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 14.0);
    EXPECT_FALSE(h.pet->place().edge_peek().has_value());

    h.shell->fire_timers(3600); // the bubble goes; hiding it holds rest
    h.clock.advance(10.0);
    h.random.set_default_fraction(0.0);
    h.pet->_set_next_action();
    EXPECT_EQ(h.pet->schedule().action(), "rest");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 8.0);
    EXPECT_EQ(h.pet->schedule().last_idle_action(), "happy") << "calm picks are no idle picks";

    // A shorter calm request never shortens the window.
    h.pet->_settle_after_interaction(0.2, false);
    EXPECT_GE(h.pet->schedule().calm_until(), calm_until);
}

// ---- queue, direct play, sequences, head pat -----------------------------------------------------------

TEST(ActionQueue, PatrolShowsCaptionsAndEndsClearingLabel)
{
    PetHarness h;
    h.without_blinks();
    h.pet->_play_command_sequence("  PATROL ");
    EXPECT_EQ(h.pet->schedule().sequence_label(), "我把动作都走一遍。");
    EXPECT_EQ(h.pet->schedule().sequence_caption(), "轻呼吸");
    EXPECT_EQ(h.pet->schedule().action(), "breathe");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 2.4);
    EXPECT_EQ(h.pet->schedule().queue().size(), 13u);
    EXPECT_DOUBLE_EQ(h.pet->schedule().calm_until(), h.clock.now() + 29.4 + 5.0);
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

    for (int step = 0; step < 12; ++step) {
        h.tick_after(h.pet->schedule().action_end() - h.clock.now() + 1e-6);
    }
    EXPECT_EQ(h.pet->schedule().action(), "rest");
    EXPECT_EQ(h.pet->schedule().sequence_caption(), "回到站姿");
    EXPECT_EQ(h.shell->bubbles.size(), 15u);

    h.tick_after(2.5);
    EXPECT_TRUE(h.pet->schedule().sequence_label().empty());
    EXPECT_TRUE(h.pet->schedule().sequence_caption().empty());
}

TEST(ActionQueue, EdgePeekStepStartsPeekAndNextStepDropsIt)
{
    PetHarness h(HarnessOptions{}.started_at(100, 300));
    h.pet->stage_schedule().stage_queue({{"edge_peek", 0.2, "  "}, {"nod", 1.0, std::nullopt}});
    ASSERT_TRUE(h.pet->_advance_action_queue());
    EXPECT_EQ(h.pet->schedule().action(), "edge_peek");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 0.5);
    ASSERT_TRUE(h.pet->place().edge_peek().has_value());
    EXPECT_TRUE(h.shell->bubbles.empty()) << "a blank caption shows nothing";

    ASSERT_TRUE(h.pet->_advance_action_queue());
    EXPECT_EQ(h.pet->schedule().action(), "nod");
    EXPECT_FALSE(h.pet->place().edge_peek().has_value());
    EXPECT_FALSE(h.pet->_advance_action_queue());
}

struct DirectPlayCase {
    const char* name;
    const char* request;
    const char* action; // expected action afterwards
    double seconds; // expected time left; < 0: action_end untouched
    std::optional<std::string> bubble;
    bool edge_peek_running;
    std::size_t queue_left;
};

TEST(DirectPlay, ActsOnlyOnPlayableNames)
{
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
        PetHarness h;
        h.pet->_hold_action("curious", 9.0);
        const double end_before = h.pet->schedule().action_end();
        h.pet->stage_schedule().stage_queue({{"happy", 1.0, std::nullopt}});
        h.pet->stage_place().start_edge_peek(EdgePeek{{500, 300}, {490, 300}, h.clock.now() + 5});
        h.pet->_play_command_action(row.request);
        EXPECT_EQ(h.pet->schedule().action(), row.action);
        EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), row.seconds < 0 ? end_before : h.clock.now() + row.seconds);
        EXPECT_EQ(h.pet->place().edge_peek().has_value(), row.edge_peek_running);
        EXPECT_EQ(h.pet->schedule().queue().size(), row.queue_left);
        if (row.bubble) {
            ASSERT_EQ(h.shell->bubbles.size(), 1u);
            EXPECT_EQ(h.shell->bubbles.front(), *row.bubble);
        } else {
            EXPECT_TRUE(h.shell->bubbles.empty());
        }
    }
}

TEST(DirectPlay, ManualSequenceSetsLabelAndCalmWindow)
{
    PetHarness h;
    h.pet->_play_command_action("happy");
    EXPECT_EQ(h.pet->schedule().sequence_label(), "开心一下。");
    EXPECT_TRUE(h.pet->schedule().sequence_caption().empty());
    EXPECT_GE(h.pet->schedule().calm_until(), h.clock.now() + 8.0);
    EXPECT_EQ(h.pet->schedule().idle_talk_since(), h.clock.now());
}

TEST(NamedSequence, UnknownNameLeavesRunningSequence)
{
    PetHarness h;
    h.pet->_play_command_sequence("greet");
    EXPECT_DOUBLE_EQ(h.pet->schedule().calm_until(), h.clock.now() + 5.5 + 5.0);
    const std::vector<Step> queue = h.pet->schedule().queue();
    ASSERT_EQ(queue.size(), 3u);
    h.clock.advance(0.5);
    h.pet->_play_command_sequence("dance_party");
    EXPECT_EQ(h.pet->schedule().queue(), queue);
    EXPECT_EQ(h.pet->schedule().sequence_label(), "我在呀。");
    EXPECT_EQ(h.pet->schedule().action(), "breathe");
    EXPECT_EQ(h.shell->bubbles, (std::vector<std::string>{"我在呀。"}));
}

const std::vector<std::string> kHeadPatLines{"嘿嘿。", "嗯嗯，在呢。", "摸摸头收到。", "好乖地待着。"};

bool is_head_pat_line(const std::string& text)
{
    return std::find(kHeadPatLines.begin(), kHeadPatLines.end(), text) != kHeadPatLines.end();
}

TEST(HeadPat, EveryLineComesUp)
{
    PetHarness h;
    h.random.seed(7);
    std::set<std::string> seen;
    for (int pat = 0; pat < 60; ++pat) {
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

    h.clock.advance(2.9);
    h.pet->_pet_head();
    EXPECT_EQ(h.pet->schedule().action(), "look");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 1.2);
    EXPECT_EQ(h.shell->bubbles.size(), 1u);
    EXPECT_EQ(h.pet->schedule().queue().size(), 2u) << "the pat routine goes on after the glance";
    EXPECT_EQ(h.pet->schedule().idle_talk_since(), last_chat) << "idle talk is not reset";
    EXPECT_GE(h.pet->schedule().calm_until(), h.clock.now() + 6.0);

    h.clock.advance(0.1); // 3.0 s after the first pat
    h.pet->_pet_head();
    EXPECT_EQ(h.shell->bubbles.size(), 2u);
    EXPECT_EQ(h.pet->schedule().action(), "breathe");
}

// ---- activity modes ----------------------------------------------------------------------------------------

struct ModeCase {
    const char* name;
    void (PetController::*operation)();
    bool clears_queue;
    double lively_for; // 0: lively_until becomes 0
    std::optional<bool> idle_talk; // absent: unchanged
    const char* mode;
    bool big_actions;
    std::optional<std::pair<int, int>> bounds; // absent: unchanged
    bool keeps_edge_peek;
    const char* bubble;
    const char* hold;
    double hold_seconds;
};

void lively_default(PetController& pet)
{
    pet._lively_mode();
}

TEST(ActivityModes, EveryColumnOfEveryOperation)
{
    // clang-format off
    const std::vector<ModeCase> cases{
        {"quiet", &PetController::_quiet_mode, true, 0, false, "quiet", false, std::nullopt, true,
            "好，我安静陪你。", "look", 2.0},
        {"normal", &PetController::_normal_mode, true, 0, true, "normal", false, std::pair{420, 900}, true,
            "好，我陪着你。", "look", 2.8},
        {"lively", nullptr, true, 120, true, "lively", true, std::pair{180, 420}, true,
            "好，我活泼一会儿。", "wave", 2.8},
        {"stand still", &PetController::_stand_still, true, 0, std::nullopt, "normal", false, std::pair{420, 900}, false,
            "好，我站好。", "rest", 3.5},
        {"restore after lively", &PetController::_restore_companion_after_lively, false, 0, std::nullopt, "normal",
            false, std::pair{420, 900}, false, "我安静回来啦。", "rest", 2.6},
    };
    // clang-format on
    for (const ModeCase& row : cases) {
        for (const bool talk_before : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (talk_before ? ", idle talk on before" : ", idle talk off before"));
            PetHarness h;
            PetController& pet = *h.pet;
            h.stage_activity([&](ActivitySettings& activity) {
                activity.mode = row.mode == std::string("quiet") ? "normal" : "quiet";
                activity.big_actions = !row.big_actions;
                activity.idle_talk = talk_before;
                activity.lively_until = h.clock.now() + 50;
                activity.talk_min = 1111;
                activity.talk_max = 2222;
                activity.movement = MovementProfile{0.5, 0.5, 3.0, 3.0};
            });
            pet.stage_schedule().stage_queue({{"nod", 1.0, std::nullopt}});
            pet.stage_place().start_edge_peek(EdgePeek{{500, 300}, {490, 300}, h.clock.now() + 5});
            if (row.operation) {
                (pet.*row.operation)();
            } else {
                lively_default(pet);
            }
            EXPECT_EQ(pet.schedule().queue().empty(), row.clears_queue);
            EXPECT_DOUBLE_EQ(
                pet.schedule().activity().lively_until, row.lively_for == 0 ? 0.0 : h.clock.now() + row.lively_for);
            EXPECT_EQ(pet.schedule().activity().idle_talk, row.idle_talk.value_or(talk_before));
            EXPECT_EQ(pet.schedule().activity().mode, row.mode);
            EXPECT_EQ(pet.schedule().activity().big_actions, row.big_actions);
            const std::pair<int, int> bounds = row.bounds.value_or(std::pair{1111, 2222});
            EXPECT_EQ(pet.schedule().activity().talk_min, bounds.first);
            EXPECT_EQ(pet.schedule().activity().talk_max, bounds.second);
            EXPECT_EQ(pet.place().edge_peek().has_value(), row.keeps_edge_peek);
            // The character never drifts on its own, in any mode.
            EXPECT_EQ(pet.schedule().activity().movement, MovementProfile{});
            EXPECT_EQ(h.shell->bubbles, (std::vector<std::string>{row.bubble}));
            // The bubble restarts idle talk with the new bounds (the scripted integer is the low end).
            EXPECT_EQ(pet.schedule().idle_talk_since(), h.clock.now());
            EXPECT_EQ(pet.schedule().idle_talk_wait(), bounds.first + 90);
            EXPECT_EQ(pet.schedule().action(), row.hold);
            EXPECT_DOUBLE_EQ(pet.schedule().action_end(), h.clock.now() + row.hold_seconds);
        }
    }
}

TEST(ActivityModes, LivelyDurationIsBoundedAndDelaysPointerWatch)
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
        PetHarness h;
        h.stage_activity([&](ActivitySettings& activity) { activity.motion_detail = row.detail; });
        h.pet->_lively_mode(row.requested);
        EXPECT_DOUBLE_EQ(h.pet->schedule().activity().lively_until, h.clock.now() + row.runs);
        EXPECT_DOUBLE_EQ(h.pet->schedule().next_pointer_watch(), h.clock.now() + row.watch_after);
    }
}

TEST(ActivityModes, TemporaryLivelyEndsOnTimeWithRestoreLine)
{
    for (const double requested : {1.0, 120.0}) {
        SCOPED_TRACE(requested);
        PetHarness h;
        h.without_blinks();
        const double ends = std::max(2.0, requested);
        const double start = h.clock.now();
        h.pet->_lively_mode(requested);
        h.clock.set(start + ends - 0.01);
        h.pet->_tick();
        EXPECT_EQ(h.pet->schedule().activity().mode, "lively");

        ::testing::internal::CaptureStdout();
        h.clock.set(start + ends);
        h.pet->_tick();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("[状态信息] 临时活泼结束，已恢复陪伴模式"), std::string::npos) << printed;
        EXPECT_EQ(h.pet->schedule().activity().mode, "normal");
        EXPECT_FALSE(h.pet->schedule().activity().big_actions);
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
        std::vector<Step> steps;
        if (std::string(row.command) == "sequence") {
            steps = _sequence_steps(*_resolve_command_sequence(h.random, row.name));
            h.pet->_play_command_sequence(row.name);
        } else if (const auto manual = _manual_action_sequence_for_action(row.name)) {
            steps = _sequence_steps(*manual);
            h.pet->_play_command_action(row.name);
        } else {
            steps = {{row.name, direct_play_action(row.name)->seconds, std::nullopt}};
            h.pet->_play_command_action(row.name);
        }
        const double started = h.clock.now();
        const double total = total_seconds(steps);
        int hides_seen = 0;
        bool was_visible = h.pet->bubble().visible();
        for (double t = 0.0; t < total - 0.1; t += 0.05) {
            h.run_with_timers(0.05);
            hides_seen += was_visible && !h.pet->bubble().visible() ? 1 : 0;
            was_visible = h.pet->bubble().visible();
            // Compare away from the step boundaries: each step may start up to one tick late, and the lags add up.
            const double at = h.clock.now() - started;
            double step_start = 0.0;
            for (const Step& step : steps) {
                if (at > step_start + 0.3 && at < step_start + step.seconds - 0.1) {
                    ASSERT_EQ(h.pet->schedule().action(), step.action) << "at " << at << " s";
                }
                step_start += step.seconds;
            }
        }
        EXPECT_GE(hides_seen, 1) << "no bubble hid while the play ran";
    }
}

} // namespace
} // namespace velquin
