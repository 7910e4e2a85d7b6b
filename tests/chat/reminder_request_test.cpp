// Messages about reminders and the focus timer recognised locally: what each asks, the reminder's text and time,
// the confirmation that says the time back, and messages that are left to the chat.

#include "chat/reminder_request.hpp"
#include "support/env_guard.hpp"

#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace velquin
{
namespace
{

// Pins the process to Shanghai time, so that hours and day words in the expected texts do not
// depend on the machine's zone. TZ and the C library's cached zone are separate, hence a tzset
// after each change.
class ReminderMessages : public ::testing::Test
{
protected:
    // Members are initialised before this body runs, so tzset already sees the TZ set by tz_.
    ReminderMessages() { ::tzset(); }
    ~ReminderMessages() override
    {
        // The guard must end before tzset. Left to normal member destruction it would end after
        // this body, and the C library would keep Shanghai for later tests.
        tz_.reset();
        ::tzset();
    }
    // Held in an optional only so the destructor can end it early; in_place builds the guard
    // directly, without a temporary whose destruction would touch TZ too.
    std::optional<testing::EnvGuard> tz_{std::in_place, "TZ", "Asia/Shanghai"};
};

// Saturday 2027-01-02, 10:00 in Shanghai.
const double NOW = 1798855200.0;

TEST_F(ReminderMessages, RequestsToKeepAReminderAreConfirmedWithTheTimeInWords)
{
    struct Row {
        const char* message;
        const char* text;
        const char* confirmation;
    };
    // Expected words follow from NOW, Saturday 10:00. A bare "3点" is the next three o'clock,
    // 15:00, and "下周一" is 4 January, two days on, so it is said back as "后天". With no text, as in
    // "半小时后叫我", the sentence ends in "叫你".
    const Row rows[] = {
        {"十分钟后提醒我喝水", "喝水", "好，10分钟后（上午10:10）提醒你喝水。"},
        {"提醒我3点开会", "开会", "好，下午3:00提醒你开会。"},
        {"明天早上8点提醒我交报告", "交报告", "好，明天早上8:00提醒你交报告。"},
        {"每天晚上11点提醒我睡觉", "睡觉", "好，每天晚上11:00提醒你睡觉。"},
        {"半小时后叫我", "", "好，30分钟后（上午10:30）叫你。"},
        {"请在明天下午两点半提醒我，给妈妈打电话。", "给妈妈打电话", "好，明天下午2:30提醒你给妈妈打电话。"},
        {"明天提醒我9点交周报", "交周报", "好，明天上午9:00提醒你交周报。"},
        {"提醒我十五分钟后关火", "关火", "好，15分钟后（上午10:15）提醒你关火。"},
        {"工作日早上8点半提醒我打卡", "打卡", "好，工作日早上8:30提醒你打卡。"},
        {"每周五下午5点提醒我写周报", "写周报", "好，每周五下午5:00提醒你写周报。"},
        {"提醒我下周一上午10点去面试", "去面试", "好，后天上午10:00提醒你去面试。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const ReminderRequest request = recognise_reminder_request(row.message, NOW);
        // A fatal check, because text and time mean nothing for another intent; it ends the whole
        // test, so later rows do not run.
        ASSERT_EQ(request.intent, ReminderIntent::Add) << request.refusal;
        EXPECT_EQ(request.text, row.text);
        // The confirmation needs the same NOW as the recogniser, since words such as "明天" are
        // relative to it.
        EXPECT_EQ(reminder_confirmation(request.when, request.text, NOW), row.confirmation);
    }
}

TEST_F(ReminderMessages, OtherRequestsAndMessagesLeftToTheChat)
{
    struct Row {
        const char* message;
        ReminderIntent intent;
        const char* text = "";
        bool all = false;
        int minutes = 0;
    };
    // Fields a row leaves out must come back as their defaults, so a stray text or minute count
    // fails as well. A focus request without a length gets 25 minutes. Several of the last rows
    // contain trigger words, such as "专注" in "专注力" or "叫我" before a name, and must still not
    // match.
    const Row rows[] = {
        {"取消喝水的提醒", ReminderIntent::Cancel, "喝水"},
        {"删掉开会提醒", ReminderIntent::Cancel, "开会"},
        {"别提醒我喝水了", ReminderIntent::Cancel, "喝水"},
        {"取消所有提醒", ReminderIntent::Cancel, "", true},
        {"不用提醒了", ReminderIntent::CancelLatest},
        {"取消提醒。", ReminderIntent::CancelLatest},
        {"有哪些提醒？", ReminderIntent::List},
        {"稍后提醒（10分钟）", ReminderIntent::Snooze},
        {"等会儿再提醒我", ReminderIntent::Snooze},
        {"知道了", ReminderIntent::Acknowledge},
        {"专注25分钟", ReminderIntent::FocusStart, "", false, 25},
        {"番茄钟", ReminderIntent::FocusStart, "", false, 25},
        {"开始专注", ReminderIntent::FocusStart, "", false, 25},
        {"专注一小时", ReminderIntent::FocusStart, "", false, 60},
        {"来个40分钟的番茄钟", ReminderIntent::FocusStart, "", false, 40},
        {"结束专注", ReminderIntent::FocusStop},
        // Not about reminders: these go to the chat.
        {"专注力不好怎么办", ReminderIntent::None},
        {"以后叫我小明", ReminderIntent::None},
        {"谢谢你提醒我喝水", ReminderIntent::None},
        {"今天天气怎么样", ReminderIntent::None},
        {"3点了", ReminderIntent::None},
        {"", ReminderIntent::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const ReminderRequest request = recognise_reminder_request(row.message, NOW);
        EXPECT_EQ(request.intent, row.intent);
        EXPECT_EQ(request.text, row.text);
        EXPECT_EQ(request.all, row.all);
        EXPECT_EQ(request.focus_minutes, row.minutes);
    }
}

TEST_F(ReminderMessages, TimesNotUnderstoodAreRefusedWithTheFormsThatWork)
{
    struct Row {
        const char* message;
        const char* refusal;
    };
    // A missing clock time, even with a day named, gets the list of forms; a time that was read
    // but cannot be used gets its own reason. Naming today prevents a roll to tomorrow, so 8:00 is
    // past at 10:00.
    const Row rows[] = {
        {"提醒我", REMINDER_TIME_FORMS},
        {"提醒我开会", REMINDER_TIME_FORMS},
        {"明天提醒我开会", REMINDER_TIME_FORMS},
        {"你能提醒我吗", REMINDER_TIME_FORMS},
        {"提醒我25点开会", "没有这个钟点呀，换一个时间吧。"},
        {"今天早上8点提醒我跑步", "这个时间已经过去了，换一个还没到的时间吧。"},
        {"专注500分钟", "专注时间可以是1到240分钟，比如“专注25分钟”。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const ReminderRequest request = recognise_reminder_request(row.message, NOW);
        EXPECT_EQ(request.intent, ReminderIntent::Refused);
        EXPECT_EQ(request.refusal, row.refusal);
    }
    // The example offered to the user is also the first row of the confirmation test, so it is
    // known to work.
    EXPECT_NE(std::string(REMINDER_TIME_FORMS).find("十分钟后提醒我喝水"), std::string::npos);
}

} // namespace
} // namespace velquin
