// The real launch_pet standing still on a virtual X display, where its frame loop sleeps between the rare moments
// anything can change: a command the panel writes is still acted on at once (the bubble it brings is mapped a few
// milliseconds later, seen through the X server's own map events on the root window), and standing still costs
// next to no processor time. Every wait has a deadline, so a loaded machine only makes the test slower.

#include "channel/command_file.hpp"
#include "channel/state_paths.hpp"
#include "common/json_io.hpp"
#include "pet_folder_paths.hpp"
#include "x11_session.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace velquin
{
namespace
{

using namespace testing::x11;
using json_io::Json;
using Clock = std::chrono::steady_clock;

constexpr const char* kBubbleTitle = "Velquin·聊天";

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// Top-level windows being mapped and unmapped, as the X server reports them to a client that watches the root
/// window's children (there is no window manager, so the pet's windows are the root's own children).
class MapEvents
{
public:
    MapEvents()
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const auto cookie = xcb_change_window_attributes_checked(connection_.get(), root, XCB_CW_EVENT_MASK, &mask);
        ok_ = xcb_request_check(connection_.get(), cookie) == nullptr;
    }

    bool ok() const { return ok_; }

    /// Forgets every event received so far.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
            std::free(event);
        }
    }

    /// The moment `window` is next reported mapped (or unmapped), or absent after `seconds`.
    std::optional<Clock::time_point> wait(unsigned long window, bool mapped, double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        const uint8_t wanted = mapped ? XCB_MAP_NOTIFY : XCB_UNMAP_NOTIFY;
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
                const auto now = Clock::now();
                const uint8_t type = event->response_type & 0x7f;
                bool hit = false;
                if (type == XCB_MAP_NOTIFY) {
                    hit = wanted == type && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window;
                } else if (type == XCB_UNMAP_NOTIFY) {
                    hit = wanted == type && reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
                }
                std::free(event);
                if (hit) {
                    return now;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(connection_.get()) != 0) {
                return std::nullopt;
            }
            pollfd ready{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::min<long>(left, 100)));
        }
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    bool ok_ = false;
};

/// Processor time the process has used so far (user and system), in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(in)), {});
    // Fields after the command name (which may hold spaces) start with the state, field 3; utime and stime are
    // fields 14 and 15.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// How often the process's main thread (the one running the event loop) has been switched out so far: each
/// sleep and wake-up counts once at least.
long main_thread_switches(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    long switches = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("ctxt_switches:") != std::string::npos) {
            switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return switches;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(PetSleepOnX11, ActsOnACommandAtOnceWhileStandingStillAndCostsNothing)
{
    if (!on_private_display()) {
        run_on_private_display("PetSleepOnX11.ActsOnACommandAtOnceWhileStandingStillAndCostsNothing");
        return;
    }

    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\n");
    const StatePaths paths = pet_folder_state_paths(folder);
    const auto send = [&](const std::string& action, const Json& fields) {
        _write_pet_command(paths, action, wall_now(), "", fields);
    };
    const auto status_time = [&]() -> std::optional<double> {
        try {
            return json_io::read_file(paths._status_file()).at("updated_at").get<double>();
        } catch (const std::exception&) {
            return std::nullopt; // not written yet
        }
    };

    MapEvents events;
    ASSERT_TRUE(events.ok()) << "cannot watch the root window";
    // The character whose still poses are still pictures (the puppet follows the pointer, so it never sleeps).
    const auto pet = folder.start_pet({"--renderer", "tavi", "--x", "400", "--y", "300", "--no-chat"});
    ASSERT_TRUE(wait_for_window("Velquin", 90)) << folder.output();
    ASSERT_TRUE(wait_for<double>(30, status_time)) << "no status file\n" << folder.output();
    // Past the start-up moves: the pet reports its rest pose with nothing queued.
    ASSERT_TRUE(wait_for<bool>(30,
        [&]() -> std::optional<bool> {
            try {
                const json_io::Json status = json_io::read_file(paths._status_file());
                return status.at("action") == "rest" && status.at("queue_count") == 0 ? std::optional(true)
                                                                                      : std::nullopt;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }))
        << "the pet never came to rest\n"
        << folder.output();

    // Stand still; its bubble names the window that later shows the pet acting.
    events.drain();
    send("set_runtime_mode", {{"mode", "stand"}});
    const auto bubble_text = wait_for_window(kBubbleTitle, 10);
    ASSERT_TRUE(bubble_text) << "no bubble after standing still\n" << folder.output();
    const unsigned long bubble = std::stoul(*bubble_text);

    std::vector<double> delays;
    for (int sample = 0; sample < 5; ++sample) {
        SCOPED_TRACE(sample);
        // Once the stand bubble has gone and a second more has passed, the cross-fades are long over and the rest
        // pose holds.
        ASSERT_TRUE(events.wait(bubble, false, 20)) << "the bubble stayed";
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the cross-fades' own length, with room
        // Just after a status write: a pet that only looked for commands when it wakes up for that write would
        // take about 0.85 s.
        const double last = *status_time();
        ASSERT_TRUE(wait_for<double>(
            5,
            [&]() -> std::optional<double> {
                const auto now = status_time();
                return now && *now > last ? now : std::nullopt;
            },
            5))
            << "the status is rewritten about once a second";
        std::this_thread::sleep_for(std::chrono::milliseconds(150));

        events.drain();
        const auto sent = Clock::now();
        send("play_action", {{"pet_action", "wave"}});
        const auto shown = events.wait(bubble, true, 10);
        ASSERT_TRUE(shown) << "the wave's bubble never showed\n" << folder.output();
        delays.push_back(std::chrono::duration<double, std::milli>(*shown - sent).count());
        // The wave was taken (its bubble shows), so this replaces no command; its bubble takes over the shown one.
        send("set_runtime_mode", {{"mode", "stand"}});
    }
    std::printf("[e2e] command to bubble while standing still (ms):");
    for (const double delay : delays) {
        std::printf(" %.1f", delay);
    }
    std::printf("; median %.1f ms\n", median(delays));
    for (const double delay : delays) {
        EXPECT_LT(delay, 1000.0);
    }
    EXPECT_LT(median(delays), 250.0) << "commands wait for the next status write";

    // Standing still costs next to nothing: five seconds of the rest pose, its blinks and status writes included.
    ASSERT_TRUE(events.wait(bubble, false, 20)) << "the bubble stayed";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the last cross-fade ends; then measure
    const double before = cpu_seconds(pet->pid());
    const long switches_before = main_thread_switches(pet->pid());
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double used = cpu_seconds(pet->pid()) - before;
    const long wake_ups = main_thread_switches(pet->pid()) - switches_before;
    const double share = used / std::chrono::duration<double>(Clock::now() - from).count();
    std::printf("[e2e] standing still for 5 s: %.0f ms of processor time (%.2f %% of a core), %ld wake-ups\n",
        used * 1000,
        share * 100,
        wake_ups);
    EXPECT_LT(share, 0.05) << "a generous bound: a noisy machine, and the few frames of each blink";
    // A loop ticking at the frame rate would wake 300 times at least; sleeping, it wakes for the status writes
    // (about a dozen times) and, when one falls in, for the frames of a blink (about a hundred).
    EXPECT_LT(wake_ups, 300) << "the loop does not sleep";
    EXPECT_EQ(json_io::read_file(paths._status_file()).at("action"), "rest") << "still standing";

    send("quit", Json::object());
    EXPECT_EQ(pet->wait_exit(30), 0) << folder.output();
}

} // namespace
} // namespace velquin
