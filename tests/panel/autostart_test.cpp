/*
 * Exercises the start-at-login entry against temporary folders: a desktop file under the XDG
 * configuration folder, or a launch agent plist on macOS. Autostart works out the path and the
 * text from the fixture's paths, set_enabled writes or removes that one file, and enabled reports
 * on it. upgrade_older_entry replaces a file only when it recognises a text this pet wrote itself,
 * and its return value tells whether it did. The tests read the file back from disk, so what is
 * checked is the written result and not only what entry_text returns.
 */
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
    // The false flag means a build tree, where the entry names launch_pet by its full path; an
    // installed pet is started as velquin.
    PanelFixture panel(OsKind::Other, false, {{"XDG_CONFIG_HOME", config_home.str()}});
    const Autostart autostart(panel.paths);
    EXPECT_EQ(autostart.entry_path(), config_home.child("autostart/velquin.desktop"));
    EXPECT_FALSE(autostart.enabled());

    autostart.set_enabled(true);
    EXPECT_TRUE(autostart.enabled());
    // The whole text is compared, so key order and the final line feed are fixed too. Any change
    // to the wording must be made here as well.
    EXPECT_EQ(testing::TempDir::read_path(autostart.entry_path()),
        "[Desktop Entry]\nType=Application\nName=Velquin\nComment=桌面上的陪伴小精灵\nTryExec="
            + panel.program.child("launch_pet") + "\nExec=" + panel.program.child("launch_pet")
            + " --renderer tavi\nIcon=velquin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"
              "X-GNOME-Autostart-Delay=3\n");

    config_home.write("autostart/other.desktop", "[Desktop Entry]\n");
    autostart.set_enabled(false);
    EXPECT_FALSE(autostart.enabled());
    EXPECT_TRUE(std::filesystem::exists(config_home.child("autostart/other.desktop"))) << "only our entry goes";
    // The entry is already gone at this point: switching off twice must not throw.
    EXPECT_NO_THROW(autostart.set_enabled(false));

    // The XDG base directory rules call for an absolute path, so a relative value is ignored and
    // the entry goes to .config under the home folder.
    const PanelFixture relative(OsKind::Other, false, {{"XDG_CONFIG_HOME", "relative"}});
    EXPECT_EQ(Autostart(relative.paths).entry_path(), relative.home.child(".config/autostart/velquin.desktop"));
}

TEST(Autostart, AnInstalledPetStartsByNameAndNamesNoFolder)
{
    testing::TempDir config_home;
    PanelFixture installed(OsKind::Other, true, {{"XDG_CONFIG_HOME", config_home.str()}});
    const std::string entry = Autostart(installed.paths).entry_text();
    // The leading line feed ties TryExec to the start of a line, and Exec must follow it directly.
    EXPECT_NE(entry.find("\nTryExec=velquin\nExec=velquin --renderer tavi\n"), std::string::npos) << entry;
    // A folder that goes with the package would break the session's autostart once the package is removed.
    EXPECT_EQ(entry.find("Path="), std::string::npos) << entry;
}

// PREFERRED_RENDERER set: the entry leaves the renderer to the pet; an entry written before the setting changed is
// put right at the pet's next start.
TEST(Autostart, PreferredRendererLeavesTheChoiceToThePet)
{
    testing::TempDir config_home;
    PanelFixture panel(OsKind::Other, true, {{"XDG_CONFIG_HOME", config_home.str()}});
    const Autostart autostart(panel.paths);
    autostart.set_enabled(true);
    // Read before the setting changes, so this is the text that later counts as out of date.
    const std::string with_tavi = testing::TempDir::read_path(autostart.entry_path());
    EXPECT_NE(with_tavi.find("\nExec=velquin --renderer tavi\n"), std::string::npos) << with_tavi;

    panel.write_config("PREFERRED_RENDERER=puppet\n");
    // The same Autostart object gives a new text after the configuration is written, so the
    // setting must not be cached when the object is built.
    EXPECT_NE(autostart.entry_text().find("\nExec=velquin\n"), std::string::npos) << autostart.entry_text();
    EXPECT_TRUE(autostart.upgrade_older_entry());
    EXPECT_EQ(testing::TempDir::read_path(autostart.entry_path()), autostart.entry_text());
    // The first call made file and entry_text equal, so a second finds nothing to do. Without this
    // a rewrite would happen at each start.
    EXPECT_FALSE(autostart.upgrade_older_entry()) << "already current";

    // The setting also drops the renderer argument from the launch agent, not just from the
    // desktop file.
    PanelFixture mac(OsKind::MacOS);
    mac.write_config("PREFERRED_RENDERER=puppet\n");
    EXPECT_EQ(Autostart(mac.paths).entry_text().find("--renderer"), std::string::npos);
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
    // A plain path stays bare and a space brings double quotes. A percent sign starts a field code
    // in Exec, so it is doubled, but needs no quotes.
    EXPECT_EQ(desktop_exec_argument("/opt/velquin/launch_pet"), "/opt/velquin/launch_pet");
    EXPECT_EQ(desktop_exec_argument("/home/a b/launch_pet"), "\"/home/a b/launch_pet\"");
    EXPECT_EQ(desktop_exec_argument("/x/100%/p"), "/x/100%%/p");
    EXPECT_EQ(desktop_exec_argument("/x/$HOME/p"), "\"/x/\\\\$HOME/p\"");
}

// The entry the first start-at-login switch wrote (a working folder, no TryExec) becomes the current one at the
// pet's start; an entry the user changed, another folder's, or one already current stays exactly as it is.
TEST(Autostart, AnOlderEntryOfThisPetIsRewrittenAndNothingElse)
{
    // Both passes share this folder, so each one must remove its entry at the end for the check
    // without an entry to mean anything.
    testing::TempDir config_home;
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "build tree");
        PanelFixture panel(OsKind::Other, installed, {{"XDG_CONFIG_HOME", config_home.str()}});
        const Autostart autostart(panel.paths);
        // The older form names launch_pet by full path in both passes, so an installed pet must
        // also recognise its own folder here, although its current entry says only velquin.
        const std::string older = "[Desktop Entry]\nType=Application\nName=Velquin\nComment=桌面上的陪伴小精灵\nExec="
            + panel.program.child("launch_pet") + " --renderer tavi\nPath=" + panel.program.str()
            + "\nIcon=velquin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
        // One added line, Hidden=true, is enough to make the entry the user's own. The other
        // folder's entry has the older form too and differs just in its paths.
        const struct {
            const char* name;
            std::string text;
            bool rewritten;
        } rows[] = {
            {"older form", older, true},
            {"changed by the user", older + "Hidden=true\n", false},
            {"another folder's pet",
                "[Desktop Entry]\nType=Application\nName=Velquin\nComment=桌面上的陪伴小精灵\nExec=/opt/v/launch_pet "
                "--renderer tavi\nPath=/opt/v\nIcon=velquin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n",
                false},
            {"already current", autostart.entry_text(), false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            config_home.write("autostart/velquin.desktop", row.text);
            EXPECT_EQ(autostart.upgrade_older_entry(), row.rewritten);
            // The file is compared in the untouched cases as well, which catches a call that
            // returns false but writes anyway.
            EXPECT_EQ(
                testing::TempDir::read_path(autostart.entry_path()), row.rewritten ? autostart.entry_text() : row.text);
        }
        std::filesystem::remove(autostart.entry_path());
        EXPECT_FALSE(autostart.upgrade_older_entry()) << "no entry: nothing is written";
        EXPECT_FALSE(std::filesystem::exists(autostart.entry_path()));
    }
}

} // namespace
} // namespace velquin::panel
