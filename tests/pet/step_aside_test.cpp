// Stepping aside for a fullscreen window: the pet hides while one is in front and comes back when it leaves or
// when the user calls it; what it says meanwhile waits for it.

#include "common/atomic_file.hpp"
#include "pet/controller_test_support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace velquin::testing
{
namespace
{

TEST(StepAside, HidesWhileAFullscreenWindowIsInFrontAndKeepsWhatItSaysForLater)
{
    PetHarness h;
    h.run_with_timers(2.0);
    h.pet->fullscreen_in_front(true);
    EXPECT_TRUE(h.shell->pet_hidden);
    EXPECT_FALSE(h.shell->bubble_visible);

    // A reply that comes while the pet is away is not shown to nobody; its time does not run out meanwhile.
    const std::size_t shown_before = h.shell->bubbles.size();
    h.pet->_show_chat("回来啦？我给你留了话。", 4000);
    h.run_with_timers(30.0);
    EXPECT_EQ(h.shell->bubbles.size(), shown_before);

    h.pet->fullscreen_in_front(false);
    EXPECT_FALSE(h.shell->pet_hidden);
    ASSERT_FALSE(h.shell->bubbles.empty());
    EXPECT_EQ(h.shell->bubbles.back(), "回来啦？我给你留了话。");
    EXPECT_TRUE(h.shell->bubble_visible);
    // Nothing of this is kept: the status says nothing about it and the next start shows the pet.
    EXPECT_EQ(read_file_bytes(h.program.child("pet_status.json")).find("hidden"), std::string::npos);
}

TEST(StepAside, TheUserCallsThePetBackForTheRestOfTheEpisode)
{
    struct Row {
        const char* name;
        std::function<void(PetHarness&)> call_back;
        bool comes_back;
    };
    const auto command = [](const std::string& body) { return [body](PetHarness& h) { h.send_command(body); }; };
    const Row rows[] = {
        {"回到屏幕内", [](PetHarness& h) { h.pet->bring_back_to_screen(); }, true},
        {"a played action", command(R"({"action":"play_action","pet_action":"wave"})"), true},
        {"a chat message", command(R"({"action":"chat","text":"你好"})"), true},
        {"a mode change", command(R"({"action":"set_runtime_mode","mode":"quiet"})"), true},
        {"clearing memory", command(R"({"action":"clear_memory"})"), false},
        {"an unknown command", command(R"({"action":"dance_wildly"})"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PetHarness h;
        h.pet->fullscreen_in_front(true);
        ASSERT_TRUE(h.shell->pet_hidden);
        row.call_back(h);
        EXPECT_EQ(h.shell->pet_hidden, !row.comes_back);
        if (row.comes_back) {
            // The same fullscreen window going on does not hide it again; the next one does.
            h.run_with_timers(5.0);
            EXPECT_FALSE(h.shell->pet_hidden);
            h.pet->fullscreen_in_front(false);
            h.pet->fullscreen_in_front(true);
            EXPECT_TRUE(h.shell->pet_hidden);
        }
    }
}

TEST(StepAside, SwitchedOffThePetStaysInFront)
{
    PetHarness h(HarnessOptions{}.with_config("PET_HIDE_IN_FULLSCREEN = false"));
    EXPECT_FALSE(h.pet->window_look().step_aside_for_fullscreen);
    h.pet->fullscreen_in_front(true);
    EXPECT_FALSE(h.shell->pet_hidden);
    EXPECT_TRUE(PetHarness().pet->window_look().step_aside_for_fullscreen);
}

} // namespace
} // namespace velquin::testing
