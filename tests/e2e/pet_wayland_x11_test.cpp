// The plain window in a Wayland session whose X side will not show it: a window manager that takes the map
// requests of managed windows and never grants them plays XWayland's. The pet must not run on unseen (or end
// with 0): it says so and takes the Qt window, which bypasses the window manager there. Every wait polls with a
// deadline.

#include "desktop_session.hpp"
#include "support/env_guard.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <xcb/xcb.h>

namespace velquin
{
namespace
{

using namespace testing::x11;

/// Holds the root window's substructure redirect and ignores every request it brings.
class RefusingWindowManager
{
public:
    RefusingWindowManager()
        : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_change_window_attributes_checked(connection_, screen->root, XCB_CW_EVENT_MASK, &mask));
        holding_ = error == nullptr;
        std::free(error);
    }
    ~RefusingWindowManager() { xcb_disconnect(connection_); }
    RefusingWindowManager(const RefusingWindowManager&) = delete;
    RefusingWindowManager& operator=(const RefusingWindowManager&) = delete;
    bool holding() const { return holding_; }

private:
    xcb_connection_t* connection_;
    bool holding_ = false;
};

TEST(PetWaylandX11, APlainWindowThatCannotShowGivesWayToTheQtWindow)
{
    if (!on_private_display()) {
        run_on_private_display("PetWaylandX11.APlainWindowThatCannotShowGivesWayToTheQtWindow", 180);
        return;
    }
    PetFolder folder;
    const RefusingWindowManager refusing;
    ASSERT_TRUE(refusing.holding());
    const testing::EnvGuard wayland("WAYLAND_DISPLAY", "wayland-velquin-test");
    const testing::EnvGuard session("XDG_SESSION_TYPE", "wayland");
    const auto pet = folder.start_pet({"--fallback-window", "--x", "400", "--y", "300", "--no-chat"});

    EXPECT_TRUE(wait_for_pet_window(32, 60)) << "no Qt window\n" << folder.output();
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return status_value(folder, "window_engine") == "\"qt\"" ? std::optional(true) : std::nullopt;
    })) << folder.output();
    EXPECT_NE(folder.output().find("[启动信息] 备用窗口在 Wayland 会话中无法显示，改用Qt透明窗口"), std::string::npos)
        << folder.output();

    kill(pet->pid(), SIGTERM);
    const auto code = pet->wait_exit(30);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << folder.output();
}

/// A headless weston with XWayland in a runtime folder of its own; `display` is XWayland's once it listens.
class Weston
{
public:
    explicit Weston(const PetFolder& folder)
        : runtime_(folder.child("runtime"))
    {
        std::filesystem::create_directory(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        const testing::EnvGuard runtime("XDG_RUNTIME_DIR", runtime_);
        process_ = std::make_unique<BackgroundProcess>("/usr/bin/weston",
            std::vector<std::string>{
                "--backend=headless-backend.so", "--xwayland", "--socket=" + kSocket, "--idle-time=0"},
            folder.str(),
            folder.child("weston.txt"));
        const auto found = wait_for<std::string>(30, [&]() -> std::optional<std::string> {
            std::smatch m;
            const std::string log =
                std::filesystem::exists(folder.child("weston.txt")) ? folder.read("weston.txt") : std::string();
            return std::regex_search(log, m, std::regex(R"(xserver listening on display (:\d+))"))
                ? std::optional(m[1].str())
                : std::nullopt;
        });
        display = found.value_or("");
    }

    inline static const std::string kSocket = "wayland-velquin-test";
    std::string display;
    const std::string& runtime() const { return runtime_; }

private:
    std::string runtime_;
    std::unique_ptr<BackgroundProcess> process_;
};

// Under weston with XWayland the plain window shows the character (and the pet stays), or the run ends with 1 and
// a message; never 0 unseen.
TEST(PetWaylandX11, UnderWestonThePlainWindowShowsOrFailsLoudly)
{
    if (!std::filesystem::exists("/usr/bin/weston") || !std::filesystem::exists("/usr/bin/Xwayland")) {
        GTEST_SKIP() << "weston or Xwayland is not installed (scripts/install-deps test installs them)";
    }
    if (!on_private_display()) {
        run_on_private_display("PetWaylandX11.UnderWestonThePlainWindowShowsOrFailsLoudly", 180);
        return;
    }
    PetFolder folder;
    const Weston weston(folder);
    ASSERT_FALSE(weston.display.empty()) << folder.read("weston.txt");
    const testing::EnvGuard display("DISPLAY", weston.display);
    const testing::EnvGuard wayland("WAYLAND_DISPLAY", Weston::kSocket);
    const testing::EnvGuard runtime("XDG_RUNTIME_DIR", weston.runtime());
    const testing::EnvGuard session("XDG_SESSION_TYPE", "wayland");
    const auto pet = folder.start_pet({"--fallback-window", "--x", "400", "--y", "300", "--no-chat"});

    const auto shown = wait_for<std::string>(60, [&]() -> std::optional<std::string> {
        if (const auto ids = visible_windows("--name '^Velquin$'"); !ids.empty()) {
            return ids.front();
        }
        return folder.output().find("启动Velquin失败") != std::string::npos ? std::optional<std::string>("")
                                                                            : std::nullopt;
    });
    ASSERT_TRUE(shown) << "neither a window nor a failure\n" << folder.output();
    if (shown->empty()) {
        const auto code = pet->wait_exit(30);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 1) << folder.output();
        return;
    }
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return !status_value(folder, "window_engine").empty() ? std::optional(true) : std::nullopt;
    })) << folder.output();
    // The pet stays on: the silent end came a fraction of a second after the start (a wait that proves an absence).
    EXPECT_FALSE(pet->wait_exit(2)) << folder.output();
    kill(pet->pid(), SIGTERM);
    const auto code = pet->wait_exit(30);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << folder.output();
}

} // namespace
} // namespace velquin
