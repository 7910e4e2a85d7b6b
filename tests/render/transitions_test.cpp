/*
 * Checks how the picture changes from one action to the next. A table covers the functions that
 * choose the length and kind of a change, and a fixture then drives _render_with_transition with a
 * fake renderer and a clock passed in by hand. The state carries the previous action and the last
 * picture from call to call, so the order and times of the draws matter.
 */
#include "render/transitions.hpp"

#include <gtest/gtest.h>

namespace velquin::render
{
namespace
{

TEST(TransitionPolicy, KindAndLength)
{
    struct Row {
        std::optional<std::string_view> previous;
        std::optional<std::string_view> next;
        double seconds;
        bool masked;
        bool pose_switch;
    };
    // The three answers are separate: rest to rest lasts 0 seconds yet is masked, and rest to no
    // action lasts 0 with both flags set. Changes into blink and out of blink or drag have no
    // length and no flag.
    const std::vector<Row> rows = {
        {"rest", "breathe", 0.14, true, false},
        {"rest", "wave", 0.26, true, true},
        {"breathe", "sleep", 0.26, true, true},
        {"look", "happy", 0.2, true, true},
        {"rest", "blink", 0.0, false, false},
        {"blink", "look", 0.0, false, false},
        {"drag", "wave", 0.0, false, false},
        {"rest", "rest", 0.0, true, false},
        {"rest", std::nullopt, 0.0, true, true},
        {std::nullopt, "rest", 0.2, true, true},
        {"typing", "look", 0.26, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.previous.value_or("<none>")) + " -> " + std::string(row.next.value_or("<none>")));
        EXPECT_DOUBLE_EQ(_visual_transition_seconds(row.previous, row.next), row.seconds);
        EXPECT_EQ(_use_masked_visual_transition(row.previous, row.next), row.masked);
        EXPECT_EQ(_use_pose_switch_transition(row.previous, row.next), row.pose_switch);
    }
}

/// A renderer that draws each action as a one-colour square, remembering its calls.
struct FakeRender {
    // Kept in call order, so a test can see which action was rendered first and with which time.
    std::vector<std::pair<std::string, double>> calls;
    int size = 20;
    RendererFrame operator()(const std::string& action, double t, double)
    {
        calls.emplace_back(action, t);
        // Thirty per letter: rest, wave and drag give 120, blink 150, listen 180 and breathe 210.
        // Names of nine letters or more would overflow the byte. The square reaches the bottom
        // row, so a lift of one pixel leaves that row empty.
        const std::uint8_t shade = static_cast<std::uint8_t>(action.size() * 30);
        Image image(size, size);
        for (int y = 4; y < size; ++y) {
            for (int x = 4; x < size - 4; ++x) {
                image.set_pixel(x, y, Rgba{shade, 0, 0, 255});
            }
        }
        return RendererFrame{image, static_cast<int>(action.size()), 1};
    }
};

class RenderWithTransition : public ::testing::Test
{
protected:
    RendererFrame draw(const std::string& action, double now, std::optional<double> override = std::nullopt)
    {
        // Going through this records the calls in the fixture's own fake and lets a test change
        // its size between draws.
        const RenderCall call = [this](const std::string& a, double t, double d) { return fake(a, t, d); };
        RendererFrame frame = _render_with_transition(state, call, action, 0.016, override, 3.0, now);
        // The next change starts from this stored frame; without it the previous action would have
        // to be rendered again.
        state._last_render_frame = frame;
        return frame;
    }
    FakeRender fake;
    VisualTransitionState state{"rest", 100.0};
};

TEST_F(RenderWithTransition, PoseSwitchHoldsOldPictureThenHops)
{
    const RendererFrame rest = draw("rest", 100.0);
    EXPECT_FALSE(state._visual_prev_action);
    // The change starts the clock: its first frame still shows the old picture, with the new frame's offsets.
    const RendererFrame start = draw("listen", 100.0);
    // The old picture goes with offset 6, the letter count of listen, so image and offsets come
    // from different frames here.
    EXPECT_TRUE(start.image.same_pixels(rest.image));
    EXPECT_EQ(start.offset_y, 6);
    EXPECT_DOUBLE_EQ(state._visual_transition_duration, 0.26);
    EXPECT_TRUE(draw("listen", 100.05).image.same_pixels(rest.image));
    // Just past the midpoint: the new picture, lifted by one pixel.
    const RendererFrame middle = draw("listen", 100.14);
    EXPECT_EQ(middle.image.pixel(10, 18).r, 180);
    EXPECT_EQ(middle.image.pixel(10, 19).a, 0);
    // Late in the switch the hop is over.
    EXPECT_EQ(draw("listen", 100.2).image.pixel(10, 19).a, 255);
    // The finished change is cleared by a draw after its end, not by time passing alone.
    draw("listen", 100.5);
    EXPECT_FALSE(state._visual_prev_action);
}

TEST_F(RenderWithTransition, FoundationPosesCrossFade)
{
    draw("rest", 100.0);
    draw("breathe", 100.0);
    const RendererFrame blended = draw("breathe", 100.07);
    EXPECT_DOUBLE_EQ(state._visual_transition_duration, 0.14);
    EXPECT_TRUE(state._visual_transition_masked);
    // Halfway through the 0.14 seconds the shade must lie strictly between 120 for rest and 210
    // for breathe.
    const auto r = blended.image.pixel(10, 10).r;
    EXPECT_GT(r, 120);
    EXPECT_LT(r, 210);
}

TEST_F(RenderWithTransition, BlinkAndDragSwitchAtOnce)
{
    draw("rest", 100.0);
    EXPECT_EQ(draw("blink", 100.01, 0.5).image.pixel(10, 10).r, 150);
    EXPECT_EQ(fake.calls.back().second, 0.5); // the override replaces the action time
    EXPECT_EQ(draw("drag", 100.02).image.pixel(10, 10).r, 120);
}

TEST_F(RenderWithTransition, FirstChangeWithoutPictureRendersPreviousLive)
{
    // No draw came before, so there is no stored picture of rest: the new action is rendered
    // first, then rest to supply the old side.
    draw("wave", 100.05);
    ASSERT_GE(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].first, "wave");
    EXPECT_EQ(fake.calls[1].first, "rest");
}

TEST_F(RenderWithTransition, DifferentSizesShowNewFrameAndExpire)
{
    draw("rest", 100.0);
    fake.size = 24;
    const RendererFrame frame = draw("wave", 100.02);
    // A 20 pixel picture does not fit a 24 pixel one, so the new frame shows at once, while the
    // change itself stays open until its time is up.
    EXPECT_EQ(frame.image.width(), 24);
    EXPECT_TRUE(state._visual_prev_action);
    draw("wave", 101.0);
    EXPECT_FALSE(state._visual_prev_action);
}

} // namespace
} // namespace velquin::render
