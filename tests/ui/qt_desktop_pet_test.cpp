// The Qt window shell on the offscreen platform: frames, footprint, window set-up and the tick timer.

#include "ui_harness.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::filled;
using testing::QtHarness;

TEST(QtDesktopPet, ShowsOnlyChangedFramesAndResizesOnNewSizes)
{
    QtHarness h;
    ui::QtDesktopPet& shell = *h.shell;
    const int set_at_start = shell.frames_set;
    ASSERT_EQ(set_at_start, 1) << "start draws the first frame";

    const render::Image frame = filled(100, 150, {200, 100, 50, 128});
    h.draw(frame);
    EXPECT_EQ(shell.frames_set, set_at_start + 1);
    EXPECT_EQ(shell.win->size(), QSize(100, 150));
    EXPECT_EQ(h.pet->place().width(), 100);
    EXPECT_EQ(h.pet->place().height(), 150);
    // RGBA bytes arrive in their order, straight alpha included (the pixmap keeps them premultiplied, so a channel
    // may come back one off).
    const QColor shown_colour = shell.win->pixmap().toImage().pixelColor(3, 3);
    EXPECT_NEAR(shown_colour.red(), 200, 1);
    EXPECT_NEAR(shown_colour.green(), 100, 1);
    EXPECT_NEAR(shown_colour.blue(), 50, 1);
    EXPECT_EQ(shown_colour.alpha(), 128);

    // The same image again, and equal pixels in a new buffer, are not converted or set; the size stays.
    const qint64 shown = shell.win->pixmap().cacheKey();
    shell.show_frame({frame, 0, 0});
    shell.show_frame({filled(100, 150, {200, 100, 50, 128}), 0, 0});
    EXPECT_EQ(shell.frames_set, set_at_start + 1);
    EXPECT_EQ(shell.win->pixmap().cacheKey(), shown);
    EXPECT_EQ(shell.window_size(), std::make_pair(100, 150));

    // A small frame resizes the window to itself, the footprint never goes below 60.
    h.draw(filled(40, 30, {0, 0, 0, 255}));
    EXPECT_EQ(shell.win->size(), QSize(40, 30));
    EXPECT_EQ(h.pet->place().width(), 60);
    EXPECT_EQ(h.pet->place().height(), 60);
    h.draw(filled(130, 210, {0, 0, 0, 255}));
    EXPECT_EQ(shell.win->size(), QSize(130, 210));
    EXPECT_EQ(h.pet->place().width(), 130);
    EXPECT_EQ(h.pet->place().height(), 210);
}

TEST(QtDesktopPet, InputShapeIsTheOpaqueFigureAndChangesOnlyWithIt)
{
    QtHarness h;
    ui::QtDesktopPet& shell = *h.shell;
    // A 10x4 frame: transparent apart from a 3x2 block, with one faint pixel (below the click threshold) beside it.
    render::Image frame = filled(10, 4, {0, 0, 0, 0});
    for (int y = 1; y < 3; ++y) {
        for (int x = 2; x < 5; ++x) {
            frame.mutable_row(y)[x * 4 + 3] = 255;
        }
    }
    frame.mutable_row(1)[6 * 4 + 3] = ui::kClickAlpha - 1;
    h.draw(frame);
    const int updates = shell.input_shape_updates;
    EXPECT_EQ(shell.input_shape.region(), QRegion(2, 1, 3, 2));

    // Another picture with the same outline (a colour change) leaves the shape alone; a new outline is given.
    render::Image recoloured = frame;
    recoloured.mutable_row(1)[2 * 4] = 200;
    h.draw(recoloured);
    EXPECT_EQ(shell.input_shape_updates, updates);
    render::Image grown = frame;
    grown.mutable_row(3)[2 * 4 + 3] = ui::kClickAlpha;
    h.draw(grown);
    EXPECT_EQ(shell.input_shape_updates, updates + 1);
    EXPECT_EQ(shell.input_shape.region(), QRegion(2, 1, 3, 2) + QRegion(2, 3, 1, 1));
}

TEST(QtDesktopPet, IdleTicksDoNotSetThePixmapAgain)
{
    QtHarness h;
    h.scripted->next = filled(90, 120, {10, 20, 30, 255});
    ASSERT_NE(h.shell->_qt_timer(), nullptr);
    EXPECT_EQ(h.shell->_qt_timer()->interval(), 16);
    EXPECT_EQ(h.shell->_qt_timer()->timerType(), Qt::PreciseTimer);
    const int calls = h.scripted->calls;
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.scripted->calls > calls + 3; }, 10000)) << "the tick timer runs";
    // Only the first of these identical frames (after the figure frame of start) was set.
    EXPECT_EQ(h.shell->frames_set, 2);
}

struct WindowSetUpRow {
    const char* name;
    const char* config;
    bool on_top;
    double opacity;
};

class QtWindowSetUp : public ::testing::TestWithParam<WindowSetUpRow>
{
};

TEST_P(QtWindowSetUp, FramelessTranslucentToolWindows)
{
    const WindowSetUpRow& row = GetParam();
    QtHarness h(row.config);
    for (QWidget* window :
        {static_cast<QWidget*>(h.shell->win.get()), static_cast<QWidget*>(h.shell->chat_win.get())}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), row.on_top);
        EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_NEAR(window->windowOpacity(), row.opacity, 0.005);
    }
    EXPECT_EQ(h.shell->win->windowTitle(), "Velquin");
    EXPECT_EQ(h.shell->chat_win->windowTitle(), QString::fromUtf8("Velquin·聊天"));
    EXPECT_TRUE(h.shell->chat_win->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(h.shell->win->isVisible());
    EXPECT_FALSE(h.shell->chat_win->isVisible());
    EXPECT_EQ(h.shell->win->pos(), QPoint(200, 300));
}

INSTANTIATE_TEST_SUITE_P(Rows,
    QtWindowSetUp,
    ::testing::Values(WindowSetUpRow{"topmost_off_opacity_20", "PET_TOPMOST=false\nPET_OPACITY=20", false, 0.35},
        WindowSetUpRow{"topmost_on_opaque", "PET_TOPMOST=true\nPET_OPACITY=100", true, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

/// Where a window stood at each moment it was shown.
class ShownAt final : public QObject
{
public:
    std::vector<QPoint> places;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            places.push_back(static_cast<QWidget*>(watched)->pos());
        }
        return false;
    }
};

TEST(QtDesktopPet, BubbleSitsCentredAboveThePetAndHidesAgain)
{
    QtHarness h;
    h.draw(filled(120, 200, {0, 0, 0, 255}));
    ShownAt shown;
    h.shell->chat_win->installEventFilter(&shown);
    h.pet->_show_chat("你好呀", 4500);
    const ui::ChatBubble& bubble = *h.shell->chat_win;
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.label()->text(), QString::fromUtf8("你好呀"));
    EXPECT_EQ(bubble.width(), 300);
    // x = 200 + 60 - 150; y = 300 - height - 8 (gap of the Qt window).
    EXPECT_EQ(bubble.pos(), QPoint(110, 300 - bubble.height() - 8));
    h.pet->_hide_chat();
    EXPECT_FALSE(bubble.isVisible());

    // Shown again after the pet moved: never for a moment where it stood before (or at the screen's origin).
    h.drag_to(500, 400);
    h.pet->_show_chat("又见面啦", 4500);
    const std::vector<QPoint> expected{QPoint(110, 300 - bubble.height() - 8), QPoint(410, 400 - bubble.height() - 8)};
    EXPECT_EQ(shown.places, expected);
}

TEST(QtDesktopPet, UnmanagedWindowsBypassTheWindowManager)
{
    QtHarness h("", false, false);
    const ui::QtDesktopPet unmanaged(*h.pet, {.unmanaged = true});
    for (const ui::QtDesktopPet* shell : {static_cast<const ui::QtDesktopPet*>(h.shell.get()), &unmanaged}) {
        const bool bypass = shell == &unmanaged;
        EXPECT_EQ(shell->win->windowFlags().testFlag(Qt::X11BypassWindowManagerHint), bypass);
        EXPECT_EQ(shell->chat_win->windowFlags().testFlag(Qt::X11BypassWindowManagerHint), bypass);
        EXPECT_TRUE(shell->win->testAttribute(Qt::WA_TranslucentBackground));
    }
}

// Both orders: the window that opens (or is moved onto the bubble) while the bubble shows, and the bubble that
// shows beside the open window: the bubble stands clear of it, its tail still on the character.
TEST(QtDesktopPet, TheBubbleLeavesTheConversationWindowFree)
{
    QtHarness h;
    h.draw(testing::filled(120, 180, {200, 60, 60, 255}));
    ASSERT_EQ(h.shell->conversation_win->built(), nullptr) << "the window is built when the pet first opens it";
    EXPECT_FALSE(h.shell->conversation_area());
    const auto apart = [&] {
        return !h.shell->chat_win->geometry().intersects(h.shell->conversation_win->window().frameGeometry());
    };
    h.pet->_show_chat("一句很长很长的话，让气泡比角色宽得多，好看它会不会盖住对话窗口", 6000);
    const int width = h.shell->chat_win->width();
    ASSERT_GT(width, 160) << "a bubble this wide reaches past the window beside the character";
    // Low on the 800x800 screen, with room for the bubble right of the window that opens on its left.
    h.drag_to(std::min(680, 810 - width), 500);
    ui::ConversationWindow& conversation = h.shell->conversation_win->window();
    conversation.resize(420, 460);
    h.shell->conversation_show_for_pet();
    ASSERT_LT(conversation.frameGeometry().right(), h.shell->win->x()) << "opened left of the pet";
    EXPECT_TRUE(QTest::qWaitFor(apart, 2000));

    h.pet->_show_chat("又一句很长很长的话，气泡要避开已经打开的对话窗口才行", 6000);
    EXPECT_TRUE(apart());
    const int middle = h.shell->win->x() + h.shell->win->width() / 2;
    EXPECT_GT(middle, h.shell->chat_win->x());
    EXPECT_LT(middle, h.shell->chat_win->geometry().right());

    // The user drags the window over the bubble: the bubble moves aside once the move is over.
    conversation.move(h.shell->chat_win->geometry().right() - 40, conversation.y());
    EXPECT_TRUE(QTest::qWaitFor(apart, 2000));
}

TEST(QtDesktopPet, QuitStopsTheTickAndClosesTheWindows)
{
    QtHarness h;
    h.pet->_quit();
    EXPECT_FALSE(h.shell->win->isVisible());
    EXPECT_FALSE(h.shell->_qt_timer()->isActive());
    const int calls = h.scripted->calls;
    QTest::qWait(100); // proves an absence: six periods of the 16 ms tick timer
    EXPECT_EQ(h.scripted->calls, calls) << "no tick after quit";
    EXPECT_EQ(h.shell->run(), 0) << "a quit before the loop started ends the run at once";
}

} // namespace
} // namespace velquin
