// The real launch_pet on a 1280x800 virtual display, started at a place the whole character would not fit: a
// saved position far outside every monitor (a larger monitor unplugged since) or a given one near the corner. The
// window must start with the whole frame it shows on the primary monitor, in both window kinds.

#include "common/json_io.hpp"
#include "x11_session.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;

void quit(const PetFolder& folder, BackgroundProcess& pet)
{
    folder.send_command({{"action", "quit"}});
    EXPECT_EQ(pet.wait_exit(30), 0) << folder.output();
}

TEST(PetStartPlace, AFarOrCornerPositionStartsWithTheWholeFrameOnThePrimaryMonitor)
{
    if (!on_private_display()) {
        run_on_private_display("PetStartPlace.AFarOrCornerPositionStartsWithTheWholeFrameOnThePrimaryMonitor", 300);
        return;
    }
    struct Row {
        const char* label;
        const char* saved;
        std::vector<std::string> args;
    };
    const std::vector<Row> rows = {
        {"saved far outside, plain window", "5000,5000", {"--fallback-window"}},
        {"saved far outside, Qt window", "5000,5000", {}},
        {"saved far up and left, plain window", "-4000,-3000", {"--fallback-window"}},
        {"given near the corner, plain window", nullptr, {"--fallback-window", "--x", "1200", "--y", "650"}},
        {"given near the corner, Qt window", nullptr, {"--x", "1200", "--y", "650"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PetFolder folder;
        folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nPET_WINDOW=qt\n");
        if (row.saved) {
            folder.write("pet_position.txt", row.saved);
        }
        std::vector<std::string> args = row.args;
        args.emplace_back("--no-chat");
        const auto pet = folder.start_pet(args);
        const auto window = wait_for_window("Velquin", 90);
        ASSERT_TRUE(window) << folder.output();
        // The window takes the first frame's size and the place that fits it; poll until both are settled.
        const auto placed = wait_for<Geometry>(10, [&]() -> std::optional<Geometry> {
            const auto g = window_geometry(*window);
            if (g && g->w > 96 && g->x >= 0 && g->y >= 0 && g->x + g->w <= 1280 && g->y + g->h <= 800) {
                return g;
            }
            return std::nullopt;
        });
        const auto last = window_geometry(*window);
        ASSERT_TRUE(last);
        EXPECT_TRUE(placed) << "the window stands at " << last->x << "," << last->y << " size " << last->w << "x"
                            << last->h;
        // The frame is larger than the footprint guessed before the first frame (96 x 166 at size 160), which is
        // what left part of it off the screen.
        EXPECT_GT(last->w, 96);
        EXPECT_GT(last->h, 166);
        quit(folder, *pet);
    }
}

} // namespace
} // namespace velquin
