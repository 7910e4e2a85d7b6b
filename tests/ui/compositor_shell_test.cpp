// The compositor-following shell on the offscreen platform: the plain window takes the Qt window's place (and back)
// with the same position, frame, bubble, timers and conversation window; a compositor that goes away swaps at once,
// one that comes back only after it stayed; a swap while the old window's menu is open leaves that menu alive; a pet
// stepped aside for a fullscreen window stays hidden across a swap.

#include "ui/compositor_shell.hpp"
#include "ui_harness.hpp"

#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::filled;
using ui::WindowKind;
using CompositorHarness = testing::UiHarness<ui::CompositorShell>;

ui::QtDesktopPet& qt_shell(CompositorHarness& h)
{
    return dynamic_cast<ui::QtDesktopPet&>(h.shell->current());
}

ui::DesktopPet& plain_shell(CompositorHarness& h)
{
    return dynamic_cast<ui::DesktopPet&>(h.shell->current());
}

void delete_retired_shells()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CompositorShell, SwapsWindowsInPlaceKeepingBubbleTimersAndConversation)
{
    CompositorHarness h;
    ui::CompositorShell& shell = *h.shell;
    ASSERT_EQ(shell.showing(), WindowKind::Qt);
    EXPECT_TRUE(shell.capabilities().conversation_window);
    EXPECT_EQ(shell.window_engine(), "qt");
    EXPECT_EQ(qt_shell(h).conversation_win, nullptr) << "one conversation window, kept by the outer shell";

    h.scripted->next = filled(120, 200, {40, 60, 80, 255});
    ASSERT_TRUE(QTest::qWaitFor([&] { return qt_shell(h).win->size() == QSize(120, 200); }, 10000))
        << "the ticks draw that frame";
    h.drag_to(500, 400);
    h.pet->_show_chat("你好呀", 0); // the shortest a bubble stays
    const auto message = shell.conversation().append_message("user", "还在吗");
    ASSERT_TRUE(message);
    const QPointer<QWidget> old_window = qt_shell(h).win.get();
    const ui::ConversationWindow* conversation = &shell.conversation();

    shell.switch_to(WindowKind::Fallback);
    ASSERT_EQ(shell.showing(), WindowKind::Fallback);
    EXPECT_EQ(shell.window_engine(), "fallback");
    ui::DesktopPet& plain = plain_shell(h);
    EXPECT_TRUE(plain.win->isVisible());
    EXPECT_EQ(plain.win->pos(), QPoint(500, 400));
    EXPECT_EQ(plain.label->pixmap().size(), QSize(120, 200)) << "the last frame is drawn at once";
    EXPECT_TRUE(plain.bubble().isVisible());
    EXPECT_EQ(plain.bubble().chat_label->text(), QString::fromUtf8("你好呀"));
    EXPECT_FALSE(plain.bubble().entry_visible());
    ASSERT_TRUE(old_window);
    EXPECT_FALSE(old_window->isVisible());
    delete_retired_shells();
    EXPECT_FALSE(old_window) << "the old window is gone once control is back in the main loop";
    EXPECT_EQ(&shell.conversation(), conversation);
    EXPECT_TRUE(shell.conversation()._messages.position_of(*message)) << "the conversation is kept";

    // The bubble's hide timer was started before the swap and still runs; the tick draws into the new window.
    h.scripted->next = filled(100, 180, {90, 20, 20, 255});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !plain.bubble().isVisible(); }, 6000));
    EXPECT_FALSE(h.pet->bubble().visible());
    EXPECT_EQ(plain.label->pixmap().size(), QSize(100, 180));

    h.pet->_show_chat("又见面啦", 4500);
    shell.switch_to(WindowKind::Qt);
    ASSERT_EQ(shell.showing(), WindowKind::Qt);
    ui::QtDesktopPet& qt = qt_shell(h);
    EXPECT_TRUE(qt.win->isVisible());
    EXPECT_EQ(qt.win->pos(), QPoint(500, 400));
    EXPECT_EQ(qt.win->size(), QSize(100, 180));
    EXPECT_TRUE(qt.chat_win->isVisible());
    EXPECT_EQ(qt.chat_win->label()->text(), QString::fromUtf8("又见面啦"));
    EXPECT_EQ(qt.chat_win->pos().y() + qt.chat_win->height() + 8, 400) << "placed above the character again";

    // Quit closes the windows showing now and the conversation window, and no tick follows.
    shell.conversation_show_for_pet();
    h.pet->_quit();
    EXPECT_FALSE(qt.win->isVisible());
    EXPECT_FALSE(shell.conversation().isVisible());
    const int calls = h.scripted->calls;
    QTest::qWait(80); // proves an absence: several periods of the tick timer
    EXPECT_EQ(h.scripted->calls, calls);
    shell.switch_to(WindowKind::Fallback);
    EXPECT_EQ(shell.showing(), WindowKind::Qt) << "no swap once the pet quits";
}

TEST(CompositorShell, APetSteppedAsideStaysHiddenAcrossASwapAndComesBackInTheNewWindow)
{
    CompositorHarness h;
    ui::CompositorShell& shell = *h.shell;
    h.pet->_show_chat("先别走", 4500);
    h.pet->fullscreen_in_front(true);
    EXPECT_FALSE(qt_shell(h).win->isVisible());

    shell.switch_to(WindowKind::Fallback);
    ui::DesktopPet& plain = plain_shell(h);
    EXPECT_FALSE(plain.win->isVisible()) << "a window built while the pet steps aside stays hidden";
    EXPECT_FALSE(plain.bubble().isVisible());

    h.pet->fullscreen_in_front(false);
    EXPECT_TRUE(plain.win->isVisible());
    EXPECT_TRUE(plain.bubble().isVisible());
    EXPECT_EQ(plain.bubble().chat_label->text(), QString::fromUtf8("先别走"));
}

TEST(CompositorShell, GoesPlainAtOnceAndBackOnlyWhenTheCompositorStays)
{
    CompositorHarness h;
    ui::CompositorShell& shell = *h.shell;
    shell.compositor_changed(false);
    EXPECT_EQ(shell.showing(), WindowKind::Fallback);

    // Back and gone again within the settling time: no swap at all, not even one undone at once (the plain
    // window showing is still the same one).
    const ui::ShellBase* plain = &shell.current();
    shell.compositor_changed(true);
    EXPECT_EQ(shell.showing(), WindowKind::Fallback);
    shell.compositor_changed(false);
    // Proves an absence: past the moment the settling timer would have fired.
    QTest::qWait(ui::CompositorShell::kSettleMs + 200);
    EXPECT_EQ(shell.showing(), WindowKind::Fallback);
    EXPECT_EQ(&shell.current(), plain);

    shell.compositor_changed(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.showing() == WindowKind::Qt; }, 3 * ui::CompositorShell::kSettleMs));
}

TEST(CompositorShell, ASwapWhileTheOldMenuIsOpenDeletesItOnlyAfterTheMenuReturns)
{
    // A pet that quit in an earlier test left Qt's quit flag set, which ends a menu's loop at once until the
    // application's own loop has run again.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();

    CompositorHarness h;
    ui::CompositorShell& shell = *h.shell;
    ui::QtDesktopPet& old = qt_shell(h);
    const QPointer<QMenu> old_menu = old.pet_menu().menu.get();
    bool menu_alive_after_swap = false;
    bool swapped = false;
    // The compositor goes away while the menu runs its own event loop from inside the old shell.
    QTimer::singleShot(100, [&] {
        shell.compositor_changed(false);
        swapped = shell.showing() == WindowKind::Fallback;
        menu_alive_after_swap = !old_menu.isNull();
        if (old_menu) {
            old_menu->close();
        }
    });
    old._show_menu(QPoint(20, 20));
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(menu_alive_after_swap);
    EXPECT_TRUE(old_menu) << "still there when its loop returns";
    delete_retired_shells();
    EXPECT_FALSE(old_menu);
    EXPECT_TRUE(plain_shell(h).win->isVisible());
}

} // namespace
} // namespace velquin
