// The real launch_pet on a virtual X display, chatting through the fallback window: "AI 对话" from the right-click
// menu opens the entry box under the bubble with the keyboard focus in it, a typed message and Return bring the
// local quick reply (no API key configured) into the bubble above the character and into the memory file as a
// new turn, and "退出" ends the program. Every wait polls with a deadline.

#include "x11_session.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;

constexpr const char* kBubbleTitle = "Velquin·聊天";
constexpr int kBubbleGap = 6; // between the bubble's bottom edge and the pet window's top edge

/// Right-clicks the character where it is drawn now and waits for the menu.
std::optional<Geometry> open_menu_on_character(
    const std::string& pet_window, const std::string& shot, const std::string& desktop)
{
    const auto window = window_geometry(pet_window);
    if (!window) {
        return std::nullopt;
    }
    screenshot(shot);
    const auto point = point_on_character(shot, *window, desktop);
    if (!point) {
        return std::nullopt;
    }
    return open_pet_menu(point->first, point->second, 30);
}

/// The bubble sits a small gap above the pet window, centred over the drawn character (the pet window).
void expect_above(const Geometry& bubble, const Geometry& pet)
{
    EXPECT_EQ(bubble.y + bubble.h + kBubbleGap, pet.y) << "bubble at y " << bubble.y << ", height " << bubble.h;
    EXPECT_EQ(bubble.x, pet.x + pet.w / 2 - bubble.w / 2) << "bubble at x " << bubble.x << ", width " << bubble.w;
}

TEST(PetChatOnX11, AnswersAMessageTypedIntoTheBubble)
{
    if (!on_private_display()) {
        run_on_private_display("PetChatOnX11.AnswersAMessageTypedIntoTheBubble");
        return;
    }

    PetFolder folder;
    // The plain window that stays plain: one that may become the Qt window takes the conversation window instead.
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nMEMORY_ENABLED=true\nPET_WINDOW=fallback\n");
    const std::string shot = folder.child("shot.png");
    const Backdrop backdrop(folder);
    ASSERT_FALSE(backdrop.colour().empty()) << "the backdrop did not appear";

    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    const auto pet_window = wait_for_window("Velquin", 90);
    ASSERT_TRUE(pet_window) << folder.output();
    const auto placed = window_geometry(*pet_window);
    ASSERT_TRUE(placed);

    // "AI 对话": the prompt with the entry box under it, focused for typing.
    const auto menu = open_menu_on_character(*pet_window, shot, backdrop.colour());
    ASSERT_TRUE(menu) << "no menu opened";
    choose_menu_entry(*menu, kMenuChat);
    const auto bubble_window = wait_for_window(kBubbleTitle, 30);
    ASSERT_TRUE(bubble_window) << "the chat prompt did not open";
    const auto prompt = window_geometry(*bubble_window);
    ASSERT_TRUE(prompt);
    expect_above(*prompt, *placed);
    const auto focused = wait_for<std::string>(30, [&]() -> std::optional<std::string> {
        const std::string id = sh("xdotool getwindowfocus 2>/dev/null");
        return std::stoul("0" + id.substr(0, id.find('\n'))) == std::stoul(*bubble_window) ? std::optional(id)
                                                                                           : std::nullopt;
    });
    ASSERT_TRUE(focused) << "the entry box did not get the keyboard focus";
    EXPECT_FALSE(folder.latest_memory_turn()) << "no turn before the message";

    sh("xdotool type --delay 60 hello && xdotool sleep 0.2 key Return");

    // The quick reply becomes the pet's turn of the new conversation turn.
    const auto turn = wait_for<std::pair<std::string, std::string>>(30, [&] { return folder.latest_memory_turn(); });
    ASSERT_TRUE(turn) << "no turn stored\n" << folder.output();
    EXPECT_EQ(turn->first, "hello");
    EXPECT_FALSE(turn->second.empty());

    // The reply shows in the bubble above the character: the same window, now without the entry box (shorter),
    // white with dark text.
    const auto reply = wait_for<Geometry>(10, [&]() -> std::optional<Geometry> {
        if (visible_windows(std::string("--name '^") + kBubbleTitle + "$'").empty()) {
            return std::nullopt;
        }
        const auto g = window_geometry(*bubble_window);
        return g && g->h < prompt->h ? g : std::nullopt;
    });
    ASSERT_TRUE(reply) << "the reply bubble is not showing";
    expect_above(*reply, *placed);
    screenshot(shot);
    const auto colours = colours_in(shot, *reply);
    const int area = reply->w * reply->h;
    const int white = colours.count("#FFFFFF") ? colours.at("#FFFFFF") : 0;
    EXPECT_GT(white, area / 3) << "the bubble is drawn";
    int text = 0;
    for (const auto& [colour, count] : colours) {
        // Dark grey glyph pixels: every channel below 0x80.
        if (colour[1] < '8' && colour[3] < '8' && colour[5] < '8' && colour != "#010203") {
            text += count;
        }
    }
    EXPECT_GT(text, 20) << "the reply text is drawn";
    EXPECT_EQ(colours.count("#010203"), 0u) << "the colour key never shows";

    // "退出" from the menu ends the program cleanly.
    const auto quit_menu = open_menu_on_character(*pet_window, shot, backdrop.colour());
    ASSERT_TRUE(quit_menu) << "no menu opened";
    choose_menu_entry(*quit_menu, kMenuQuit);
    const auto code = pet->wait_exit(60);
    ASSERT_TRUE(code) << "the pet did not end after 退出";
    EXPECT_EQ(*code, 0) << folder.output();
    EXPECT_FALSE(fs::exists(folder.child("pet_process.pid"))) << "the PID file is removed at exit";
    const auto kept = folder.latest_memory_turn();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->first, "hello") << "the turn survives the exit";
}

} // namespace
} // namespace velquin
