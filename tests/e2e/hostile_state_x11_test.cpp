// The real pet and panel over state files that are not what they should be: a pipe, a link to /dev/zero, a folder
// or a file far too large at the name of the memory, the configuration, the status or the position file, and links
// planted at the names the pet writes. Each run must end as a user expects, within seconds: the window shows (the
// configuration alone stops the pet, with exit 1 and a reason naming the file), the panel shows, SIGTERM ends both,
// and no write goes through a planted link.

#include "common/regular_file.hpp"
#include "process_runner.hpp"
#include "support/hostile_files.hpp"
#include "x11_session.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;
using testing::Hostile;

constexpr const char* kPanelTitle = "Velquin控制面板";

struct StateFile {
    const char* name;
    std::uintmax_t oversized_bytes;
    bool stops_the_pet;
};

const StateFile kStateFiles[] = {
    {"pet_memory.json", file_limit::MEMORY + 1, false},
    {"pet_config.ini", file_limit::CONFIG + 1, true},
    {"pet_status.json", file_limit::STATUS + 1, false},
    {"pet_position.txt", file_limit::SMALL_STATE + 1, false},
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// A window named `title` belonging to `pid`, within `seconds`.
bool window_of(pid_t pid, const char* title, double seconds)
{
    return wait_for<bool>(seconds, [&]() -> std::optional<bool> {
        for (const auto& id : visible_windows(std::string("--name '^") + title + "$'")) {
            if (sh("xdotool getwindowpid " + id) == std::to_string(pid) + "\n") {
                return true;
            }
        }
        return std::nullopt;
    }).has_value();
}

/// SIGTERM ends the process within a few seconds; its exit code.
std::optional<int> terminate(BackgroundProcess& process)
{
    ::kill(process.pid(), SIGTERM);
    return process.wait_exit(10);
}

TEST(HostileStateOnX11, EachStrangeFileEndsAsDelivered)
{
    if (!on_private_display()) {
        run_on_private_display("HostileStateOnX11.EachStrangeFileEndsAsDelivered", 600);
        return;
    }
    for (const StateFile& file : kStateFiles) {
        for (const auto& hostile : testing::hostile_cases()) {
            const std::string row = std::string(file.name) + "/" + hostile.name;
            SCOPED_TRACE(row);
            PetFolder folder;
            if (std::string(file.name) != "pet_config.ini") {
                folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nAUTO_CHAT_ENABLED=false\n");
            }
            testing::plant_hostile(hostile.kind, folder.child(file.name), file.oversized_bytes);

            const auto started = std::chrono::steady_clock::now();
            const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
            if (file.stops_the_pet) {
                const auto code = pet->wait_exit(15);
                ASSERT_TRUE(code) << "the pet neither started nor stopped: " << folder.output();
                EXPECT_EQ(*code, 1) << folder.output();
                EXPECT_NE(folder.output().find(folder.child(file.name)), std::string::npos) << folder.output();
            } else {
                ASSERT_TRUE(window_of(pet->pid(), "Velquin", 30)) << "no pet window: " << folder.output();
                std::printf("[e2e] %s: pet window after %.2f s\n", row.c_str(), seconds_since(started));
                const auto code = terminate(*pet);
                EXPECT_TRUE(code) << "the pet ignored SIGTERM";
            }
            if (std::string(file.name) == "pet_memory.json") {
                // Only a file holds data worth keeping aside; its copy is whole.
                const bool kept = fs::exists(folder.child("pet_memory.json.unreadable"));
                EXPECT_EQ(kept, hostile.kind == Hostile::Oversized);
                if (kept) {
                    EXPECT_EQ(fs::file_size(folder.child("pet_memory.json.unreadable")), file.oversized_bytes);
                }
            }
            if (std::string(file.name) == "pet_position.txt") {
                continue; // the panel never reads it
            }
            // The panel reads the configuration, the memory summary and the status: it shows, with what it
            // could not read in its status card, and closes on SIGTERM.
            const std::string panel_program = folder.child("control_panel");
            fs::copy_file(testing::build_dir() + "/control_panel", panel_program);
            const auto panel_started = std::chrono::steady_clock::now();
            BackgroundProcess panel(panel_program, {}, folder.str(), folder.child("panel.txt"));
            EXPECT_TRUE(window_of(panel.pid(), kPanelTitle, 30)) << "no panel window";
            std::printf("[e2e] %s: panel window after %.2f s\n", row.c_str(), seconds_since(panel_started));
            EXPECT_TRUE(terminate(panel)) << "the panel ignored SIGTERM";
        }
    }
}

TEST(HostileStateOnX11, WritersReplaceLinksPlantedAtTheirNames)
{
    if (!on_private_display()) {
        run_on_private_display("HostileStateOnX11.WritersReplaceLinksPlantedAtTheirNames");
        return;
    }
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nAUTO_CHAT_ENABLED=false\n");
    // A damaged memory file makes the pet keep it aside; an unreadable start-up marker makes it greet and mark.
    folder.write("pet_memory.json", "{damaged");
    const char* const written[] = {
        "pet_process.pid",
        "pet_startup_seen.txt",
        "pet_position.txt",
        "pet_status.json",
        "pet_memory.json.unreadable",
    };
    for (const char* name : written) {
        const std::string victim = folder.write(std::string("elsewhere/") + name, "victim");
        fs::remove(folder.child(name));
        fs::create_symlink(victim, folder.child(name));
    }
    const auto pet = folder.start_pet({"--x", "400", "--y", "300"});
    ASSERT_TRUE(window_of(pet->pid(), "Velquin", 30)) << folder.output();
    // Every start-up write has happened once the PID file is there and the status has been replaced.
    const auto replaced = wait_for<bool>(20, [&]() -> std::optional<bool> {
        for (const char* name : {"pet_process.pid", "pet_status.json", "pet_startup_seen.txt"}) {
            if (fs::is_symlink(folder.child(name))) {
                return std::nullopt;
            }
        }
        return true;
    });
    EXPECT_TRUE(replaced) << "a start-up write did not replace its link";
    // Bringing the pet back to the screen saves its position.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    folder.write(
        "pet_command.tmp", R"({"action": "reset_position", "text": "", "created_at": )" + std::to_string(now) + "}");
    fs::rename(folder.child("pet_command.tmp"), folder.child("pet_command.json"));
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return fs::is_symlink(folder.child("pet_position.txt")) ? std::nullopt : std::optional(true);
    })) << "the position was not saved";
    ASSERT_TRUE(terminate(*pet)) << folder.output();
    for (const char* name : written) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder.read(std::string("elsewhere/") + name), "victim");
        EXPECT_FALSE(fs::is_symlink(folder.child(name)));
    }
    EXPECT_FALSE(fs::exists(folder.child("pet_process.pid"))) << "removed at exit";
    EXPECT_EQ(folder.read("pet_memory.json.unreadable"), "{damaged");
    EXPECT_TRUE(fs::is_regular_file(folder.child("pet_position.txt")));
    EXPECT_TRUE(fs::is_regular_file(folder.child("pet_startup_seen.txt")));
}

} // namespace
} // namespace velquin
