/*
 * Covers what the program learns about its surroundings: system, home, executable, environment and
 * cache folder. Detection is tested on the real process with environment variables changed by
 * guards. Rules for other systems are tested on a Platform filled in by hand, with its environment
 * lookup built from a table, so Windows and macOS cases run on any machine.
 */
#include "common/platform.hpp"
#include "support/env_guard.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace velquin
{
namespace
{

using testing::EnvGuard;

TEST(ExpandUser, OnlyALeadingTildeBeforeASeparatorIsTheHome)
{
    // The home is passed in, so no row depends on the real account. A backslash counts as a
    // separator and comes out as a slash, while "~bob" is left alone rather than looked up; an
    // empty home leaves the path as it was.
    struct Row {
        const char* name;
        const char* path;
        const char* home;
        const char* expected;
    };
    // clang-format off
    const Row rows[] = {
        {"alone",              "~",        "/h", "/h"},
        {"slash",              "~/a/b",    "/h", "/h/a/b"},
        {"backslash",          "~\\a",     "/h", "/h/a"},
        {"another user",       "~bob/a",   "/h", "~bob/a"},
        {"not leading",        "a/~/b",    "/h", "a/~/b"},
        {"no home: unchanged", "~/a",      "",   "~/a"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(expand_user(row.path, row.home), row.expected);
    }
}

TEST(Platform, DetectsThisProcess)
{
    EnvGuard home("HOME", "/home/测试");
    const Platform platform = Platform::detect();
    // Ties this test to a system that is neither Windows nor macOS.
    EXPECT_EQ(platform.os, OsKind::Other);
    EXPECT_EQ(platform.home, "/home/测试");
    const std::filesystem::path exe(platform.executable_path);
    EXPECT_TRUE(exe.is_absolute());
    // This is the file name of the test program itself, so renaming the build target means
    // changing it here.
    EXPECT_EQ(exe.filename(), "velquin_common_tests");
    EXPECT_EQ(platform.program_folder, exe.parent_path().string());
    EXPECT_EQ(current_executable_path(), platform.executable_path);
}

TEST(Platform, HomeFallsBackToTheAccountWhenUnset)
{
    EnvGuard home("HOME", std::nullopt);
    EXPECT_FALSE(Platform::detect().home.empty());
}

TEST(Platform, EnvironmentTellsEmptyFromAbsent)
{
    EnvGuard empty("VELQUIN_TEST_EMPTY", "");
    EnvGuard absent("VELQUIN_TEST_ABSENT", std::nullopt);
    const Platform platform = Platform::detect();
    // A variable set to nothing is a value, not an absence; callers that want to treat both alike
    // have to do so themselves, as the cache folder rule does.
    EXPECT_EQ(platform.env("VELQUIN_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(platform.env("VELQUIN_TEST_ABSENT"), std::nullopt);

    Platform fake;
    EXPECT_EQ(fake.env("HOME"), std::nullopt); // no lookup installed
    fake.getenv = Platform::env_from({{"APPDATA", "C:\\Users\\猫\\AppData\\Roaming"}, {"EMPTY", ""}});
    EXPECT_EQ(fake.env("APPDATA"), "C:\\Users\\猫\\AppData\\Roaming");
    EXPECT_EQ(fake.env("EMPTY"), "");
    // The table replaces the process environment completely: HOME is not in it, so it is absent
    // even when the real process has one.
    EXPECT_EQ(fake.env("HOME"), std::nullopt);
}

TEST(Platform, UserCacheFolderPerSystem)
{
    struct Row {
        const char* name;
        OsKind os;
        std::map<std::string, std::string> env;
        const char* home;
        const char* expected;
    };
    // An unusable XDG_CACHE_HOME falls back to the home folder. With no home either, the answer is
    // empty, not "/.cache/velquin", which joining onto an empty home would give.
    const Row rows[] = {
        {"XDG cache home", OsKind::Other, {{"XDG_CACHE_HOME", "/var/c"}}, "/home/u", "/var/c/velquin"},
        {"no variable", OsKind::Other, {}, "/home/u", "/home/u/.cache/velquin"},
        {"relative variable is ignored", OsKind::Other, {{"XDG_CACHE_HOME", "c"}}, "/home/u", "/home/u/.cache/velquin"},
        {"empty variable is ignored", OsKind::Other, {{"XDG_CACHE_HOME", ""}}, "/home/u", "/home/u/.cache/velquin"},
        {"nothing known", OsKind::Other, {}, "", ""},
        {"macOS ignores XDG",
            OsKind::MacOS,
            {{"XDG_CACHE_HOME", "/var/c"}},
            "/Users/u",
            "/Users/u/Library/Caches/velquin"},
        {"Windows local app data", OsKind::Windows, {{"LOCALAPPDATA", "/w/Local"}}, "/w/u", "/w/Local/velquin"},
        {"Windows without it", OsKind::Windows, {}, "/w/u", "/w/u/AppData/Local/velquin"},
    };
    for (const auto& row : rows) {
        Platform platform;
        platform.os = row.os;
        platform.home = row.home;
        platform.getenv = Platform::env_from(row.env);
        // Comparing as paths rather than strings ignores differences such as doubled separators.
        EXPECT_EQ(std::filesystem::path(user_cache_folder(platform)), std::filesystem::path(row.expected)) << row.name;
    }
}

} // namespace
} // namespace velquin
