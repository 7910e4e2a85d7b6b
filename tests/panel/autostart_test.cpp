#include "panel/autostart.hpp"
#include "panel_fixture.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

using testing::PanelFixture;

TEST(Autostart, LinuxEntryOnAndOff)
{
    testing::TempDir config_home;
    PanelFixture panel(OsKind::Other, false, {{"XDG_CONFIG_HOME", config_home.str()}});
    const Autostart autostart(panel.paths);
    EXPECT_EQ(autostart.entry_path(), config_home.child("autostart/velquin.desktop"));
    EXPECT_FALSE(autostart.enabled());

    autostart.set_enabled(true);
    EXPECT_TRUE(autostart.enabled());
    EXPECT_EQ(testing::TempDir::read_path(autostart.entry_path()),
        "[Desktop Entry]\nType=Application\nName=Velquin\nComment=桌面上的陪伴小精灵\nTryExec="
            + panel.program.child("launch_pet") + "\nExec=" + panel.program.child("launch_pet")
            + " --renderer tavi\nIcon=velquin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"
              "X-GNOME-Autostart-Delay=3\n");

    config_home.write("autostart/other.desktop", "[Desktop Entry]\n");
    autostart.set_enabled(false);
    EXPECT_FALSE(autostart.enabled());
    EXPECT_TRUE(std::filesystem::exists(config_home.child("autostart/other.desktop"))) << "only our entry goes";
    EXPECT_NO_THROW(autostart.set_enabled(false));

    const PanelFixture relative(OsKind::Other, false, {{"XDG_CONFIG_HOME", "relative"}});
    EXPECT_EQ(Autostart(relative.paths).entry_path(), relative.home.child(".config/autostart/velquin.desktop"));
}

TEST(Autostart, AnInstalledPetStartsByNameAndNamesNoFolder)
{
    testing::TempDir config_home;
    PanelFixture installed(OsKind::Other, true, {{"XDG_CONFIG_HOME", config_home.str()}});
    const std::string entry = Autostart(installed.paths).entry_text();
    EXPECT_NE(entry.find("\nTryExec=velquin\nExec=velquin --renderer tavi\n"), std::string::npos) << entry;
    // A folder that goes with the package would break the session's autostart once the package is removed.
    EXPECT_EQ(entry.find("Path="), std::string::npos) << entry;
}

TEST(Autostart, MacLaunchAgent)
{
    PanelFixture mac(OsKind::MacOS);
    const Autostart autostart(mac.paths);
    EXPECT_EQ(autostart.entry_path(), mac.home.child("Library/LaunchAgents/org.velquin.Velquin.plist"));
    autostart.set_enabled(true);
    const std::string plist = testing::TempDir::read_path(autostart.entry_path());
    EXPECT_NE(plist.find("<string>" + mac.program.child("launch_pet") + "</string>"), std::string::npos);
    EXPECT_NE(plist.find("<key>RunAtLoad</key>\n  <true/>"), std::string::npos);
    autostart.set_enabled(false);
    EXPECT_FALSE(std::filesystem::exists(autostart.entry_path()));
}

TEST(Autostart, ExecArgumentQuoting)
{
    EXPECT_EQ(desktop_exec_argument("/opt/velquin/launch_pet"), "/opt/velquin/launch_pet");
    EXPECT_EQ(desktop_exec_argument("/home/a b/launch_pet"), "\"/home/a b/launch_pet\"");
    EXPECT_EQ(desktop_exec_argument("/x/100%/p"), "/x/100%%/p");
    EXPECT_EQ(desktop_exec_argument("/x/$HOME/p"), "\"/x/\\\\$HOME/p\"");
}

} // namespace
} // namespace velquin::panel
