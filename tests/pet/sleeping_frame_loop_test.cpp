// The sleeping frame loop: it must draw and record exactly what a loop that ticks every frame draws and records,
// at the same moments, while skipping the frames in which nothing can change.

#include "pet/controller_test_support.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace velquin::testing
{
namespace
{

/// A figure with short sequences for the calm poses, the blink, talking, happy and waving, so that the picture
/// changes at many different moments.
HarnessOptions animated_pet(const std::string& engine, bool idle_life)
{
    HarnessOptions options;
    options.engine = engine;
    options.config = std::string("PET_IDLE_LIFE = ") + (idle_life ? "true" : "false");
    options.record_gaze = false;
    options.capture_workers = true;
    const auto figure = [](std::uint8_t r, std::uint8_t g, int top) {
        Figure f = coloured(r, g, 80);
        f.top = top;
        return f;
    };
    options.poses = {{"idle_1.png", figure(200, 40, 10)},
        {"idle_2.png", figure(190, 50, 12)},
        {"idle_3.png", figure(180, 60, 14)},
        {"blink_1.png", figure(40, 200, 10)},
        {"blink_2.png", figure(60, 180, 10)},
        {"happy_1.png", figure(250, 250, 10)},
        {"happy_2.png", figure(240, 230, 8)},
        {"talk_1.png", figure(30, 30, 10)},
        {"talk_2.png", figure(60, 60, 12)},
        {"wave_1.png", figure(100, 150, 10)},
        {"wave_2.png", figure(120, 170, 6)}};
    return options;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// One run of the script below: the pet, a clock in whole milliseconds and the frame timer the shell was asked for.
struct ScriptRun {
    ScriptRun(const std::string& engine, bool idle_life, bool sleeping_)
        : harness(animated_pet(engine, idle_life))
        , sleeping(sleeping_)
    {
        harness.random.seed(20261215);
        note_arming();
    }

    void set_ms(long long ms)
    {
        now_ms = ms;
        harness.clock.set(start + ms / 1000.0);
    }
    /// Remembers when the frame timer fires after the last call that armed it.
    void note_arming()
    {
        if (harness.shell->frame_timer_arms != arms_seen) {
            arms_seen = harness.shell->frame_timer_arms;
            due_ms = now_ms + harness.shell->frame_timer_ms;
        }
    }
    void deliver(const std::function<void(ScriptRun&)>& event)
    {
        event(*this);
        note_arming();
    }
    /// One frame moment: the shell's timers, then the tick (always, or only when the frame timer is due).
    void frame()
    {
        harness.shell->fire_due_timers();
        note_arming();
        if (!sleeping || due_ms <= now_ms) {
            harness.pet->_tick();
            ++ticks;
            note_arming();
        }
        const std::string status = read_text(harness.program.child("pet_status.json"));
        if (status != last_status) {
            last_status = status;
            statuses.emplace_back(now_ms, status);
        }
    }
    /// The picture on screen now.
    std::string shown() const
    {
        const auto& frames = harness.shell->frames;
        if (frames.empty()) {
            return {};
        }
        const auto bytes = frames.back().image.bytes();
        return std::string(bytes.begin(), bytes.end());
    }

    PetHarness harness;
    bool sleeping;
    double start = harness.clock.now();
    long long now_ms = 0;
    long long due_ms = 0;
    int arms_seen = 0;
    long long ticks = 0;
    std::string last_status;
    std::vector<std::pair<long long, std::string>> statuses;
};

void send_command(ScriptRun& run, const std::string& body)
{
    run.harness.program.write("pet_command.json", body);
    run.harness.pet->command_file_changed();
}

/// The pointer `dx`, `dy` from the character's head (absent: unreadable).
void point_at(ScriptRun& run, std::optional<std::pair<double, double>> offset)
{
    const Placement& place = run.harness.pet->place();
    run.harness.shell->pointer.reset();
    if (offset) {
        run.harness.shell->pointer = std::make_pair(
            place.x() + place.width() / 2.0 + offset->first, place.y() + place.height() * 0.3 + offset->second);
    }
}

struct LoopCase {
    const char* name;
    const char* engine;
    bool idle_life;
};

class SleepingFrameLoop : public ::testing::TestWithParam<LoopCase>
{
};

TEST_P(SleepingFrameLoop, DrawsAndRecordsWhatATickEveryFrameDoesAtTheSameMoments)
{
    ScriptRun every_frame(GetParam().engine, GetParam().idle_life, false);
    ScriptRun sleeping(GetParam().engine, GetParam().idle_life, true);
    constexpr long long frame_ms = 60;
    constexpr long long run_ms = 16LL * 60 * 1000; // long enough for idle talk, many idle picks and blinks

    // Outside events, at frame moments as the shells deliver them to a loop that ticks every frame.
    std::multimap<long long, std::function<void(ScriptRun&)>> script = {
        {3000, [](ScriptRun& r) { r.harness.pet->pat_head(); }},
        // The pointer comes near on each side, above and below the head, jumps across and goes away: the gaze of
        // a living rest eases toward it in steps.
        {9'000, [](ScriptRun& r) { point_at(r, std::make_pair(150.0, 0.0)); }},
        {11'040, [](ScriptRun& r) { point_at(r, std::make_pair(-200.0, 30.0)); }},
        {12'480, [](ScriptRun& r) { point_at(r, std::make_pair(10.0, -150.0)); }},
        {14'040, [](ScriptRun& r) { point_at(r, std::make_pair(-40.0, 160.0)); }},
        {15'000, [](ScriptRun& r) { point_at(r, std::make_pair(900.0, 0.0)); }},
        {17'040, [](ScriptRun& r) { point_at(r, std::make_pair(-120.0, -60.0)); }},
        {19'020, [](ScriptRun& r) { point_at(r, std::nullopt); }},
        {20'040, [](ScriptRun& r) { r.harness.pet->play_action("wave"); }},
        {41'040, [](ScriptRun& r) { r.harness.pet->play_sequence("random"); }},
        {70'020, [](ScriptRun& r) { r.harness.pet->open_chat(); }},
        {70'500, [](ScriptRun& r) { r.harness.pet->entry_submitted("今天好累啊"); }},
        {70'500,
            [](ScriptRun& r) {
                r.harness.pet->submit_conversation_text("今天好累啊", {{"mode", "send"}, {"user_message_id", "u1"}});
            }},
        {73'020,
            [](ScriptRun& r) {
                for (auto& job : r.harness.jobs) {
                    job();
                }
                r.harness.jobs.clear();
            }},
        {95'040, [](ScriptRun& r) { send_command(r, R"({"action":"play_action","pet_action":"nod"})"); }},
        {110'040,
            [](ScriptRun& r) {
                send_command(r, R"({"action":"play_reply_motion","reaction":"happy","reply":"喝口水吧。"})");
            }},
        {130'020, [](ScriptRun& r) { r.harness.pet->lively_mode(); }},
        {265'020, [](ScriptRun& r) { r.harness.pet->on_left_press(700, 600); }},
        {265'080, [](ScriptRun& r) { r.harness.pet->on_left_move(640, 560); }},
        {265'500, [](ScriptRun& r) { r.harness.pet->on_left_move(600, 520); }},
        {266'040, [](ScriptRun& r) { r.harness.pet->on_left_release(); }},
        {280'020, [](ScriptRun& r) { r.harness.pet->on_left_press(600, 520); }},
        {280'080, [](ScriptRun& r) { r.harness.pet->on_left_release(); }},
        {300'000, [](ScriptRun& r) { r.harness.pet->quiet_mode(); }},
        {305'040, [](ScriptRun& r) { point_at(r, std::make_pair(900.0, 0.0)); }},
        {308'460, [](ScriptRun& r) { point_at(r, std::make_pair(120.0, -40.0)); }},
        {311'100, [](ScriptRun& r) { point_at(r, std::make_pair(-130.0, 20.0)); }},
        {314'040, [](ScriptRun& r) { point_at(r, std::nullopt); }},
        {420'000, [](ScriptRun& r) { r.harness.pet->normal_mode(); }},
        {430'020, [](ScriptRun& r) { r.harness.pet->play_action("edge_peek"); }},
        {460'020, [](ScriptRun& r) { r.harness.pet->bring_back_to_screen(); }},
    };

    for (const auto& [ms, event] : script) {
        EXPECT_EQ(ms % frame_ms, 0) << "an event at " << ms << " ms falls between frame moments and never comes";
    }
    long long mismatches = 0;
    for (long long ms = frame_ms; ms <= run_ms; ms += frame_ms) {
        for (ScriptRun* run : {&every_frame, &sleeping}) {
            run->set_ms(ms);
            const auto [first, last] = script.equal_range(ms);
            for (auto it = first; it != last; ++it) {
                run->deliver(it->second);
            }
            run->frame();
        }
        if (every_frame.shown() != sleeping.shown()) {
            ADD_FAILURE() << "different pictures at " << ms << " ms: action "
                          << every_frame.harness.pet->schedule().action() << " / "
                          << sleeping.harness.pet->schedule().action();
            if (++mismatches >= 5) {
                break;
            }
        }
    }
    EXPECT_EQ(sleeping.statuses, every_frame.statuses);
    EXPECT_EQ(sleeping.harness.shell->bubbles, every_frame.harness.shell->bubbles);
    EXPECT_EQ(sleeping.harness.shell->moves.back(), every_frame.harness.shell->moves.back());
    // The run saw what it was meant to: blinks, idle talk, the reply, a drag; and the sleeping loop slept.
    EXPECT_GT(every_frame.statuses.size(), 900u);
    EXPECT_GT(every_frame.harness.shell->bubbles.size(), 12u);
    // Living rest reads the pointer a few times a second and breathes; the still rest sleeps far longer.
    const long long factor = GetParam().idle_life ? 2 : 4;
    EXPECT_LT(sleeping.ticks * factor, every_frame.ticks) << sleeping.ticks << " of " << every_frame.ticks;
}

INSTANTIATE_TEST_SUITE_P(Shells,
    SleepingFrameLoop,
    ::testing::Values(LoopCase{"qt_living", "qt", true},
        LoopCase{"fallback_living", "fallback", true},
        LoopCase{"qt_still", "qt", false},
        LoopCase{"fallback_still", "fallback", false}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(SleepingFrameLoop, AStillPetSleepsUntilItsNextStatusWriteAndWakesAtOnceForOutsideInput)
{
    HarnessOptions options;
    options.record_gaze = false;
    options.config = "PET_IDLE_LIFE = false";
    PetHarness h(options);
    h.without_blinks();
    h.pet->_stand_still();
    h.run_for(1.2, 0.06); // the switch to the rest pose has finished
    // Standing still with no sequences: nothing changes until the status write a second after the last one.
    EXPECT_GT(h.shell->frame_timer_ms, 500);
    EXPECT_LE(h.shell->frame_timer_ms, 1020);

    h.clock.advance(0.3);
    h.pet->pat_head();
    EXPECT_EQ(h.shell->frame_timer_ms, 0) << "input wakes a sleeping loop at once";
}

} // namespace
} // namespace velquin::testing
