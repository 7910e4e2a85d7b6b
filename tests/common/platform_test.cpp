#include "common/platform.hpp"
#include "support/env_guard.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::EnvGuard;

TEST(Platform, DetectsThisProcess)
{
    EnvGuard home("HOME", "/home/测试");
    const Platform platform = Platform::detect();
    EXPECT_EQ(platform.os, OsKind::Other);
    EXPECT_EQ(platform.home, "/home/测试");
    const std::filesystem::path exe(platform.executable_path);
    EXPECT_TRUE(exe.is_absolute());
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
    EXPECT_EQ(platform.env("VELQUIN_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(platform.env("VELQUIN_TEST_ABSENT"), std::nullopt);

    Platform fake;
    EXPECT_EQ(fake.env("HOME"), std::nullopt); // no lookup installed
    fake.getenv = Platform::env_from({{"APPDATA", "C:\\Users\\猫\\AppData\\Roaming"}, {"EMPTY", ""}});
    EXPECT_EQ(fake.env("APPDATA"), "C:\\Users\\猫\\AppData\\Roaming");
    EXPECT_EQ(fake.env("EMPTY"), "");
    EXPECT_EQ(fake.env("HOME"), std::nullopt);
}

} // namespace
} // namespace velquin
