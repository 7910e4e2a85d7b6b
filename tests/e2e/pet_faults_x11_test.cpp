// The real launch_pet on a virtual X display with the faults a new user ran into: a manual "sleep" plays its full
// five seconds, a weather question is answered without an API key, and under openbox the pet never takes the
// focus from the user's terminal while its bubble keeps clear of the character at the screen's edges.

#include "common/json_io.hpp"
#include "process_runner.hpp"
#include "x11_session.hpp"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using json_io::Json;
using namespace testing::x11;

constexpr const char* kBubbleTitle = "Velquin·聊天";

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<Json> status_of(const PetFolder& folder)
{
    try {
        return json_io::read_file(folder.child("pet_status.json"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The status file's write time once it is past `after`, within `seconds`.
std::optional<double> status_written_after(const PetFolder& folder, double after, double seconds)
{
    return wait_for<double>(seconds, [&]() -> std::optional<double> {
        const auto status = status_of(folder);
        if (!status || !status->contains("updated_at")) {
            return std::nullopt;
        }
        const double at = (*status)["updated_at"].get<double>();
        return at > after ? std::optional(at) : std::nullopt;
    });
}

TEST(PetFaultsOnX11, ManualSleepPlaysFiveSecondsAndWeatherNeedsNoKey)
{
    if (!on_private_display()) {
        run_on_private_display("PetFaultsOnX11.ManualSleepPlaysFiveSecondsAndWeatherNeedsNoKey");
        return;
    }
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nMEMORY_ENABLED=true\n");
    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    ASSERT_TRUE(wait_for<Json>(90, [&] { return status_of(folder); })) << folder.output();

    // "sleep" from the command channel: breathe 1.5 s, then `sleep` for 5 s although its label bubble hides.
    folder.send_command(Json{{"action", "play_action"}, {"pet_action", "sleep"}});
    const auto asleep = wait_for<double>(
        10,
        [&]() -> std::optional<double> {
            const auto status = status_of(folder);
            return status && (*status)["action"] == "sleep" ? std::optional(wall_now()) : std::nullopt;
        },
        20);
    ASSERT_TRUE(asleep) << "never reported sleep";
    const auto awake = wait_for<double>(
        15,
        [&]() -> std::optional<double> {
            const auto status = status_of(folder);
            return status && (*status)["action"] != "sleep" ? std::optional(wall_now()) : std::nullopt;
        },
        20);
    ASSERT_TRUE(awake);
    const double reported = *awake - *asleep;
    std::printf("[e2e] sleep reported for %.2f s\n", reported);
    EXPECT_GT(reported, 4.0); // the status is written once a second
    EXPECT_LT(reported, 6.5);
    EXPECT_EQ((*status_of(folder))["action"], "wake_soft");

    // A weather question without a key: the weather responder asks for the city and the turn is stored.
    folder.send_command(Json{{"action", "chat"}, {"text", "天气怎么样"}});
    const auto turn = wait_for<std::pair<std::string, std::string>>(20, [&] { return folder.latest_memory_turn(); });
    ASSERT_TRUE(turn) << folder.output();
    EXPECT_EQ(turn->first, "天气怎么样");
    EXPECT_EQ(turn->second, "想查哪里的天气？告诉我城市名就行。");

    folder.send_command(Json{{"action", "quit"}});
    EXPECT_EQ(pet->wait_exit(20), 0);
}

TEST(PetFaultsOnX11, TerminationSignalsEndThePetLikeQuit)
{
    if (!on_private_display()) {
        run_on_private_display("PetFaultsOnX11.TerminationSignalsEndThePetLikeQuit");
        return;
    }
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nMEMORY_ENABLED=true\n");
    folder.write("pet_position.txt", "420,310");
    bool talked = false;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        fs::remove(folder.child("pet_status.json"));
        const auto pet = folder.start_pet({"--no-chat"});
        const auto status = wait_for<Json>(90, [&] { return status_of(folder); });
        ASSERT_TRUE(status) << folder.output();
        EXPECT_EQ((*status)["x"], 420);
        EXPECT_EQ((*status)["y"], 310);
        // The PID file is written just before the event loop, which may come after the first snapshot.
        ASSERT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
            return fs::exists(folder.child("pet_process.pid")) ? std::optional<bool>(true) : std::nullopt;
        }));
        if (!talked) {
            folder.send_command(Json{{"action", "chat"}, {"text", "我喜欢猫"}});
            using Turn = std::pair<std::string, std::string>;
            ASSERT_TRUE(wait_for<Turn>(20, [&] { return folder.latest_memory_turn(); })) << folder.output();
            talked = true;
        }
        ASSERT_EQ(::kill(pet->pid(), number), 0);
        EXPECT_EQ(pet->wait_exit(20), 0) << folder.output();
        EXPECT_FALSE(fs::exists(folder.child("pet_process.pid")));
        const auto turn = folder.latest_memory_turn();
        ASSERT_TRUE(turn);
        EXPECT_EQ(turn->first, "我喜欢猫");
        EXPECT_EQ(folder.read("pet_position.txt"), "420,310");
    }
}

/// A PNG that declares `side` x `side` pixels and holds no pixels: its header is valid, its size absurd.
std::string png_header_only(std::uint32_t side)
{
    const auto crc32 = [](std::string_view bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    };
    const auto big_endian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24),
            static_cast<char>(value >> 16),
            static_cast<char>(value >> 8),
            static_cast<char>(value)};
    };
    const std::string header = "IHDR" + big_endian(side) + big_endian(side) + std::string("\x08\x06\x00\x00\x00", 5);
    // An empty data chunk ends the header part, so a decoder reaches the size before the data runs out.
    return std::string("\x89PNG\r\n\x1a\n", 8) + big_endian(13) + header + big_endian(crc32(header)) + big_endian(0)
        + "IDAT" + big_endian(crc32("IDAT"));
}

// Damaged and hostile files in the pet's folders: the pet starts, says once what it skipped or refused, keeps the
// unreadable memory file aside instead of overwriting it, and still ends cleanly.
TEST(PetFaultsOnX11, DamagedPicturesAndHostileStateFilesDoNotStopThePet)
{
    if (!on_private_display()) {
        run_on_private_display("PetFaultsOnX11.DamagedPicturesAndHostileStateFilesDoNotStopThePet");
        return;
    }
    PetFolder folder;
    fs::remove(folder.child("tavi"));
    fs::copy(velquin::testing::build_dir() + "/tavi", folder.child("tavi"), fs::copy_options::recursive);
    const std::string blink = folder.child("tavi/poses/blink.png");
    fs::resize_file(blink, fs::file_size(blink) / 2);
    folder.write("tavi/poses/drag.png", png_header_only(20000));
    const std::string nested = std::string(200000, '[') + std::string(200000, ']');
    folder.write("pet_memory.json", nested);
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nMEMORY_ENABLED=true\n");
    // A command "file" that is a folder with something in it cannot be consumed; it must not stop or flood the pet.
    folder.write("pet_command.json/inside.txt", "x");

    const auto pet = folder.start_pet({"--no-chat", "--renderer", "tavi"});
    ASSERT_TRUE(wait_for<Json>(90, [&] { return status_of(folder); })) << folder.output();
    ASSERT_TRUE(wait_for_window("Velquin", 30)) << folder.output();
    // The pet looks at the command file with each status write: two more writes give it two more looks at the
    // unusable one, which must not be reported again.
    const auto first = status_written_after(folder, 0.0, 10);
    ASSERT_TRUE(first);
    const auto second = status_written_after(folder, *first, 10);
    ASSERT_TRUE(second);
    ASSERT_TRUE(status_written_after(folder, *second, 10)) << "the status is written about once a second";
    const std::string out = folder.output();
    EXPECT_NE(
        out.find("跳过损坏的姿势图片（其余照常加载）：cannot decode PNG image '" + blink + "'"), std::string::npos)
        << out;
    EXPECT_NE(out.find("跳过损坏的姿势图片（其余照常加载）：cannot decode PNG image '"
                  + folder.child("tavi/poses/drag.png") + "': image is too large"),
        std::string::npos)
        << out;
    const auto refusals = [&out] {
        std::size_t count = 0;
        for (auto at = out.find("[COMMAND] read failed"); at != std::string::npos;
             at = out.find("[COMMAND] read failed", at + 1)) {
            ++count;
        }
        return count;
    }();
    EXPECT_LE(refusals, 1u) << "the same unusable command file is reported at most once\n" << out;

    // A conversation turn saves the memory: the unreadable file is kept aside first.
    fs::remove_all(folder.child("pet_command.json"));
    folder.send_command(Json{{"action", "chat"}, {"text", "我喜欢猫"}});
    using Turn = std::pair<std::string, std::string>;
    const auto turn = wait_for<Turn>(20, [&]() -> std::optional<Turn> {
        try {
            return folder.latest_memory_turn();
        } catch (const std::exception&) {
            return std::nullopt; // still the nested file
        }
    });
    ASSERT_TRUE(turn) << folder.output();
    EXPECT_EQ(turn->first, "我喜欢猫");
    EXPECT_EQ(folder.read("pet_memory.json.unreadable"), nested);

    ASSERT_EQ(::kill(pet->pid(), SIGTERM), 0);
    EXPECT_EQ(pet->wait_exit(20), 0) << folder.output();
}

/// Starts the pet at (x, y), lets it say something and returns the screenshot path with the pet's and the
/// bubble's geometry.
struct BubbleShot {
    Geometry pet;
    Geometry bubble;
};

std::optional<BubbleShot> bubble_at(const PetFolder& folder, int x, int y, const std::string& shot)
{
    const auto pet = folder.start_pet({"--x", std::to_string(x), "--y", std::to_string(y), "--no-chat"});
    const auto window = wait_for_window("Velquin", 90);
    if (!window) {
        return std::nullopt;
    }
    folder.send_command(Json{{"action", "play_sequence"}, {"sequence", "goodnight"}});
    const auto bubble = wait_for_window(kBubbleTitle, 20);
    if (!bubble) {
        return std::nullopt;
    }
    // Placed once it stands still: the same place in two looks a moment apart.
    std::optional<Geometry> last;
    const auto placed = wait_for<Geometry>(
        10,
        [&]() -> std::optional<Geometry> {
            const auto now = window_geometry(*bubble);
            const bool same =
                now && last && now->x == last->x && now->y == last->y && now->w == last->w && now->h == last->h;
            last = now;
            return same ? now : std::nullopt;
        },
        200);
    const auto pet_window = window_geometry(*window);
    if (!placed || !pet_window) {
        return std::nullopt;
    }
    screenshot(shot);
    BubbleShot result{*pet_window, *placed};
    folder.send_command(Json{{"action", "quit"}});
    pet->wait_exit(20);
    return result;
}

TEST(PetFaultsOnX11, UnderOpenboxTheTerminalKeepsTheFocusAndTheBubbleClearsTheCharacter)
{
    if (!on_private_display()) {
        run_on_private_display("PetFaultsOnX11.UnderOpenboxTheTerminalKeepsTheFocusAndTheBubbleClearsTheCharacter");
        return;
    }
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\n");
    const BackgroundProcess openbox("/usr/bin/openbox", {}, folder.str(), folder.child("openbox.txt"));
    ASSERT_TRUE(wait_for_window_manager(30)) << "openbox did not start";
    const auto xterm = start_xterm(folder, "user-terminal", {"-geometry", "80x20+700+80"});
    const auto terminal = wait_for_window("user-terminal", 30);
    ASSERT_TRUE(terminal);
    const std::string term = *terminal;
    ASSERT_TRUE(wait_for<bool>(
        10, [&]() -> std::optional<bool> { return active_window() == term ? std::optional(true) : std::nullopt; }));
    // The focus would move at once if the pet took it; a round trip on the server and a short while let such a
    // change arrive before the test says it did not happen.
    const auto focus_settles = [] {
        sh("xprop -root _NET_ACTIVE_WINDOW");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };

    {
        const auto pet = folder.start_pet({"--x", "300", "--y", "300", "--no-chat"});
        const auto window = wait_for_window("Velquin", 90);
        ASSERT_TRUE(window) << folder.output();
        ASSERT_TRUE(wait_for<Json>(30, [&] { return status_of(folder); })) << "the pet did not finish starting";
        focus_settles();
        EXPECT_EQ(active_window(), term) << "the pet took the focus at start";
        const auto placed = window_geometry(*window);
        ASSERT_TRUE(placed);
        sh("xdotool mousemove " + std::to_string(placed->x + placed->w / 2) + " "
            + std::to_string(placed->y + placed->h * 2 / 3) + " click 1");
        focus_settles();
        EXPECT_EQ(active_window(), term) << "a click on the pet took the focus";
        const std::string states = sh("xprop -id " + *window + " _NET_WM_STATE");
        EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;
        EXPECT_NE(states.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << states;
        folder.send_command(Json{{"action", "quit"}});
        EXPECT_EQ(pet->wait_exit(20), 0);
    }

    // The top-left corner: the bubble goes under the character. The right edge: above it, shifted left.
    const std::string out = ::testing::TempDir();
    const auto corner = bubble_at(folder, 0, 0, out + "/bubble_top_left.png");
    ASSERT_TRUE(corner) << folder.output();
    EXPECT_GE(corner->bubble.y, corner->pet.y + corner->pet.h) << "the bubble covers the character";
    const auto right = bubble_at(folder, 1280 - 96, 300, out + "/bubble_right_edge.png");
    ASSERT_TRUE(right) << folder.output();
    EXPECT_LE(right->bubble.y + right->bubble.h, right->pet.y);
    EXPECT_EQ(right->bubble.x + right->bubble.w, 1280);
    std::printf("[e2e] screenshots: %s/bubble_top_left.png %s/bubble_right_edge.png\n", out.c_str(), out.c_str());
    EXPECT_EQ(active_window(), term) << "the bubbles took the focus";
}

} // namespace
} // namespace velquin
