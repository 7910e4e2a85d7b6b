/*
 * Checks the timed motion sequences played while a reply is awaited and when it arrives, against
 * hand-written tables. A reaction name picks the table; for replies the text length also stretches
 * the talk and smile steps, while the waiting steps depend on the name alone. Most tests pass a
 * step list to expect_steps, which compares actions and times, and others add up the total or ask
 * which action is due at a given moment. The last test ties the prebuilt maps back to the single
 * functions, so both routes must give the same labels and steps. The tests share no state and can
 * run in any order.
 */
#include "chat/chat_motions.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace velquin
{

// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// Step itself. Inside the unnamed namespace below it would not be found, and failures would not
// print steps in this form.
void PrintTo(const Step& step, std::ostream* os)
{
    *os << "(" << step.action << ", " << step.seconds << ")";
}

namespace
{

// Has no caption, since expect_steps requires that none of the compared steps carries one.
struct Expected {
    const char* action;
    double seconds;
};

void expect_steps(const std::vector<Step>& actual, const std::vector<Expected>& expected)
{
    // Guards the indexing below. A fatal failure leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    std::size_t i = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(actual[i].action, e.action);
        // The times come out of floating-point arithmetic, so they are compared with a tolerance
        // and not bit for bit.
        EXPECT_NEAR(actual[i].seconds, e.seconds, 1e-9);
        EXPECT_FALSE(actual[i].caption.has_value());
        ++i;
    }
}

TEST(ReplyMotion, CalmReactionsLookTalkLookRest)
{
    // An unknown name and an empty one must behave like "neutral" and not fail.
    for (const char* name : {"neutral", "question", "comfort", "help", "correct", "night", "unknown", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_reply_action_for_reaction_name(name), "look");
        // One character puts the talk step at its lower clamp, 0.85 s, so the total is 0.7 + 0.85
        // + 1.4 + 1.8 = 4.75 s.
        expect_steps(
            _reply_motion_steps_for_reaction(name, 1), {{"look", 0.7}, {"talk", 0.85}, {"look", 1.4}, {"rest", 1.8}});
        EXPECT_NEAR(total_seconds(_reply_motion_steps_for_reaction(name, 1)), 4.75, 1e-9);
    }
}

TEST(ReplyMotion, WarmReactionsAddABreathAndASmile)
{
    for (const char* name : {"praise", "affection", "happy", "ack", "thanks"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_reply_action_for_reaction_name(name), "happy");
        // At 100 characters both variable steps sit at their upper clamps, 1.45 s and 1.9 s.
        expect_steps(_reply_motion_steps_for_reaction(name, 100),
            {{"look", 0.7}, {"talk", 1.45}, {"look", 0.7}, {"breathe", 1.0}, {"happy", 1.9}, {"rest", 1.5}});
    }
    // The default length is 48 characters.
    expect_steps(_reply_motion_steps_for_reaction("praise"),
        {{"look", 0.7}, {"talk", 1.178}, {"look", 0.7}, {"breathe", 1.0}, {"happy", 1.672}, {"rest", 1.5}});
}

TEST(ReplyMotion, TalkAndSmileTimesGrowWithLengthBetweenTheirClamps)
{
    struct Row {
        std::size_t length;
        double talk;
        double happy;
    };
    // The rows between the clamps lie on straight lines: talk is 0.65 + 0.011 per character and
    // happy is 1.0 + 0.014 per character. For 19 characters that gives 0.859 and 1.266. The
    // neighbouring lengths 7/8, 18/19, 64/65 and 72/73 stand on either side of the points where a
    // clamp starts or stops acting, so a change to a slope or a bound shows up here.
    for (const Row& row : {Row{0, 0.85, 1.1},
             Row{7, 0.85, 1.1},
             Row{8, 0.85, 1.112},
             Row{18, 0.85, 1.252},
             Row{19, 0.859, 1.266},
             Row{48, 1.178, 1.672},
             Row{64, 1.354, 1.896},
             Row{65, 1.365, 1.9},
             Row{72, 1.442, 1.9},
             Row{73, 1.45, 1.9},
             Row{100000, 1.45, 1.9}}) {
        SCOPED_TRACE(row.length);
        EXPECT_NEAR(reply_talk_seconds(row.length), row.talk, 1e-9);
        EXPECT_NEAR(reply_happy_seconds(row.length), row.happy, 1e-9);
    }
}

TEST(ReplyMotion, ForAReplyCountsCharactersNotBytes)
{
    // 20 Chinese characters are 60 bytes; counted in bytes the talk would be clamped at 1.31 s instead of 0.87 s.
    const std::string reply = "我在这里陪着你我在这里陪着你我在这里陪";
    const SequenceSpec motion = reply_motion_for("thanks", reply + "呀");
    EXPECT_EQ(motion.label, "感谢回复");
    // Steps 1 and 4 are talk and happy in the six-step warm sequence; 20 characters give 0.65 +
    // 0.22 and 1.0 + 0.28.
    EXPECT_NEAR(motion.steps[1].seconds, 0.87, 1e-9);
    EXPECT_NEAR(motion.steps[4].seconds, 1.28, 1e-9);

    // No reply text counts as length zero, so the talk step falls to its minimum, and the empty
    // name takes the neutral label.
    const SequenceSpec none = reply_motion_for("", std::nullopt);
    EXPECT_EQ(none.label, "普通回复");
    expect_steps(none.steps, {{"look", 0.7}, {"talk", 0.85}, {"look", 1.4}, {"rest", 1.8}});
}

TEST(WaitMotion, StepTablesByReaction)
{
    struct Row {
        const char* name;
        double total;
        std::vector<Expected> steps;
    };
    // The look and rest steps are the same in each row; the middle part makes the difference. The
    // totals are written out by hand, so total_seconds is checked independently of the step lists.
    const Row rows[] = {
        {"question", 7.1, {{"look", 0.7}, {"breathe", 4.4}, {"rest", 2.0}}},
        {"praise", 7.85, {{"look", 0.7}, {"breathe", 1.0}, {"happy", 1.35}, {"breathe", 2.8}, {"rest", 2.0}}},
        {"affection", 7.85, {{"look", 0.7}, {"breathe", 1.0}, {"happy", 1.35}, {"breathe", 2.8}, {"rest", 2.0}}},
        {"happy", 7.85, {{"look", 0.7}, {"breathe", 1.0}, {"happy", 1.35}, {"breathe", 2.8}, {"rest", 2.0}}},
        {"ack", 6.7, {{"look", 0.7}, {"breathe", 4.0}, {"rest", 2.0}}},
        {"thanks", 6.7, {{"look", 0.7}, {"breathe", 4.0}, {"rest", 2.0}}},
        {"neutral", 7.5, {{"look", 0.7}, {"breathe", 4.8}, {"rest", 2.0}}},
        {"comfort", 7.5, {{"look", 0.7}, {"breathe", 4.8}, {"rest", 2.0}}},
        {"night", 7.5, {{"look", 0.7}, {"breathe", 4.8}, {"rest", 2.0}}},
        {"whatever", 7.5, {{"look", 0.7}, {"breathe", 4.8}, {"rest", 2.0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Step> steps = _wait_motion_steps_for_reaction(row.name);
        expect_steps(steps, row.steps);
        EXPECT_NEAR(total_seconds(steps), row.total, 1e-9);
    }
}

TEST(WaitMotion, ActionFollowsTheClockAndRestHoldsOn)
{
    struct Row {
        const char* name;
        double elapsed;
        const char* action;
    };
    // Inner boundaries are sums of durations, such as 0.7 + 4.4 = 5.1, which floating point may
    // miss by a hair. They are therefore probed just before and just after.
    const double eps = 1e-6;
    // A step owns its start but not its end: at exactly 0.7 s "breathe" is already due. A negative
    // time still gives the first step, and a time past the total stays at "rest". For "praise" the
    // boundaries are 0.7, 1.7, 3.05, 5.85 and 7.85.
    for (const Row& row : {Row{"question", -1.0, "look"},
             Row{"question", 0.0, "look"},
             Row{"question", 0.7 - eps, "look"},
             Row{"question", 0.7, "breathe"},
             Row{"question", 5.1 - eps, "breathe"},
             Row{"question", 5.1 + eps, "rest"},
             Row{"question", 60.0, "rest"},
             Row{"praise", 1.7 - eps, "breathe"},
             Row{"praise", 1.7 + eps, "happy"},
             Row{"praise", 3.05 - eps, "happy"},
             Row{"praise", 3.05 + eps, "breathe"},
             Row{"praise", 7.85 + eps, "rest"},
             Row{"", 5.4, "breathe"},
             Row{"", 5.5 + eps, "rest"}}) {
        SCOPED_TRACE(std::string(row.name) + " @" + std::to_string(row.elapsed));
        EXPECT_EQ(_wait_action_for_reaction_name(row.name, row.elapsed), row.action);
    }
}

TEST(MotionLabels, MapsFollowTheCaseOrderAndUnknownNamesAreNeutral)
{
    const SequenceMap reply = _reply_motion_specs(100);
    const SequenceMap wait = _wait_motion_specs();
    ASSERT_EQ(reply.size(), REPLY_MOTION_CASES.size());
    ASSERT_EQ(wait.size(), WAIT_MOTION_CASES.size());
    // One index walks both maps, and the name comes from the reply cases. The reply and wait case
    // lists must therefore hold the same names in the same order.
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const std::string_view name = REPLY_MOTION_CASES[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(reply[i].first, name);
        EXPECT_EQ(wait[i].first, name);
        EXPECT_EQ(reply[i].second.label, _reply_motion_label(name));
        EXPECT_EQ(wait[i].second.label, _wait_motion_label(name));
        EXPECT_EQ(reply[i].second.steps, _reply_motion_steps_for_reaction(name, 100));
        EXPECT_EQ(wait[i].second.steps, _wait_motion_steps_for_reaction(name));
    }
    struct Row {
        const char* name;
        const char* reply;
        const char* wait;
    };
    // "Praise" with a capital letter is an unknown name, because matching is case-sensitive.
    for (const Row& row : {Row{"neutral", "普通回复", "普通等待"},
             Row{"question", "问题回复", "问题等待"},
             Row{"thanks", "感谢回复", "感谢等待"},
             Row{"night", "晚安回复", "晚安等待"},
             Row{"", "普通回复", "普通等待"},
             Row{"Praise", "普通回复", "普通等待"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_reply_motion_label(row.name), row.reply);
        EXPECT_EQ(_wait_motion_label(row.name), row.wait);
    }
}

} // namespace
} // namespace velquin
