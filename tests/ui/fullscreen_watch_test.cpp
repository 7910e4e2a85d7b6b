/*
 * Checks covers_monitor with QRect arguments against a table of window and monitor pairs, from an
 * exact fit to an unknown monitor.
 */
#include "ui/fullscreen_watch.hpp"

#include <gtest/gtest.h>

namespace velquin::ui
{
namespace
{

TEST(FullscreenWatch, WhatCountsAsCoveringThePetsMonitor)
{
    // QRect takes x, y, width and height, so `left` ends at column 1279 and touches `right`
    // without overlapping it.
    const QRect left(0, 0, 1280, 800);
    const QRect right(1280, 0, 1280, 800);
    struct Row {
        const char* name;
        QRect window;
        QRect monitor;
        bool covers;
    };
    // A null QRect stands for an unknown monitor and must give false, whatever the window's size.
    const Row rows[] = {
        {"exactly the monitor", left, left, true},
        {"the other monitor", right, left, false},
        {"spanning both", QRect(0, 0, 2560, 800), right, true},
        {"a maximised window under a 30 px panel", QRect(0, 30, 1280, 770), left, true},
        {"half the monitor", QRect(0, 0, 640, 800), left, false},
        {"a large window off the middle", QRect(700, 0, 1280, 800), left, false},
        {"no monitor known", left, QRect(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(covers_monitor(row.window, row.monitor), row.covers);
    }
}

} // namespace
} // namespace velquin::ui
