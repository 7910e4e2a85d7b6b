/*
 * Checks where state, configuration and memory files go on macOS, Windows and other systems,
 * without running on them. A Platform filled in by hand supplies the system, the home, the program
 * folder and the environment, and two temporary folders play home and program folder. As their
 * names are known only at run time, the rows write them as marks, which the fixture expands before
 * comparing.
 */
#include "channel/state_paths.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

struct PlatformCase {
    const char* name;
    OsKind os;
    bool packaged;
    // A "~" in a value becomes the temporary home before use; an empty map means that no variable
    // is set.
    std::map<std::string, std::string> env;
    const char* state_root; // relative to home ("~/…") or the program folder ("@/…") or absolute
    const char* config_path; // same notation
};

class StateFolders : public ::testing::TestWithParam<PlatformCase>
{
protected:
    // Only a leading mark is replaced: "~/data/桌宠" becomes the home followed by "/data/桌宠", and a
    // lone "@" becomes the program folder itself. Other text is returned unchanged.
    std::string resolve(const std::string& notation) const
    {
        if (notation.rfind('~', 0) == 0) {
            return home.str() + notation.substr(1);
        }
        if (notation.rfind('@', 0) == 0) {
            return program.str() + notation.substr(1);
        }
        return notation;
    }
    testing::TempDir home;
    testing::TempDir program;
};

TEST_P(StateFolders, FollowPlatformRules)
{
    const auto& row = GetParam();
    Platform platform;
    platform.os = row.os;
    platform.packaged = row.packaged;
    platform.home = home.str();
    platform.program_folder = program.str();
    // A copy, because the row is constant and the values are changed below.
    auto env = row.env;
    for (auto& [key, value] : env) {
        // Searches the whole value, since " ~/roam " starts with a blank. The blanks around it are
        // left in place, so that row also shows they are trimmed.
        if (const auto tilde = value.find('~'); tilde != std::string::npos) {
            value.replace(tilde, 1, home.str());
        }
    }
    platform.getenv = Platform::env_from(env);
    const StatePaths paths(platform);
    EXPECT_EQ(paths._state_root(), resolve(row.state_root));
    // The folder must really exist, though this test creates nothing below the temporary home
    // itself.
    EXPECT_TRUE(std::filesystem::is_directory(paths._state_root()));
    // Kept apart from the state root because the two can differ: unpackaged on macOS, state goes
    // under the home while the configuration stays with the program.
    EXPECT_EQ(paths._config_path(), resolve(row.config_path));
    EXPECT_EQ(paths._command_file(), resolve(row.state_root) + "/pet_command.json");
}

// Unpackaged, Windows ignores even a set APPDATA and uses the program folder. Packaged, a variable
// of blanks counts as unset and the default folder under the home is taken.
INSTANTIATE_TEST_SUITE_P(Rows,
    StateFolders,
    ::testing::Values(
        PlatformCase{"mac_dev", OsKind::MacOS, false, {}, "~/Library/Application Support/桌宠", "@/pet_config.ini"},
        PlatformCase{"mac_packaged",
            OsKind::MacOS,
            true,
            {},
            "~/Library/Application Support/桌宠",
            "~/Library/Application Support/桌宠/pet_config.ini"},
        PlatformCase{"windows_dev", OsKind::Windows, false, {{"APPDATA", "~/roam"}}, "@", "@/pet_config.ini"},
        PlatformCase{"windows_packaged_appdata",
            OsKind::Windows,
            true,
            {{"APPDATA", " ~/roam "}},
            "~/roam/桌宠",
            "~/roam/桌宠/pet_config.ini"},
        PlatformCase{"windows_packaged_no_appdata",
            OsKind::Windows,
            true,
            {},
            "~/AppData/Roaming/桌宠",
            "~/AppData/Roaming/桌宠/pet_config.ini"},
        PlatformCase{"windows_packaged_empty_appdata",
            OsKind::Windows,
            true,
            {{"APPDATA", "  "}},
            "~/AppData/Roaming/桌宠",
            "~/AppData/Roaming/桌宠/pet_config.ini"},
        PlatformCase{"linux_dev", OsKind::Other, false, {}, "@", "@/pet_config.ini"},
        PlatformCase{"linux_packaged_xdg",
            OsKind::Other,
            true,
            {{"XDG_DATA_HOME", "~/data"}},
            "~/data/桌宠",
            "~/data/桌宠/pet_config.ini"},
        PlatformCase{"linux_packaged_default",
            OsKind::Other,
            true,
            {},
            "~/.local/share/桌宠",
            "~/.local/share/桌宠/pet_config.ini"}),
    [](const auto& info) { return info.param.name; });

TEST(MemoryPath, Placement)
{
    testing::TempDir home;
    testing::TempDir program;
    // The system and the packaged flag keep their defaults here; only the two folders are given.
    Platform platform;
    platform.home = home.str();
    platform.program_folder = program.str();
    const StatePaths paths(platform);
    // An empty or blank setting gives the standard file name in the program folder.
    EXPECT_EQ(paths.memory_path(""), program.str() + "/pet_memory.json");
    EXPECT_EQ(paths.memory_path("  "), program.str() + "/pet_memory.json");
    // A relative path is joined to the program folder and not to the current directory; "~" leads
    // to the home, and an absolute path is kept as it is.
    EXPECT_EQ(paths.memory_path("mem/m.json"), program.str() + "/mem/m.json");
    EXPECT_EQ(paths.memory_path("~/m.json"), home.str() + "/m.json");
    EXPECT_EQ(paths.memory_path("/abs/m.json"), "/abs/m.json");
}

} // namespace
} // namespace velquin
