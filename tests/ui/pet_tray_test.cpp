// The tray icon's menu on the offscreen platform (no tray there, so the icon never shows; its menu and wiring are
// the same): entries in order, each acting on the pet through the controller's door or the window's own switches,
// in both windows and across a change of window. The user's hide keeps bubbles away and ends with a call back.

#include "menu_driver.hpp"
#include "ui/compositor_shell.hpp"
#include "ui/pet_tray.hpp"
#include "ui_harness.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::entry_texts;
using testing::menu_entry;

template <typename Shell> ui::TrayHooks hooks_of(Shell& shell)
{
    return {&shell.click_through(),
        [&shell] { return shell.user_hidden(); },
        [&shell](bool hidden) { shell.set_user_hidden(hidden); }};
}

void choose(ui::PetTray& tray, const char* text)
{
    QAction* entry = menu_entry(tray.menu(), QString::fromUtf8(text));
    ASSERT_NE(entry, nullptr) << text;
    entry->trigger();
}

template <typename Harness> void expect_tray_acts(QWidget* (*pet_window)(Harness&), QWidget* (*bubble)(Harness&))
{
    Harness h;
    ui::PetTray tray(*h.pet, hooks_of(*h.shell), QIcon(QPixmap(16, 16)));
    QStringList expected;
    for (const char* text : {"显示/隐藏", "鼠标穿透", "控制面板", "安静模式", "-", "退出"}) {
        expected << QString::fromUtf8(text);
    }
    EXPECT_EQ(entry_texts(tray.menu()), expected);

    // Hidden by the user: the pet window goes, and a bubble the pet says meanwhile does not show.
    choose(tray, "显示/隐藏");
    EXPECT_FALSE(pet_window(h)->isVisible());
    h.pet->_show_chat("我在这里", 4000);
    EXPECT_FALSE(bubble(h) && bubble(h)->isVisible());
    choose(tray, "显示/隐藏");
    EXPECT_TRUE(pet_window(h)->isVisible());

    // A left click on the icon calls a hidden pet back ("回到屏幕内", with its greeting); other clicks do nothing.
    choose(tray, "显示/隐藏");
    tray.activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(pet_window(h)->isVisible());
    tray.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(pet_window(h)->isVisible());
    ASSERT_NE(bubble(h), nullptr);
    EXPECT_TRUE(bubble(h)->isVisible());

    // The switch is shared with the pet's menu: the tray entry follows a change made there, and turns it off.
    h.shell->click_through().set(true);
    EXPECT_TRUE(menu_entry(tray.menu(), QString::fromUtf8("鼠标穿透"))->isChecked());
    choose(tray, "鼠标穿透");
    EXPECT_FALSE(h.shell->click_through().on());

    choose(tray, "安静模式");
    EXPECT_EQ(h.pet->schedule().activity().mode, "quiet");
    choose(tray, "退出");
    EXPECT_TRUE(h.pet->quitting());
}

TEST(PetTray, EntriesActInBothWindows)
{
    {
        SCOPED_TRACE("qt");
        expect_tray_acts<testing::QtHarness>([](testing::QtHarness& h) -> QWidget* { return h.shell->win.get(); },
            [](testing::QtHarness& h) -> QWidget* { return h.shell->chat_win.get(); });
    }
    {
        SCOPED_TRACE("fallback");
        expect_tray_acts<testing::FallbackHarness>(
            [](testing::FallbackHarness& h) -> QWidget* { return h.shell->win.get(); },
            [](testing::FallbackHarness& h) -> QWidget* {
                return h.shell->bubble_built() ? &h.shell->bubble() : nullptr;
            });
    }
}

TEST(PetTray, AHiddenPetStaysHiddenAcrossAChangeOfWindowUntilCalledBack)
{
    testing::UiHarness<ui::CompositorShell> h;
    ui::PetTray tray(*h.pet, hooks_of(*h.shell), QIcon(QPixmap(16, 16)));
    choose(tray, "显示/隐藏");
    h.shell->switch_to(ui::WindowKind::Fallback);
    auto& plain = dynamic_cast<ui::DesktopPet&>(h.shell->current());
    EXPECT_FALSE(plain.win->isVisible()) << "a window built while the user hid the pet shows";
    // Calling it back from the pet's other doors (a second start, the panel) shows it too.
    h.pet->bring_back_to_screen();
    EXPECT_TRUE(plain.win->isVisible());
    EXPECT_FALSE(h.shell->user_hidden());
}

TEST(PetTray, NoTrayForAPetWithoutWindowSwitches)
{
    testing::QtHarness h;
    EXPECT_EQ(ui::make_pet_tray(*h.pet, {}, h.program.str()), nullptr);
}

} // namespace
} // namespace velquin
