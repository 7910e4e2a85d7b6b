// The fallback window shell: colour key as window shape, force-visible, window set-up, the bubble window and
// its entry box.

#include "ui_harness.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::FallbackHarness;
using testing::filled;

constexpr render::Rgba kRed{255, 0, 0, 255};

/// A 20 x 10 frame whose pixels test the key: (2,2) opaque, (3,2) alpha 200 (kept), (4,2) alpha 100 (cut),
/// (5,2) opaque in exactly the key colour (cut), and a block x 10-14, y 5-7.
render::Image keyed_fixture(render::Rgba block = kRed)
{
    render::Image image(20, 10);
    image.set_pixel(2, 2, kRed);
    image.set_pixel(3, 2, {255, 0, 0, 200});
    image.set_pixel(4, 2, {255, 0, 0, 100});
    image.set_pixel(5, 2, {1, 2, 3, 255});
    for (int y = 5; y < 8; ++y) {
        for (int x = 10; x < 15; ++x) {
            image.set_pixel(x, y, block);
        }
    }
    return image;
}

TEST(DesktopPet, WindowShapeIsTheChromaKeyedSilhouette)
{
    FallbackHarness h;
    ui::DesktopPet& shell = *h.shell;
    ASSERT_TRUE(shell._window_transparent);
    EXPECT_EQ(shell._window_bg, "#010203");

    h.draw(keyed_fixture());
    const QRegion mask = shell.win->mask();
    for (const QPoint p : {QPoint(2, 2), QPoint(3, 2), QPoint(10, 5), QPoint(14, 7)}) {
        EXPECT_TRUE(mask.contains(p)) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(4, 2), QPoint(5, 2), QPoint(0, 0), QPoint(15, 5), QPoint(10, 8)}) {
        EXPECT_FALSE(mask.contains(p)) << p.x() << "," << p.y();
    }
    // Drawn opaque: kept pixels lose their soft alpha, cut ones become the key colour.
    const QImage shown = shell.label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.size(), QSize(20, 10));
    EXPECT_EQ(shown.pixelColor(3, 2), QColor(255, 0, 0, 255));
    EXPECT_EQ(shown.pixelColor(4, 2), QColor(1, 2, 3, 255));
    EXPECT_EQ(shell.win->size(), QSize(20, 10));
    EXPECT_EQ(h.pet->place().width(), 60) << "the footprint follows the drawn frame, at least 60 px";

    // Same silhouette in other colours: new pixels, same shape, no new shape computed.
    const int updates = shell.shape_updates;
    shell.show_frame({keyed_fixture({0, 0, 255, 255}), 0, 0});
    EXPECT_EQ(shell.shape_updates, updates);
    EXPECT_EQ(shell.label->pixmap().toImage().pixelColor(12, 6), QColor(0, 0, 255));
    // A changed outline does.
    render::Image moved = keyed_fixture();
    moved.set_pixel(0, 9, kRed);
    shell.show_frame({moved, 0, 0});
    EXPECT_EQ(shell.shape_updates, updates + 1);
    EXPECT_TRUE(shell.win->mask().contains(QPoint(0, 9)));
}

TEST(DesktopPet, AFrameForADenserMonitorTakesItsLogicalSizeAndAnOutlineCoveringEveryDrawnPixel)
{
    FallbackHarness h;
    ui::DesktopPet& shell = *h.shell;
    shell.show_frame({keyed_fixture(), 0, 0});
    const int updates = shell.shape_updates;

    // The same pixels drawn for a 2x monitor: 20 x 10 device pixels are 10 x 5 logical ones.
    shell.show_frame({keyed_fixture(), 0, 0, 2.0});
    EXPECT_EQ(shell.win->size(), QSize(10, 5));
    EXPECT_EQ(shell.label->pixmap().devicePixelRatio(), 2.0);
    EXPECT_EQ(shell.shape_updates, updates + 1) << "same outline, new scale";
    // Without an X11 connection the toolkit scales a logical mask, which must not cut a drawn device pixel: the
    // block at device x 10-14, y 5-7 covers logical x 5-7, y 2-3.
    const QRegion mask = shell.win->mask();
    for (const QPoint p : {QPoint(1, 1), QPoint(5, 2), QPoint(7, 3)}) {
        EXPECT_TRUE(mask.contains(p)) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(0, 0), QPoint(8, 2), QPoint(5, 4), QPoint(4, 2)}) {
        EXPECT_FALSE(mask.contains(p)) << p.x() << "," << p.y();
    }
}

TEST(DesktopPet, UnchangedFrameIsNotConvertedAgain)
{
    FallbackHarness h;
    const render::Image frame = keyed_fixture();
    h.shell->show_frame({frame, 0, 0});
    const qint64 shown = h.shell->label->pixmap().cacheKey();
    h.shell->show_frame({frame, 0, 0});
    EXPECT_EQ(h.shell->label->pixmap().cacheKey(), shown);
}

TEST(DesktopPet, ForceVisibleDrawsOnGreyWithoutKey)
{
    FallbackHarness h("", /*force_visible=*/true);
    ui::DesktopPet& shell = *h.shell;
    EXPECT_FALSE(shell._window_transparent);
    EXPECT_EQ(shell._window_bg, "#202020");
    EXPECT_EQ(shell.win->palette().color(QPalette::Window), QColor("#202020"));
    shell.show_frame({keyed_fixture(), 0, 0});
    EXPECT_TRUE(shell.win->mask().isEmpty());
    const QImage shown = shell.label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixelColor(4, 2).alpha(), 100) << "no colour key: soft alpha stays";
    EXPECT_EQ(shell.shape_updates, 0);
}

TEST(DesktopPet, WindowSetUpFollowsTheConfiguration)
{
    const struct {
        const char* config;
        bool on_top;
        double opacity;
    } rows[] = {{"PET_TOPMOST=false\nPET_OPACITY=20", false, 0.35}, {"PET_TOPMOST=true\nPET_OPACITY=100", true, 1.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        FallbackHarness h(row.config);
        for (QWidget* window : {h.shell->win.get(), static_cast<QWidget*>(&h.shell->bubble())}) {
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
            EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), row.on_top);
            EXPECT_NEAR(window->windowOpacity(), row.opacity, 0.005);
        }
        EXPECT_TRUE(h.shell->win->isVisible());
        EXPECT_EQ(h.shell->win->pos(), QPoint(200, 300));
    }
}

TEST(DesktopPet, ShapeSupportDependsOnThePlatformPlugin)
{
    for (const char* name : {"xcb", "windows", "cocoa", "offscreen"}) {
        EXPECT_TRUE(ui::platform_supports_window_shape(name)) << name;
    }
    for (const char* name : {"wayland", "wayland-egl", "eglfs", "linuxfb", "minimal", "vnc"}) {
        EXPECT_FALSE(ui::platform_supports_window_shape(name)) << name;
    }
}

TEST(FallbackBubble, IsBuiltOnFirstUseWithItsFirstTextInPlace)
{
    FallbackHarness h;
    h.draw(filled(120, 200, kRed));
    EXPECT_FALSE(h.shell->bubble_built()) << "showing the pet needs no bubble";
    // Hiding the bubble or the entry, stepping aside and back: nothing to do for a bubble never shown.
    h.pet->fullscreen_in_front(true);
    h.pet->fullscreen_in_front(false);
    h.shell->hide_bubble();
    h.shell->hide_entry();
    EXPECT_FALSE(h.shell->bubble_built());

    h.pet->_show_chat("第一句话", 1800);
    ASSERT_TRUE(h.shell->bubble_built());
    const ui::FallbackBubble& bubble = h.shell->bubble();
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.chat_label->text(), QString::fromUtf8("第一句话"));
    EXPECT_EQ(bubble.pos(), QPoint(200 + 60 - bubble.width() / 2, 300 - bubble.height() - 6));
    EXPECT_FALSE(bubble.mask().isEmpty()) << "shaped at its first show";

    // A bubble built by a show is hidden by the next hide, whatever came between.
    h.shell->hide_bubble();
    EXPECT_FALSE(bubble.isVisible());
    FallbackHarness unstarted("", /*force_visible=*/false, /*start=*/false);
    unstarted.shell->set_bubble_text("再见");
    unstarted.shell->show_bubble();
    ASSERT_TRUE(unstarted.shell->bubble().isVisible());
    unstarted.shell->hide_bubble();
    EXPECT_FALSE(unstarted.shell->bubble().isVisible());
}

TEST(FallbackBubble, WrapsAtTwoHundredEightyAndShapesToTheWhiteParts)
{
    FallbackHarness h;
    h.draw(filled(120, 200, kRed));
    ui::FallbackBubble& bubble = h.shell->bubble();

    h.pet->_show_chat("我在。", 1800);
    ASSERT_TRUE(bubble.isVisible());
    const QSize short_size = bubble.size();
    EXPECT_LT(bubble.chat_label->width(), 280);
    // Centred over the drawn frame (120 px wide), 6 px above it.
    EXPECT_EQ(h.pet->place().width(), 120);
    EXPECT_EQ(bubble.pos(), QPoint(200 + 60 - short_size.width() / 2, 300 - short_size.height() - 6));

    h.pet->_show_chat(std::string(200, 'a') + " " + std::string(50, 'b') + "很长很长的一句话，会折行显示。", 4500);
    EXPECT_EQ(bubble.chat_label->width(), 280);
    EXPECT_GT(bubble.height(), short_size.height() + 15);

    // The key-coloured margin and the area beside the tail are cut away; the white body and the tail stay.
    const QRegion mask = bubble.mask();
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(2, bubble.height() - 2)));
    EXPECT_TRUE(mask.contains(QPoint(bubble.width() / 2, 20)));
    const QRect body = bubble._bubble_frame->geometry().translated(bubble._chat_outer->pos());
    EXPECT_TRUE(mask.contains(body.topLeft()));
    // A short text after a long one shrinks the bubble back to its natural size.
    h.pet->_show_chat("我在。", 1800);
    EXPECT_EQ(bubble.size(), short_size);
    h.pet->_show_chat(std::string(200, 'a') + " " + std::string(50, 'b') + "很长很长的一句话，会折行显示。", 4500);

    const QRect tail = mask.intersected(QRect(0, body.bottom() + 1, bubble.width(), bubble.height())).boundingRect();
    EXPECT_FALSE(tail.isEmpty()) << "the tail shows under the body";
    EXPECT_LE(std::abs(tail.center().x() - bubble.width() / 2), 3)
        << "and is centred (give or take the glyph's bearing)";
}

TEST(FallbackBubble, AtTheTopLeftCornerItSitsBelowThePetWithItsTailAtThePet)
{
    FallbackHarness h;
    h.draw(filled(120, 200, kRed));
    ui::FallbackBubble& bubble = h.shell->bubble();
    h.drag_to(0, 0);
    h.pet->_show_chat("我在这边安静陪你，慢慢来就好。", 1800); // wider than the character: shifted right
    ASSERT_TRUE(bubble.tail_up());
    EXPECT_GE(bubble.y(), h.pet->place().height()) << "clear of the character";
    ASSERT_EQ(bubble.x(), 0);
    ASSERT_GT(bubble.width() / 2, h.pet->place().width() / 2 + 20);
    const QRect body = bubble._bubble_frame->geometry().translated(bubble._chat_outer->pos());
    const QRegion mask = bubble.mask();
    const QRect tail = mask.intersected(QRect(0, 0, bubble.width(), body.top())).boundingRect();
    ASSERT_FALSE(tail.isEmpty()) << "the tail shows above the body";
    EXPECT_LE(std::abs(tail.center().x() - h.pet->place().width() / 2), 3) << "and points at the character's middle";

    // Back in the open the tail points down from the middle again, and the size is the same as before.
    const QSize size = bubble.size();
    h.drag_to(600, 400);
    h.pet->_show_chat("我在这边安静陪你，慢慢来就好。", 1800);
    EXPECT_FALSE(bubble.tail_up());
    EXPECT_EQ(bubble.size(), size);
    EXPECT_EQ(bubble.y() + bubble.height() + 6, 400);
}

TEST(FallbackBubble, DoubleClickOpensTheEntryAndEscapeClosesTheBubble)
{
    FallbackHarness h;
    // The entry box may be the first thing the bubble window ever shows.
    ASSERT_FALSE(h.shell->bubble_built());
    QTest::mouseDClick(h.shell->label, Qt::LeftButton, {}, QPoint(5, 5));
    ui::FallbackBubble& bubble = h.shell->bubble();
    ASSERT_TRUE(bubble.isVisible());
    EXPECT_TRUE(bubble.entry_visible());
    EXPECT_EQ(bubble.chat_label->text(), QString::fromUtf8("你现在想说什么？"));
    EXPECT_TRUE(bubble._entry->text().isEmpty());

    QTest::keyClicks(bubble._entry, "abc");
    QTest::keyClick(bubble._entry, Qt::Key_Escape);
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_FALSE(bubble.entry_visible());
    EXPECT_TRUE(bubble._entry->text().isEmpty());
    EXPECT_FALSE(h.pet->bubble().visible());

    h.pet->_manual_chat();
    QTest::keyClicks(bubble._entry, "   ");
    QTest::keyClick(bubble._entry, Qt::Key_Return);
    EXPECT_FALSE(bubble.isVisible()) << "an empty message hides the bubble";
}

} // namespace
} // namespace velquin
