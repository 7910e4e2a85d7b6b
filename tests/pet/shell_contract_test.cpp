// The contract between controller and shell: the controller places, the shell shows and answers, and no shell calls
// the controller back from inside one of the controller's calls. The test harnesses check every call into the
// controller; this shows the check catches a shell that does call back.

#include "controller_test_support.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace velquin::testing
{
namespace
{

TEST(ShellContract, AShellThatCallsBackFromInsideACallFailsTheTest)
{
    PetHarness h;
    auto& checked = static_cast<CheckedPet&>(*h.pet);
    // The way a Qt window once placed its bubble: asking the pet to place it while being told to show it.
    h.shell->while_bubble_text_set = [&] { h.pet->place_bubble(); };
    EXPECT_NONFATAL_FAILURE(h.pet->_show_chat("嗨", 1800), "the shell called place_bubble back");
    EXPECT_EQ(checked.reentries, 1);

    // The same request from the event loop, between the controller's calls, is the shell's to make.
    h.shell->while_bubble_text_set = nullptr;
    const auto moves = h.shell->bubble_moves.size();
    h.pet->place_bubble();
    EXPECT_EQ(checked.reentries, 1);
    EXPECT_EQ(h.shell->bubble_moves.size(), moves + 1);
}

TEST(ShellContract, TheBubbleIsPlacedOnceBeforeItShows)
{
    PetHarness h;
    std::vector<std::string> order;
    h.shell->while_bubble_text_set = [&] { order.push_back("text " + std::to_string(h.shell->bubble_moves.size())); };
    h.pet->_show_chat("你好呀", 1800);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "text 0");
    EXPECT_EQ(h.shell->bubble_moves.size(), 1u) << "one placing per text";
    EXPECT_EQ(h.shell->bubbles, std::vector<std::string>{"你好呀"});
}

TEST(ShellContract, TheFootprintIsTheSizeTheShellReportsAfterAFrame)
{
    PetHarness h;
    const int started_w = h.pet->place().width();
    h.tick_after(0.02);
    EXPECT_EQ(h.pet->place().width(), started_w) << "a shell that reports no size leaves the footprint";
    h.shell->window_dimensions = std::pair{40, 210};
    h.tick_after(0.02);
    EXPECT_EQ(h.pet->place().width(), 60) << "never below 60";
    EXPECT_EQ(h.pet->place().height(), 210);
}

} // namespace
} // namespace velquin::testing
