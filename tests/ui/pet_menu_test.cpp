// The context menu of both pet windows: entries in order and wired to their operations, driven by a real
// right-click and a click on the popup.

#include "menu_driver.hpp"
#include "ui_harness.hpp"

#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::choose_from_context_menu;
using testing::entry_texts;

// Decodes each literal as UTF-8 and keeps the given order and any repeats, so a result can be
// compared position by position with what entry_texts reads from a menu.
QStringList utf8_list(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

// Compared as a whole list: an entry added, dropped, renamed or moved in the menu fails the tests
// until this list matches.
const QStringList kTopEntries = utf8_list({"AI 对话",
    "摸摸头",
    "动作",
    "安静模式",
    "陪伴模式",
    "活泼一下",
    "站好",
    "回到屏幕内",
    "鼠标穿透",
    "控制面板",
    "退出"});
// The two "-" items count as positions too, so moving a group boundary in the submenu fails the
// comparison just as moving an entry does.
const QStringList kActionEntries = utf8_list({"轻呼吸",
    "眨眨眼",
    "开心一下",
    "挥挥手",
    "睡一会",
    "点点头",
    "摇摇头",
    "歪头看看",
    "认真听",
    "害羞一下",
    "伸懒腰",
    "走两步",
    "-",
    "随机互动",
    "-",
    "动作巡检",
    "打招呼",
    "收到啦",
    "慢慢呼吸",
    "晚安"});

template <typename Harness> void expect_menu_entries(Harness& h)
{
    EXPECT_EQ(entry_texts(*h.shell->pet_menu().menu), kTopEntries);
    // Must be fatal, because the lines below dereference the pointer. It leaves only this helper,
    // not the calling test.
    ASSERT_NE(h.shell->pet_menu().action_menu, nullptr);
    EXPECT_EQ(h.shell->pet_menu().action_menu->menuAction()->text(), QString::fromUtf8("动作"));
    EXPECT_EQ(entry_texts(*h.shell->pet_menu().action_menu), kActionEntries);
    EXPECT_FALSE(h.shell->pet_menu().menu->isTearOffEnabled());
}

TEST(PetMenu, SameEntriesInOrderInBothWindows)
{
    {
        // The helper is shared, so the trace is what tells in a failure message which window
        // broke. The block also destroys this harness before the next one is built.
        SCOPED_TRACE("qt");
        testing::QtHarness h;
        expect_menu_entries(h);
    }
    {
        SCOPED_TRACE("fallback");
        testing::FallbackHarness h;
        expect_menu_entries(h);
    }
}

/// "鼠标穿透" is a check entry that turns the shell's switch on and off; the window is drawn fainter while on and
/// at its own opacity again after.
template <typename Harness> void expect_click_through_from_menu()
{
    Harness h;
    // Read before the switch is touched, as the baseline for both the dimming and the restoring
    // check.
    const double opacity = h.shell->pet_window()->windowOpacity();
    choose_from_context_menu(h.shell->pet_window(), QString::fromUtf8("鼠标穿透"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.shell->click_through().on(); }, 5000));
    // The limit is relative and the floor below is absolute: from 1.0 the dimmed value must lie in
    // 0.25 to 0.7. Both can hold only if the starting opacity is above about 0.36 (0.25 / 0.7).
    EXPECT_LT(h.shell->pet_window()->windowOpacity(), opacity * 0.7);
    EXPECT_GE(h.shell->pet_window()->windowOpacity(), 0.25);
    // The entry shows the switch as it is, also after the switch changed elsewhere (the tray).
    h.shell->click_through().set(false);
    EXPECT_NEAR(h.shell->pet_window()->windowOpacity(), opacity, 0.01);
    // Emitting the signal by hand runs its connected slots without opening a popup, so the entry
    // is read as a user would find it.
    h.shell->pet_menu().menu->aboutToShow();
    for (QAction* action : h.shell->pet_menu().menu->actions()) {
        if (action->text() == QString::fromUtf8("鼠标穿透")) {
            EXPECT_TRUE(action->isCheckable());
            EXPECT_FALSE(action->isChecked());
        }
    }
}

TEST(PetMenu, ClickThroughEntrySwitchesAndDimsBothWindows)
{
    {
        SCOPED_TRACE("qt");
        expect_click_through_from_menu<testing::QtHarness>();
    }
    {
        SCOPED_TRACE("fallback");
        expect_click_through_from_menu<testing::FallbackHarness>();
    }
}

template <typename Harness> void expect_stand_still_from_menu()
{
    Harness h;
    h.pet->_lively_mode(120.0);
    // Without this precondition the wait for "normal" below could succeed at once and prove
    // nothing about the entry.
    ASSERT_EQ(h.pet->schedule().activity().mode, "lively");
    QMenu* opened = nullptr;
    choose_from_context_menu(h.shell->win.get(), QString::fromUtf8("站好"), &opened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.pet->schedule().activity().mode == "normal"; }, 5000));
    EXPECT_EQ(opened, h.shell->pet_menu().menu.get()) << "the right-click opened the pet's menu";
    EXPECT_EQ(h.pet->schedule().action(), "rest");
    EXPECT_TRUE(h.pet->bubble().visible());
}

TEST(PetMenu, StandStillEntryRunsItsOperation)
{
    {
        SCOPED_TRACE("qt");
        expect_stand_still_from_menu<testing::QtHarness>();
    }
    {
        SCOPED_TRACE("fallback");
        expect_stand_still_from_menu<testing::FallbackHarness>();
    }
}

/// While a reminder shows, the menu begins with its two answers; "稍后提醒（10分钟）" keeps it for ten minutes on.
template <typename Harness> void expect_reminder_answers_in_menu()
{
    Harness h;
    h.pet->entry_submitted("1秒后提醒我喝水");
    // Two seconds on the harness clock pass the one-second reminder; the wait below then gives the
    // event loop real time to show it.
    h.clock.advance(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.pet->reminder_showing(); }, 5000));
    QMenu& menu = *h.shell->pet_menu().menu;
    menu.aboutToShow();
    EXPECT_EQ(entry_texts(menu).mid(0, 4), utf8_list({"稍后提醒（10分钟）", "知道了", "-", "AI 对话"}));
    choose_from_context_menu(h.shell->pet_window(), QString::fromUtf8("稍后提醒（10分钟）"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.pet->reminder_showing(); }, 5000));
    ASSERT_EQ(h.pet->reminders().reminders().size(), 1u);
    // Ten minutes count from the answer, not from the old due time: asked at 0 and answered at 2,
    // it is due at 602, not 601. The exact comparison needs the clock to stand still since the
    // answer.
    EXPECT_EQ(h.pet->reminders().reminders()[0].when.due, h.clock.now() + 600.0);
    menu.aboutToShow();
    EXPECT_EQ(entry_texts(menu), kTopEntries);
}

TEST(PetMenu, AShowingReminderIsAnsweredFromTheMenu)
{
    {
        SCOPED_TRACE("qt");
        expect_reminder_answers_in_menu<testing::QtHarness>();
    }
    {
        SCOPED_TRACE("fallback");
        expect_reminder_answers_in_menu<testing::FallbackHarness>();
    }
}

TEST(PetMenu, QuitFromTheQtWindowSavesThePositionAndEndsTheLoop)
{
    testing::QtHarness h;
    // The fractions show how positions are written: 321.7 must be saved as 321, where rounding
    // would give 322.
    h.drag_to(321.7, 123.2);
    std::filesystem::remove(h.position_file()); // the drag saved it; the quit must save it again
    choose_from_context_menu(h.shell->win.get(), QString::fromUtf8("退出"));
    // Exit code 99 makes a timeout fail the check for 0 below, so it can't pass for a real quit.
    QTimer::singleShot(15000, [] { QCoreApplication::exit(99); }); // a broken menu must not hang the suite
    ::testing::internal::CaptureStdout();
    const int code = h.shell->run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("[退出信息] Qt 主循环已结束"), std::string::npos);
    EXPECT_EQ(testing::TempDir::read_path(h.position_file()), "321,123");
    EXPECT_FALSE(h.shell->win->isVisible());
    EXPECT_FALSE(h.shell->chat_win->isVisible());
}

TEST(PetMenu, QuitFromTheFallbackWindowEndsTheLoopWithoutSavingThePosition)
{
    testing::FallbackHarness h;
    choose_from_context_menu(h.shell->win.get(), QString::fromUtf8("退出"));
    QTimer::singleShot(15000, [] { QCoreApplication::exit(99); });
    ::testing::internal::CaptureStdout();
    const int code = h.shell->run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("[退出信息]"), std::string::npos);
    // No drag comes first here and no file is removed, so this covers the start of the shell as
    // well as its quit.
    EXPECT_FALSE(std::filesystem::exists(h.position_file()));
    EXPECT_FALSE(h.shell->win->isVisible());
}

} // namespace
} // namespace velquin
