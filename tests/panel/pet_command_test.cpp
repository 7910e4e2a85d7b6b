/*
 * Writes commands through _write_pet_command into a state folder that starts out absent, checks
 * the first one byte by byte, and reads the second back through _read_pet_command from the same
 * file.
 */
#include "panel/pet_command.hpp"
#include "pet/control_channel.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

TEST(PanelCommandWriter, RecordOrderOverridesAndRoundTrip)
{
    testing::TempDir home;
    testing::TempDir program;
    Platform platform;
    platform.os = OsKind::MacOS; // a state folder that does not exist yet
    platform.home = home.str();
    platform.program_folder = program.str();
    const StatePaths paths(platform);
    std::filesystem::remove_all(paths._state_root());

    json_io::Json fields = json_io::Json::object();
    fields["mode"] = "lively";
    fields["text"] = "overridden";
    // The text in fields beats the argument "ignored" but keeps its place before created_at; mode,
    // a new key, goes after it.
    _write_pet_command(paths, "set_runtime_mode", 1700000000.5, "ignored", fields);
    EXPECT_EQ(testing::TempDir::read_path(paths._command_file()),
        R"({"action": "set_runtime_mode", "text": "overridden", "created_at": 1700000000.5, "mode": "lively"})");
    EXPECT_FALSE(std::filesystem::exists(paths._state_path({"pet_command.tmp"})));

    _write_pet_command(paths, "chat", 1700000001.0, "你好");
    // One second after its creation time the command is still accepted.
    const auto command = _read_pet_command(paths._command_file(), 1700000002.0);
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["action"], "chat"); // only the last written command is there
    EXPECT_EQ((*command)["text"], "你好");
}

} // namespace
} // namespace velquin
