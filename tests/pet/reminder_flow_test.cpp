// The pet's reminders and focus timer under a fake clock, in a zone with summer time: a request is answered by the
// pet itself and kept in the file, the reminder comes once at its time through one timer, a snooze brings it back
// ten minutes later, a daily one comes every day, missed ones are told once at the next start, one due while the
// pet steps aside waits for it in the file, and a focus period keeps the pet quiet until its end.

#include "chat/reminder_store.hpp"
#include "common/atomic_file.hpp"
#include "pet/controller_test_support.hpp"
#include "support/env_guard.hpp"

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>

namespace velquin::testing
{
namespace
{

class Reminders : public ::testing::Test
{
protected:
    Reminders() { ::tzset(); }
    ~Reminders() override
    {
        tz_.reset();
        ::tzset();
    }

    static HarnessOptions options()
    {
        HarnessOptions options;
        options.capture_workers = true; // a reminder request must start no AI worker
        return options;
    }
    /// Moves the clock on, fires the timers that came due and runs a tick, as the event loop would.
    static void pass(PetHarness& h, double seconds)
    {
        h.clock.advance(seconds);
        h.shell->fire_due_timers();
        h.pet->_tick();
    }
    static long shown(const PetHarness& h, const std::string& text)
    {
        return std::count(h.shell->bubbles.begin(), h.shell->bubbles.end(), text);
    }
    static std::vector<Reminder> kept(const PetHarness& h)
    {
        return ReminderStore(h.program.child("pet_reminders.json")).load().reminders;
    }
    static std::string wall(double moment)
    {
        const auto whole = static_cast<std::time_t>(moment);
        std::tm parts{};
        ::localtime_r(&whole, &parts);
        char buffer[64];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M %Z", &parts);
        return buffer;
    }

    std::optional<EnvGuard> tz_{std::in_place, "TZ", "Europe/Berlin"};
};

// The harness's clock starts on Tuesday 2023-11-14 at 23:13:20 in Berlin.

TEST_F(Reminders, ARequestIsAnsweredLocallyAndTheReminderComesOnceThroughOneTimer)
{
    PetHarness h(options());
    pass(h, 1.0);
    h.pet->entry_submitted("十分钟后提醒我喝水");
    EXPECT_EQ(h.shell->bubbles.back(), "好，10分钟后（晚上11:23）提醒你喝水。");
    EXPECT_TRUE(h.jobs.empty());
    ASSERT_EQ(kept(h).size(), 1u);
    EXPECT_EQ(kept(h)[0].text, "喝水");
    // The loop sleeps until then: one timer for the whole wait.
    EXPECT_TRUE(h.shell->has_timer(600000));

    pass(h, 599.0);
    EXPECT_EQ(shown(h, "到时间啦：喝水。"), 0);
    pass(h, 1.0);
    EXPECT_EQ(shown(h, "到时间啦：喝水。"), 1);
    EXPECT_TRUE(h.shell->bubble_visible);
    EXPECT_EQ(h.pet->schedule().action(), "wave"); // the attention motion
    EXPECT_TRUE(h.shell->has_timer(20000)); // it stays longer than an ordinary bubble
    EXPECT_TRUE(kept(h).empty());
    EXPECT_TRUE(h.pet->reminder_showing());

    // Never twice: not later, not when the clock is set back past it.
    for (int i = 0; i < 30; ++i) {
        pass(h, 60.0);
    }
    h.clock.advance(-3600.0);
    for (int i = 0; i < 30; ++i) {
        pass(h, 60.0);
    }
    EXPECT_EQ(shown(h, "到时间啦：喝水。"), 1);
}

TEST_F(Reminders, ASnoozeComesAgainTenMinutesLaterAndKnowingItEndsIt)
{
    struct Row {
        const char* name;
        std::function<void(PetHarness&)> snooze;
    };
    const Row rows[] = {
        {"the menu", [](PetHarness& h) { h.pet->snooze_reminder(); }},
        {"typed", [](PetHarness& h) { h.pet->entry_submitted("稍后提醒（10分钟）"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PetHarness h(options());
        h.pet->entry_submitted("一刻钟后提醒我关火");
        pass(h, 900.0);
        ASSERT_EQ(shown(h, "到时间啦：关火。"), 1);
        row.snooze(h);
        EXPECT_EQ(h.shell->bubbles.back(), "好，10分钟后再提醒你。");
        ASSERT_EQ(kept(h).size(), 1u);
        pass(h, 599.0);
        EXPECT_EQ(shown(h, "到时间啦：关火。"), 1);
        pass(h, 1.0);
        EXPECT_EQ(shown(h, "到时间啦：关火。"), 2);

        // "知道了" answers the reminder; afterwards it is an ordinary message again.
        h.pet->entry_submitted("知道了");
        EXPECT_FALSE(h.pet->reminder_showing());
        EXPECT_TRUE(h.jobs.empty());
        pass(h, 30.0);
        h.pet->entry_submitted("知道了");
        EXPECT_EQ(h.jobs.size(), 1u);
    }
}

TEST_F(Reminders, ADailyReminderComesEachDayAcrossTheChangeOfSummerTime)
{
    PetHarness h(options());
    // Saturday 2024-03-30, 12:00 CET; summer time begins the next night.
    h.clock.set(1711796400.0);
    pass(h, 1.0);
    h.pet->entry_submitted("每天早上8点提醒我吃药");
    EXPECT_EQ(h.shell->bubbles.back(), "好，每天早上8:00提醒你吃药。");
    std::vector<std::string> came;
    for (int hour = 0; hour < 3 * 24; ++hour) {
        const std::size_t before = h.shell->bubbles.size();
        pass(h, 3600.0);
        for (std::size_t i = before; i < h.shell->bubbles.size(); ++i) {
            if (h.shell->bubbles[i] == "到时间啦：吃药。") {
                came.push_back(wall(h.clock.now()));
            }
        }
    }
    // Hourly steps from 12:00:01: each day's first step after 8:00 on its wall clock, also after the night that
    // was an hour shorter.
    const std::vector<std::string> expected = {
        "2024-03-31 08:00 CEST", "2024-04-01 08:00 CEST", "2024-04-02 08:00 CEST"};
    EXPECT_EQ(came, expected);
    ASSERT_EQ(kept(h).size(), 1u);
    EXPECT_EQ(wall(kept(h)[0].when.due), "2024-04-03 08:00 CEST");
}

TEST_F(Reminders, RemindersMissedWhileThePetWasNotRunningAreToldOnceAtTheNextStart)
{
    HarnessOptions later = options();
    later.start = false;
    PetHarness h(later);
    const double now = h.clock.now();
    Reminder once;
    once.id = "aaaaaaaaaaaa";
    once.text = "交报告";
    once.when.due = now - 7200.0;
    once.when.hour = 21;
    once.when.minute = 13;
    Reminder daily;
    daily.id = "bbbbbbbbbbbb";
    daily.text = "睡觉";
    daily.when.repeat = ReminderRepeat::Daily;
    daily.when.hour = 23;
    daily.when.minute = 0;
    daily.when.due = now - 800.0;
    Reminder coming;
    coming.id = "cccccccccccc";
    coming.text = "开会";
    coming.when.due = now + 86400.0;
    ReminderStore(h.program.child("pet_reminders.json")).save({once, daily, coming});

    h.pet->start(*h.shell);
    pass(h, 0.5);
    // Until the greeting's moment they are still in the file: a pet killed now tells them next time.
    EXPECT_EQ(kept(h).size(), 3u);
    pass(h, 0.5);
    const std::string told = "你不在的时候：晚上9:13 交报告；晚上11:00 睡觉。";
    EXPECT_EQ(shown(h, told), 1);
    EXPECT_EQ(std::count(h.shell->bubbles.begin(), h.shell->bubbles.end(), "我在。"), 0);
    const std::vector<Reminder> left = kept(h);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].text, "睡觉");
    EXPECT_EQ(wall(left[0].when.due), "2023-11-15 23:00 CET");
    for (int i = 0; i < 20; ++i) {
        pass(h, 60.0);
    }
    EXPECT_EQ(shown(h, told), 1);
}

TEST_F(Reminders, OneDueWhileThePetStepsAsideWaitsInTheFileAndShowsWhenItComesBack)
{
    PetHarness h(options());
    // Stepped aside from the start: nothing was missed, so what comes later is an ordinary reminder.
    h.pet->fullscreen_in_front(true);
    pass(h, 1.0);
    h.pet->entry_submitted("5分钟后提醒我起来走走");
    for (int i = 0; i < 10; ++i) {
        pass(h, 60.0);
    }
    EXPECT_EQ(shown(h, "到时间啦：起来走走。"), 0);
    EXPECT_EQ(kept(h).size(), 1u); // a kill now loses nothing
    h.pet->fullscreen_in_front(false);
    EXPECT_FALSE(h.shell->pet_hidden);
    EXPECT_EQ(h.shell->bubbles.back(), "到时间啦：起来走走。");
    EXPECT_TRUE(kept(h).empty());
}

TEST_F(Reminders, CancellingAndThePanelsCommands)
{
    PetHarness h(options());
    pass(h, 1.0);
    h.pet->entry_submitted("明天早上8点提醒我交报告");
    h.pet->entry_submitted("每天晚上11点半提醒我喝水");
    h.pet->entry_submitted("取消喝水的提醒");
    EXPECT_EQ(h.shell->bubbles.back(), "好，取消了1个提醒：喝水。");
    h.pet->entry_submitted("取消跑步的提醒");
    EXPECT_EQ(h.shell->bubbles.back(), "没有找到“跑步”的提醒。");
    h.pet->entry_submitted("明天提醒我开会");
    EXPECT_EQ(h.shell->bubbles.back(), REMINDER_TIME_FORMS);
    ASSERT_EQ(kept(h).size(), 1u);
    EXPECT_TRUE(h.jobs.empty());

    h.send_command(R"({"action": "add_reminder", "text": "开周会", "when": "下周一上午10点", "created_at": )"
        + std::to_string(h.clock.now()) + "}");
    EXPECT_EQ(h.shell->bubbles.back(), "好，周一上午10:00提醒你开周会。");
    h.send_command(R"({"action": "add_reminder", "text": "开周会", "when": "某天", "created_at": )"
        + std::to_string(h.clock.now()) + "}");
    EXPECT_EQ(h.shell->bubbles.back(), REMINDER_TIME_FORMS);
    ASSERT_EQ(kept(h).size(), 2u);
    h.send_command(R"({"action": "list_reminders", "created_at": )" + std::to_string(h.clock.now()) + "}");
    EXPECT_EQ(h.shell->bubbles.back(), "你的提醒：\n明天早上8:00 交报告\n周一上午10:00 开周会");
    h.send_command(R"({"action": "delete_reminder", "id": ")" + kept(h)[0].id + R"(", "created_at": )"
        + std::to_string(h.clock.now()) + "}");
    ASSERT_EQ(kept(h).size(), 1u);
    EXPECT_EQ(kept(h)[0].text, "开周会");

    // In the conversation window the answer arrives as its reply, after the window took the message.
    EXPECT_TRUE(h.pet->submit_conversation_text("不用提醒了", {{"id", "m1"}}));
    EXPECT_TRUE(h.shell->finished_replies.empty());
    pass(h, 0.05);
    ASSERT_EQ(h.shell->finished_replies.size(), 1u);
    EXPECT_EQ(h.shell->finished_replies[0].first, "好，取消了提醒：周一上午10:00 开周会。");
    EXPECT_TRUE(kept(h).empty());
    EXPECT_TRUE(h.jobs.empty());
}

TEST_F(Reminders, AFocusPeriodIsQuietForItsLengthThenSuggestsABreak)
{
    PetHarness h(options());
    pass(h, 1.0);
    h.pet->entry_submitted("专注25分钟");
    EXPECT_EQ(h.shell->bubbles.back(), "好，专注25分钟，我安静陪你。");
    EXPECT_EQ(h.pet->schedule().activity().mode, "quiet");
    EXPECT_FALSE(h.pet->schedule().activity().idle_talk);
    pass(h, 1.0);
    const std::string status = read_file_bytes(h.program.child("pet_status.json"));
    EXPECT_NE(status.find("\"focus_until\": "), std::string::npos);

    pass(h, 25 * 60.0 - 3.0);
    EXPECT_EQ(shown(h, "休息5分钟吧。"), 0);
    pass(h, 2.0);
    EXPECT_EQ(shown(h, "休息5分钟吧。"), 1);
    EXPECT_EQ(h.pet->schedule().activity().mode, "normal");
    pass(h, 2.0);
    EXPECT_EQ(read_file_bytes(h.program.child("pet_status.json")).find("focus_until"), std::string::npos);

    // Ended early, by message or by the panel.
    h.pet->entry_submitted("番茄钟");
    h.pet->entry_submitted("结束专注");
    EXPECT_EQ(h.shell->bubbles.back(), "好，专注结束。");
    EXPECT_EQ(h.pet->schedule().activity().mode, "normal");
    h.send_command(R"({"action": "start_focus", "minutes": 1, "created_at": )" + std::to_string(h.clock.now()) + "}");
    EXPECT_EQ(h.pet->schedule().activity().mode, "quiet");
    h.send_command(R"({"action": "stop_focus", "created_at": )" + std::to_string(h.clock.now()) + "}");
    EXPECT_EQ(h.pet->schedule().activity().mode, "normal");
    pass(h, 120.0);
    EXPECT_EQ(shown(h, "休息5分钟吧。"), 1);
    EXPECT_TRUE(h.jobs.empty());
}

TEST_F(Reminders, AClockTimeFollowsAChangeOfTimeZone)
{
    PetHarness h(options());
    pass(h, 1.0);
    h.pet->entry_submitted("明天早上8点提醒我交报告");
    ASSERT_EQ(kept(h).size(), 1u);
    EXPECT_EQ(wall(kept(h)[0].when.due), "2023-11-15 08:00 CET");
    h.pet->entry_submitted("三小时后提醒我出门");

    EnvGuard moved("TZ", "Asia/Shanghai");
    pass(h, 61.0);
    ::tzset();
    const std::vector<Reminder> after = kept(h);
    ASSERT_EQ(after.size(), 2u);
    // 8:00 stays 8:00 on the new clock; a span stays the same moment.
    EXPECT_EQ(wall(after[0].when.due), "2023-11-15 08:00 CST");
    EXPECT_EQ(after[1].text, "出门");
    EXPECT_EQ(after[1].when.due, 1700000000.0 + 1.0 + 3 * 3600.0);
}

} // namespace
} // namespace velquin::testing
