// The real launch_pet on a virtual X display against a local chat service on 127.0.0.1 that streams its answer
// (no key configured: a local service needs none). A chat command from the panel's command file brings the echo,
// then the first streamed words into the bubble while the service is still writing, and the whole reply into the
// memory file once the stream ends. Prints the time from sending to the first words on screen.

#include "channel/command_file.hpp"
#include "channel/state_paths.hpp"
#include "common/json_io.hpp"
#include "pet_folder_paths.hpp"
#include "support/loopback_http_server.hpp"
#include "x11_session.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using namespace testing::x11;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kBubbleTitle = "Velquin·聊天";

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// The bubble's picture: its colour histogram (the text changes it).
std::map<std::string, int> bubble_picture(const std::string& shot, const Geometry& bubble)
{
    screenshot(shot);
    return colours_in(shot, bubble);
}

TEST(PetStreamOnX11, StreamedWordsShowWhileTheServiceWrites)
{
    if (!on_private_display()) {
        run_on_private_display("PetStreamOnX11.StreamedWordsShowWhileTheServiceWrites");
        return;
    }

    // First piece 300 ms after the request, then one every 400 ms: about 3.5 s of writing.
    const std::vector<std::string> pieces = {"从前有座山，",
        "山里有座庙，",
        "庙里住着一只猫，",
        "它每天晒太阳，",
        "晒完就睡觉，",
        "醒来又晒太阳，",
        "日子过得很慢，",
        "也很开心。"};
    testing::LoopbackHttpServer service;
    testing::CannedResponse streamed;
    streamed.content_type = "text/event-stream";
    streamed.delay_seconds = 0.3;
    streamed.chunk_seconds = 0.4;
    for (const std::string& piece : pieces) {
        streamed.chunks.push_back(testing::sse_content_chunk(piece));
    }
    streamed.chunks.push_back("data: [DONE]\n\n");
    service.respond("/v1/chat/completions", {streamed});

    PetFolder folder;
    folder.write("pet_config.ini",
        "[DEFAULT]\nDEEPSEEK_BASE_URL=" + service.url("/v1") + "\nDEEPSEEK_MODEL=qwen2.5:7b\nMEMORY_ENABLED=true\n");
    const std::string shot = folder.child("shot.png");
    const auto pet = folder.start_pet({"--x", "400", "--y", "400", "--no-chat"});
    ASSERT_TRUE(wait_for_window("Velquin", 90)) << folder.output();
    EXPECT_NE(folder.output().find("[启动信息] AI：本地服务 127.0.0.1:"), std::string::npos) << folder.output();

    const StatePaths paths = pet_folder_state_paths(folder);
    const auto sent = SteadyClock::now();
    _write_pet_command(paths, "chat", wall_now(), "讲个故事", json_io::Json::object());

    // The echo first.
    const auto bubble_window = wait_for_window(kBubbleTitle, 30);
    ASSERT_TRUE(bubble_window) << "no bubble after the chat command\n" << folder.output();
    const auto echo_area = window_geometry(*bubble_window);
    ASSERT_TRUE(echo_area);
    const auto echo = bubble_picture(shot, *echo_area);

    // Then the first words, while the service is still writing (no turn in memory yet).
    const auto first_words = wait_for<double>(
        10,
        [&]() -> std::optional<double> {
            const auto area = window_geometry(*bubble_window);
            if (!area || (area->w == echo_area->w && area->h == echo_area->h && bubble_picture(shot, *area) == echo)) {
                return std::nullopt;
            }
            return std::chrono::duration<double>(SteadyClock::now() - sent).count();
        },
        20);
    ASSERT_TRUE(first_words) << "the bubble never changed from the echo\n" << folder.output();
    EXPECT_FALSE(folder.latest_memory_turn()) << "the words showed before the stream ended";
    std::printf(
        "[e2e] sending to first streamed words on screen: %.2f s (service's first piece at 0.30 s)\n", *first_words);
    EXPECT_LT(*first_words, 2.0) << "the first words show long before the 3.5 s answer is complete";

    // A screenshot of the bubble mid-stream, kept for a look.
    if (const char* keep = std::getenv("VELQUIN_E2E_SHOT_DIR")) {
        std::filesystem::copy_file(
            shot, std::string(keep) + "/bubble_mid_stream.png", std::filesystem::copy_options::overwrite_existing);
    }

    // The whole reply is the pet's turn once the stream ends; the request was one streamed call without a key.
    std::string joined;
    for (const std::string& piece : pieces) {
        joined += piece;
    }
    const auto turn = wait_for<std::pair<std::string, std::string>>(20, [&] { return folder.latest_memory_turn(); });
    ASSERT_TRUE(turn) << folder.output();
    EXPECT_EQ(turn->first, "讲个故事");
    EXPECT_EQ(turn->second, joined);
    const auto requests = service.requests_to("/v1/chat/completions");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_NE(requests[0].body.find(R"(, "stream": true})"), std::string::npos);

    _write_pet_command(paths, "quit", wall_now(), "", json_io::Json::object());
    EXPECT_TRUE(pet->wait_exit(30)) << folder.output();
}

} // namespace
} // namespace velquin
