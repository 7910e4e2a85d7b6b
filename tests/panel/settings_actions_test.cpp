/*
 * Checks what the settings page does with its input: forms become configuration values or a
 * FormError, the API key is stored and removed, and the pet's saved position is reset. The form
 * functions return ordered key and value pairs and write nothing, so they are tested without a
 * folder. The key and position tests work on a fixture's files and look at contents and
 * permissions as well as results.
 */
#include "channel/command_file.hpp"
#include "panel/settings_actions.hpp"
#include "panel_fixture.hpp"
#include "support/fake_clock.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velquin::panel
{
namespace
{

using testing::PanelFixture;

// The values follow the member order of AppearanceForm, so a member inserted there shifts the ones
// after it. The labels are the Chinese texts of the form, which appearance_values turns into
// configuration words.
AppearanceForm appearance(const std::string& size, const std::string& opacity)
{
    return {size, opacity, false, "活泼", "明显", true, false, false, true};
}

TEST(SaveAppearance, ValidationAndKeys)
{
    struct Row {
        const char* name;
        const char* size;
        const char* opacity;
        const char* error_title; // nullptr: accepted
    };
    // Size must be a whole number from 100 to 320, with spaces around it allowed, so 150.0 is
    // refused. Opacity may have a fraction, which is cut off: 100.9 passes as 100, while 34.9 and
    // 101 are refused. When both are wrong, the size is reported.
    const Row rows[] = {
        {"whole size, real opacity truncated", "200", "50.5", nullptr},
        {"bounds accepted", "100", "35", nullptr},
        {"upper bounds accepted", " 320 ", "100.9", nullptr},
        {"size with a fraction", "150.0", "90", "大小不正确"},
        {"size below", "99", "90", "大小不正确"},
        {"size above", "321", "90", "大小不正确"},
        {"size before opacity", "abc", "abc", "大小不正确"},
        {"opacity word", "200", "abc", "透明度不正确"},
        {"opacity below", "200", "34.9", "透明度不正确"},
        {"opacity above", "200", "101", "透明度不正确"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            const ConfigValues values = appearance_values(appearance(row.size, row.opacity));
            // Reached only when the form was accepted, so a row that expects an error fails here.
            EXPECT_EQ(row.error_title, nullptr);
            EXPECT_EQ(values.size(), 11u);
        } catch (const FormError& error) {
            // Stops before the comparison below, which needs a real string and not a null pointer.
            ASSERT_NE(row.error_title, nullptr) << error.what();
            EXPECT_EQ(error.title, row.error_title);
        }
    }
    const ConfigValues values = appearance_values(appearance("200", "50.5"));
    // The order counts too, as later checks pick entries by index. The two chat intervals are not
    // on the form: they follow from the activity mode, 180 and 420 for lively.
    EXPECT_EQ(values,
        (ConfigValues{{"PET_SIZE", "200"},
            {"PET_OPACITY", "50"},
            {"PET_TOPMOST", "false"},
            {"PET_ACTIVITY_MODE", "lively"},
            {"PET_MOTION_DETAIL", "expressive"},
            {"PET_AUTO_BIG_ACTIONS", "true"},
            {"PET_IDLE_BREATHE", "false"},
            {"PET_IDLE_LIFE", "false"},
            {"PET_FREE_ROAM", "true"},
            {"AUTO_CHAT_INTERVAL_MIN", "180"},
            {"AUTO_CHAT_INTERVAL_MAX", "420"}}));
    AppearanceForm unknown = appearance("160", "98");
    unknown.activity_label = "???";
    unknown.motion_detail_label = "";
    const ConfigValues fallback = appearance_values(unknown);
    // Unknown labels fall back instead of failing. Entries 3 and 4 are the activity mode and
    // motion detail; entry 9 is the shortest chat interval, 420 in normal mode against 180 in
    // lively.
    EXPECT_EQ(fallback[3].second, "normal");
    EXPECT_EQ(fallback[4].second, "stable");
    EXPECT_EQ(fallback[9].second, "420");
    // Only the two required texts are filled in, so the checks below see the form's own defaults.
    AppearanceForm untouched;
    untouched.size = "160";
    untouched.opacity = "98";
    EXPECT_EQ(appearance_values(untouched)[7], (std::pair<std::string, std::string>{"PET_IDLE_LIFE", "true"}));
    EXPECT_EQ(appearance_values(untouched)[8], (std::pair<std::string, std::string>{"PET_FREE_ROAM", "false"}))
        << "desktop life stays off unless asked for";
}

TEST(SaveChatSettings, ValidationAndKeys)
{
    // The timeout loses its fraction, 7.9 to 7, and the token limit follows from the reply length:
    // 180 for the long one. The absent service fields add no keys.
    EXPECT_EQ(chat_values({"黏人", "多说一点", false, true, "7.9", std::nullopt, std::nullopt}),
        (ConfigValues{{"REPLY_STYLE", "clingy"},
            {"REPLY_LENGTH", "long"},
            {"AUTO_CHAT_ENABLED", "false"},
            {"MEMORY_ENABLED", "true"},
            {"DEEPSEEK_TIMEOUT", "7"},
            {"DEEPSEEK_MAX_TOKENS", "180"}}));
    // Unknown labels are accepted, with 80 tokens as the limit, and 3 is the lowest timeout
    // allowed.
    EXPECT_EQ(chat_values({"?", "?", true, true, "3", std::nullopt, std::nullopt})[5],
        (std::pair<std::string, std::string>{"DEEPSEEK_MAX_TOKENS", "80"}));
    // The service fields, when the form has them: empty means the default, anything else must be an address.
    ChatForm with_service{"温柔", "正常", true, true, "6", " https://proxy.example/v1 ", " my-model "};
    const ConfigValues service = chat_values(with_service);
    // Six basic keys plus the address and model. Entries 6 and 7 are read below, so the size is
    // checked first.
    ASSERT_EQ(service.size(), 8u);
    EXPECT_EQ(service[6], (std::pair<std::string, std::string>{"DEEPSEEK_BASE_URL", "https://proxy.example/v1"}));
    EXPECT_EQ(service[7], (std::pair<std::string, std::string>{"DEEPSEEK_MODEL", "my-model"}));
    // The streaming key is added only once the form has a value for it, and false counts as one.
    with_service.stream = false;
    ASSERT_EQ(chat_values(with_service).size(), 9u);
    EXPECT_EQ(chat_values(with_service)[8], (std::pair<std::string, std::string>{"AI_STREAM", "false"}));
    with_service.stream = true;
    EXPECT_EQ(chat_values(with_service)[8].second, "true");
    with_service.base_url = "";
    with_service.model = " ";
    EXPECT_EQ(chat_values(with_service)[6].second, "https://api.deepseek.com");
    EXPECT_EQ(chat_values(with_service)[7].second, "deepseek-v4-flash");
    // In turn: no scheme, a scheme other than http or https, no host, and a space inside the
    // address.
    for (const char* bad_url : {"api.deepseek.com", "ftp://x", "https://", "https://a b"}) {
        SCOPED_TRACE(bad_url);
        with_service.base_url = bad_url;
        EXPECT_THROW(chat_values(with_service), FormError);
    }
    // Each case gives the same title and hint, whether the text is out of range, empty, a word or
    // infinite.
    for (const char* bad : {"2.9", "16", "", "soon", "inf"}) {
        SCOPED_TRACE(bad);
        try {
            chat_values({"温柔", "正常", true, true, bad, std::nullopt, std::nullopt});
            ADD_FAILURE() << "accepted";
        } catch (const FormError& error) {
            EXPECT_EQ(error.title, "AI 等待时间不正确");
            EXPECT_STREQ(error.what(), "请输入 3 到 15 之间的数字。");
        }
    }
}

unsigned mode_of(const std::string& path)
{
    struct stat info {
    };
    ::stat(path.c_str(), &info);
    // The mask drops the file type and special bits, leaving the nine permission bits to compare
    // with values such as 0600.
    return info.st_mode & 0777;
}

TEST(ApiKey, StoredOwnerOnlyWithEndpointElsewhere)
{
    PanelFixture panel;
    panel.write_config("DEEPSEEK_BASE_URL=https://proxy.example\nPET_SIZE=200\n");
    ::chmod(panel.paths.CONFIG_PATH().c_str(), 0644);
    // The file was readable by everyone just before, so the 0600 found below must come from
    // storing the key.
    store_api_key(panel.config, "sk-new");
    EXPECT_EQ(testing::TempDir::read_path(panel.paths.CONFIG_PATH()),
        "[DEFAULT]\nDEEPSEEK_BASE_URL=https://proxy.example\nPET_SIZE=200\n\nDEEPSEEK_API_KEY=sk-new\n\n"
        "DEEPSEEK_MODEL=deepseek-v4-flash\n")
        << "the address the user set stays; the model, unset, gets the default";
    EXPECT_EQ(mode_of(panel.paths.CONFIG_PATH()), 0600u);
    EXPECT_EQ(panel.config.api_key_value(), "sk-new");

    // Removal empties the value but keeps the line, and the key then reads as an empty string.
    remove_api_key(panel.config);
    EXPECT_EQ(panel.config.api_key_value(), "");
    EXPECT_NE(testing::TempDir::read_path(panel.paths.CONFIG_PATH()).find("DEEPSEEK_API_KEY=\n"), std::string::npos);
}

TEST(ApiKey, MacKeepsTheKeyOutOfTheConfiguration)
{
    PanelFixture mac(OsKind::MacOS);
    mac.write_config("DEEPSEEK_API_KEY=old\nDEEPSEEK_MODEL=custom\n");
    // The key goes to a file of its own, without a line end, and the old one in the configuration
    // is blanked. The model already set there stays.
    store_api_key(mac.config, "sk-mac");
    const std::string key_file = mac.paths.mac_state_root() + "/deepseek_api_key";
    EXPECT_EQ(testing::TempDir::read_path(key_file), "sk-mac");
    EXPECT_EQ(mode_of(key_file), 0600u);
    EXPECT_EQ(
        testing::TempDir::read_path(mac.paths.CONFIG_PATH()), "[DEFAULT]\nDEEPSEEK_API_KEY=\nDEEPSEEK_MODEL=custom\n");
    EXPECT_EQ(mac.config.api_key_value(), "sk-mac");

    // Here removal deletes the key file instead of leaving an empty one.
    remove_api_key(mac.config);
    EXPECT_FALSE(std::filesystem::exists(key_file));
    EXPECT_EQ(mac.config.api_key_value(), "");
}

TEST(ResetPosition, DeletesTheFilesAndTellsThePet)
{
    PanelFixture panel;
    testing::FakeClock clock;
    clock.set(1'800'000'000.0);
    // With no position saved the count is zero, yet the command is still written, since a running
    // pet may have moved.
    EXPECT_EQ(reset_position(panel.paths, clock).deleted, 0);
    ASSERT_TRUE(std::filesystem::exists(panel.paths.pet_command_file()));

    panel.program.write("pet_position.txt", "10,20");
    // Both position files are removed whatever the platform, which makes the count 2.
    panel.program.write("pet_position_mac.txt", "10,20");
    EXPECT_EQ(reset_position(panel.paths, clock).deleted, 2);
    EXPECT_FALSE(std::filesystem::exists(panel.program.child("pet_position.txt")));
    const auto command = _read_pet_command(panel.paths.pet_command_file(), clock.now());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->record().at("action"), "reset_position");
}

TEST(ResetPosition, FailureToNotifyIsReportedAfterCleaning)
{
    PanelFixture panel;
    testing::FakeClock clock;
    panel.program.write("pet_position.txt", "10,20");
    // A folder where the command's temporary file must go makes the write fail.
    panel.program.mkdir("pet_command.tmp/x");
    try {
        reset_position(panel.paths, clock);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // Only the start of the message is fixed; what follows depends on the error beneath.
        EXPECT_EQ(std::string(error.what()).rfind("位置记录已清理，但通知当前桌宠失败：", 0), 0u) << error.what();
    }
    // The position file is gone despite the error, so cleaning has to come before notifying.
    EXPECT_FALSE(std::filesystem::exists(panel.program.child("pet_position.txt")));
}

} // namespace
} // namespace velquin::panel
