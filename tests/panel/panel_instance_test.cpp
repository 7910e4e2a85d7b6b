// Where the first control panel listens for a second one: the user's own folders first, a name short enough for
// a socket, and one per state folder.

#include "panel/panel_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace velquin::panel
{
namespace
{

Platform platform_with(OsKind os, std::map<std::string, std::string> env)
{
    Platform platform;
    platform.os = os;
    platform.getenv = Platform::env_from(std::move(env));
    return platform;
}

TEST(PanelRaiseAddress, PrefersTheUsersOwnFoldersAndStaysShortEnoughForASocket)
{
    const std::string long_folder = "/home/someone/" + std::string(120, 'x') + "/桌宠";
    const Platform with_runtime = platform_with(OsKind::Other, {{"XDG_RUNTIME_DIR", "/run/user/1000"}});
    const Platform without_runtime = platform_with(OsKind::Other, {});
    const std::string uid = std::to_string(::getuid());

    EXPECT_EQ(panel_raise_address(with_runtime, "/home/someone/.local/share/桌宠", "/tmp"),
        "/home/someone/.local/share/桌宠/control_panel.socket");

    const std::string in_runtime = panel_raise_address(with_runtime, long_folder, "/tmp");
    EXPECT_EQ(in_runtime.rfind("/run/user/1000/velquin-panel-", 0), 0u) << in_runtime;
    EXPECT_LE(in_runtime.size(), kMaxSocketPath);

    const std::string in_temp = panel_raise_address(without_runtime, long_folder, "/tmp");
    EXPECT_EQ(in_temp.rfind("/tmp/velquin-panel-" + uid + "-", 0), 0u) << in_temp;
    EXPECT_LE(in_temp.size(), kMaxSocketPath);

    // Another program folder (a development run) has a panel of its own; the same folder always the same name.
    EXPECT_NE(panel_raise_address(without_runtime, long_folder + "2", "/tmp"), in_temp);
    EXPECT_EQ(panel_raise_address(without_runtime, long_folder, "/tmp"), in_temp);

    const std::string pipe = panel_raise_address(platform_with(OsKind::Windows, {}), long_folder, "C:\\Temp");
    EXPECT_EQ(pipe.rfind("velquin-panel-", 0), 0u) << pipe;
    EXPECT_EQ(pipe.find_first_of("/\\"), std::string::npos) << "a pipe name, not a path";
}

} // namespace
} // namespace velquin::panel
