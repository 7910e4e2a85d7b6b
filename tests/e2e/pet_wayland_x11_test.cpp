// The plain window in a Wayland session whose X side will not show it: a window manager that takes the map
// requests of managed windows and never grants them plays XWayland's. The pet must not run on unseen (or end
// with 0): it says so and takes the Qt window, which bypasses the window manager there. Every wait polls with a
// deadline.

#include "desktop_session.hpp"
#include "support/env_guard.hpp"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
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

} // namespace
} // namespace velquin
