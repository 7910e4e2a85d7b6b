// The pointer tracker on a private virtual display, with the pointer moved by xdotool: a read a moment after the
// last gives the position the previous read asked for, a read after a pause asks and gives the position now.

#include "ui/pointer_tracker.hpp"
#include "x11_session.hpp"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace velquin
{
namespace
{

using namespace testing::x11;

QGuiApplication& x11_application()
{
    static int argc = 1;
    static char name[] = "pointer_tracker_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

void move_pointer(int x, int y)
{
    // --sync returns once the server has moved the pointer.
    sh("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

TEST(PointerTrackerOnX11, AnswersOneReadLateWithoutWaitingAndAtOnceAfterAPause)
{
    if (!on_private_display()) {
        run_on_private_display("PointerTrackerOnX11.AnswersOneReadLateWithoutWaitingAndAtOnceAfterAPause");
        return;
    }
    x11_application();
    ui::PointerTracker tracker;
    move_pointer(100, 200);
    EXPECT_EQ(tracker.position(), QPoint(100, 200)) << "the first read asks and waits";

    move_pointer(300, 400);
    EXPECT_EQ(tracker.position(), QPoint(100, 200)) << "the answer to the question sent by the read before";
    EXPECT_EQ(tracker.position(), QPoint(300, 400));

    move_pointer(500, 600);
    std::this_thread::sleep_for(ui::PointerTracker::kFreshFor * 2);
    EXPECT_EQ(tracker.position(), QPoint(500, 600)) << "an answer older than a moment is not used";
}

} // namespace
} // namespace velquin
