// The panel's reminders card over a reminders file the pet wrote: its rows in words, "新建" that checks the time
// before anything is sent, "删除" that names the reminder by id, and the focus buttons; all through the panel's
// command sender.

#include "chat/reminder_store.hpp"
#include "panel/widgets/reminders_card.hpp"
#include "panel_app.hpp"
#include "support/env_guard.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <ctime>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

// Each test clicks real buttons of a RemindersCard and reads back its rows, its problem label or
// the commands it tried to send. The fixture pins the time zone and the clock, writes two
// reminders to a temporary file and only then builds the card on that path. The card's send hook
// appends to `sent`, so the tests can check which command a click produced, and that a refused
// entry produced none.
QPushButton* button_named(QWidget& root, const QString& text, int index = 0)
{
    // Counted only on a text match, because `&&` stops before `seen++` otherwise; index 1 is
    // therefore the second button with this very text.
    int seen = 0;
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text && seen++ == index) {
            return button;
        }
    }
    return nullptr;
}

class RemindersCardTest : public ::testing::Test
{
protected:
    // Members are initialised before this body, so TZ is already set when tzset reads it. The file
    // is saved before the card exists because the first test reads the rows without calling
    // refresh.
    RemindersCardTest()
    {
        ::tzset();
        testing::panel_test_application();
        Reminder daily;
        daily.id = "d1d1d1d1d1d1";
        daily.text = "睡觉";
        daily.when.repeat = ReminderRepeat::Daily;
        daily.when.hour = 23;
        daily.when.minute = 0;
        // 22:00 plus 3600 s is 23:00, the same moment as the hour and minute above.
        daily.when.due = clock->now() + 3600.0;
        Reminder once;
        // The text stays empty, so the row has to show the placeholder wording.
        once.id = "o1o1o1o1o1o1";
        once.when.due = clock->now() + 600.0;
        once.when.span_seconds = 600.0;
        ReminderStore(path).save({daily, once});
        card_ = std::make_unique<RemindersCard>(RemindersCardHooks{path, clock, [this](const RemoteCommand& command) {
                                                                       sent.push_back(command.command);
                                                                       return true;
                                                                   }});
    }
    ~RemindersCardTest() override
    {
        // Released by hand: members are destroyed only after this body, too late for the tzset
        // that follows.
        tz_.reset();
        ::tzset();
    }

    std::optional<testing::EnvGuard> tz_{std::in_place, "TZ", "Asia/Shanghai"};
    testing::TempDir dir;
    std::string path = dir.child("pet_reminders.json");
    // Saturday 2027-01-02, 22:00 in Shanghai.
    std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>(1798898400.0);
    std::vector<PetCommand> sent;
    // Declared last so that it is destroyed first, while `sent`, which its hook writes to, still
    // exists.
    std::unique_ptr<RemindersCard> card_;
    RemindersCard& card() { return *card_; }
};

TEST_F(RemindersCardTest, ListsEachReminderWithItsTimeTextAndRepeat)
{
    // The one-off reminder was saved second but is due first (22:10 before 23:00), so it leads the
    // list.
    EXPECT_EQ(card().shown_rows(), QStringList({"晚上10:10 | （到时间叫你） | 一次", "每天晚上11:00 | 睡觉 | 每天"}));
    // A reminder the pet has taken leaves the list at the next look.
    ReminderStore(path).save({});
    card().refresh();
    EXPECT_TRUE(card().shown_rows().isEmpty());
}

TEST_F(RemindersCardTest, NewChecksTheTimeBeforeSendingAndDeleteNamesTheReminder)
{
    card().when_entry()->setText("某个时候");
    card().text_entry()->setText("开会");
    button_named(card(), "新建")->click();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(card().problem_label()->isHidden());
    EXPECT_NE(card().problem_label()->text().toStdString().find("明天早上8点"), std::string::npos);
    EXPECT_EQ(card().text_entry()->text(), "开会"); // nothing typed is lost

    // The blanks around the time must be gone in the command that is sent.
    card().when_entry()->setText(" 明天下午3点 ");
    button_named(card(), "新建")->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, CommandName::AddReminder);
    EXPECT_EQ(sent[0].text, "开会");
    EXPECT_EQ(sent[0].fields.at("when"), "明天下午3点");
    EXPECT_TRUE(card().problem_label()->isHidden());
    EXPECT_TRUE(card().when_entry()->text().isEmpty());

    // Index 1 is the second row's button, which belongs to the daily reminder.
    button_named(card(), "删除", 1)->click();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].name, CommandName::DeleteReminder);
    EXPECT_EQ(sent[1].fields.at("id"), "d1d1d1d1d1d1");

    button_named(card(), "专注25分钟")->click();
    button_named(card(), "结束专注")->click();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].name, CommandName::StartFocus);
    EXPECT_EQ(sent[2].fields.at("minutes"), 25);
    EXPECT_EQ(sent[3].name, CommandName::StopFocus);
}

} // namespace
} // namespace velquin::panel
