// The frame grid and the frame timer, driven directly with a fake clock.

#include "pet/frame_pacer.hpp"
#include "support/fake_clock.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace velquin::testing
{
namespace
{

TEST(FramesUntil, WakesOnTheFirstFrameMomentAtOrAfterTheDeadlineNeverLate)
{
    // Doubles of this size lie about 2.4e-7 s apart, so adding 0.12 to the anchor and subtracting
    // it again need not give exactly 0.12. The "exactly two frames" row therefore fails if the
    // count is a bare round-up that turns a tiny excess into a third frame.
    const double anchor = 1'700'000'000.0;
    struct Row {
        const char* name;
        double deadline_after_anchor;
        long long frames;
    };
    // clang-format off
    const Row rows[] = {
        {"already due",             -5.0,   1},
        {"now",                      0.0,   1},
        {"within the first frame",   0.01,  1},
        {"exactly two frames",       0.12,  2},
        {"a hair after two frames",  0.1201, 3},
        {"one second",               1.0,   17},
        {"far away is capped",       1e12,  86'400'000},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The count is the wait divided by 0.06 s, rounded up, with a floor of one frame and a
        // cap. One second is 16.67 frames, hence 17; a deadline 5 s in the past still gives 1.
        EXPECT_EQ(frames_until(anchor, anchor + row.deadline_after_anchor, 60), row.frames);
    }
    // NaN has no place on the grid and cannot be converted to an integer, so the answer must be
    // the shortest wait, one frame.
    EXPECT_EQ(frames_until(anchor, std::nan(""), 60), 1);
    // Rounding noise around a frame moment may wake a frame early, never a frame late.
    for (int k = 1; k < 2000; ++k) {
        const double deadline = anchor + k * 0.06;
        const long long frames = frames_until(anchor, deadline, 60);
        EXPECT_LE(frames, k);
        EXPECT_GE(frames, k - 1);
    }
}

TEST(FramePacerNextChange, TheEarliestDueMomentUnlessSomethingChangesNow)
{
    const double now = 100.0;
    struct Row {
        const char* name;
        PaceFacts facts;
        double expected;
    };
    // The three moments that every row sets, as absolute times on the same clock as `now`; the
    // remaining facts keep their defaults unless `with` changes them.
    const auto facts = [](double status, double action, double blink) {
        PaceFacts f;
        f.status_due = status;
        f.action_end = action;
        f.next_blink = blink;
        return f;
    };
    // Takes the facts by value, so a row's change touches its own copy.
    const auto with = [](PaceFacts f, auto change) {
        change(f);
        return f;
    };
    // An empty optional means the picture has no coming change and adds no candidate, so "a still
    // picture" falls back to the blink at 103.
    const auto picture_at = [](std::optional<double> at) { return [at] { return at; }; };
    const Row rows[] = {
        {"the status write", facts(101, 105, 103), 101},
        {"the action's end", facts(104, 102, 103), 102},
        {"the next blink", facts(104, 105, 100.5), 100.5},
        {"something moves", with(facts(101, 105, 103), [](PaceFacts& f) { f.changes_every_frame = true; }), now},
        {"lively mode runs out", with(facts(104, 105, 103), [](PaceFacts& f) { f.lively_until = 102.5; }), 102.5},
        {"idle talk may speak", with(facts(104, 105, 103), [](PaceFacts& f) { f.idle_talk_at = 101.5; }), 101.5},
        {"a later idle talk waits", with(facts(104, 105, 103), [](PaceFacts& f) { f.idle_talk_at = 200; }), 103},
        {"a new action cross-fades",
            with(facts(104, 105, 103),
                [](PaceFacts& f) {
                    // The picture would answer 101, yet the expected value is `now`: a running
                    // switch outranks the picture's own next moment.
                    f.picture_switching = true;
                    f.picture_change = [] { return std::optional<double>(101.0); };
                }),
            now},
        {"the sequence's next frame",
            with(facts(104, 105, 103), [&](PaceFacts& f) { f.picture_change = picture_at(100.3); }),
            100.3},
        {"a still picture", with(facts(104, 105, 103), [&](PaceFacts& f) { f.picture_change = picture_at({}); }), 103},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(FramePacer::next_change_at(now, row.facts), row.expected);
    }
}

TEST(FramePacerNextChange, ThePictureIsAskedOnlyWhenNothingEarlierDecided)
{
    int asked = 0;
    PaceFacts facts;
    // Captures the counter by reference, so calls are counted even if the facts get copied.
    facts.picture_change = [&asked] {
        ++asked;
        return std::optional<double>();
    };
    facts.changes_every_frame = true;
    FramePacer::next_change_at(0.0, facts);
    facts.changes_every_frame = false;
    facts.picture_switching = true;
    FramePacer::next_change_at(0.0, facts);
    EXPECT_EQ(asked, 0);
    facts.picture_switching = false;
    FramePacer::next_change_at(0.0, facts);
    EXPECT_EQ(asked, 1);
}

/// A pacer at 60 ms frames whose timer arms are recorded.
struct PacerRig {
    // The order of these members matters: the pacer is built last from the clock, and its callback
    // writes to `arms`. The callback holds `this`, so a copied or moved rig would still record
    // into the old one.
    FakeClock clock{1000.0};
    std::vector<int> arms;
    FramePacer pacer{clock, 60, [this](int ms) { arms.push_back(ms); }};
};

TEST(FramePacer, ArmsOnTheFrameGridOfTheLastTick)
{
    struct Row {
        const char* name;
        double tick_at; // the anchor the tick plans from
        double next_change; // after the anchor
        // Time the tick itself used up. It comes off the wait, because the grid starts at the
        // anchor: 17 frames are 1020 ms, less 250 ms leaves 770.
        double plan_clock; // the clock when the tick ends, after the anchor
        int expected_ms;
    };
    // clang-format off
    const Row rows[] = {
        {"something moves: the next frame",         0.0,  0.0,  0.0,   60},
        {"a second away: seventeen frames",         0.0,  1.0,  0.0, 1020},
        {"a slow tick shortens the wait",           0.0,  1.0,  0.25, 770},
        {"a change within a frame waits a frame",   0.0,  0.01, 0.0,   60},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PacerRig rig;
        rig.clock.set(1000.0 + row.plan_clock);
        rig.pacer.plan(1000.0 + row.tick_at, 1000.0 + row.tick_at + row.next_change);
        ASSERT_EQ(rig.arms.size(), 1u);
        EXPECT_EQ(rig.arms.back(), row.expected_ms);
        // The wait counts from the clock at the end of the tick, so `plan_clock` is added back. In
        // the slow row 0.77 + 0.25 gives 1001.02, still 17 frames after the anchor.
        EXPECT_DOUBLE_EQ(*rig.pacer.armed_for(), 1000.0 + row.tick_at + row.expected_ms / 1000.0 + row.plan_clock);
    }
}

TEST(FramePacer, AWakeComesAtOnceButNeverFasterThanTheFrameRate)
{
    PacerRig rig;
    rig.pacer.plan(1000.0, 1010.0); // asleep for ten seconds
    rig.clock.advance(0.02);
    rig.pacer.wake();
    // The last tick was at 1000.00, so the earliest next one is 1000.06, which is 40 ms from the
    // clock's 1000.02.
    EXPECT_EQ(rig.arms.back(), 40) << "not before a frame after the last tick";
    rig.clock.advance(0.01);
    rig.pacer.wake();
    EXPECT_EQ(rig.arms.size(), 2u) << "already armed for no later: left alone";

    // Reports that the timer went off. A wake leaves a timer alone that is armed for no later, so
    // the old arm for 1000.06 must be cleared before the next wake can arm again.
    rig.pacer.fired();
    rig.clock.set(1005.0);
    rig.pacer.wake();
    EXPECT_EQ(rig.arms.back(), 0) << "long after the last tick: now";
}

TEST(FramePacer, AnOwnTimersChangeShowsAtTheNextFrameMoment)
{
    PacerRig rig;
    rig.pacer.plan(1000.0, 1010.0);
    rig.clock.set(1000.5); // between frame moments 480 ms and 540 ms
    // Unlike a wake, which would arm for 0 ms this long after the tick, a replan stays on the
    // grid: 9 frames after 1000.0 is 1000.54, 40 ms away.
    rig.pacer.replan();
    EXPECT_EQ(rig.arms.back(), 40);
    EXPECT_DOUBLE_EQ(*rig.pacer.armed_for(), 1000.54);
    rig.clock.set(1000.51);
    rig.pacer.replan();
    EXPECT_EQ(rig.arms.size(), 2u) << "the same frame moment is armed already";
}

TEST(FramePacer, StartsAFrameAfterTheFirstPictureAndArmsNothingOnceStopped)
{
    PacerRig rig;
    rig.pacer.start(1000.0);
    EXPECT_EQ(rig.arms, std::vector<int>{60});
    rig.pacer.fired();
    rig.pacer.stop();
    rig.pacer.wake();
    rig.pacer.replan();
    // A change at 1001.0 would normally arm the timer; after the stop, the only arm left on record
    // is the one from `start`.
    rig.pacer.plan(1000.06, 1001.0);
    EXPECT_EQ(rig.arms.size(), 1u);
    EXPECT_FALSE(rig.pacer.armed_for());
}

} // namespace
} // namespace velquin::testing
