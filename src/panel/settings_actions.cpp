/*
 * Turns the panel's forms into configuration values and carries out the actions that change stored
 * files: the API key and the position records. appearance_values and chat_values write nothing and
 * throw FormError at the first bad field, so a rejected form leaves the configuration as it was.
 * The key lives in a file of its own on macOS and in the configuration file elsewhere, and
 * store_api_key and remove_api_key must agree on that place. Failures of the file actions reach
 * the caller as exceptions.
 */
#include "panel/settings_actions.hpp"

#include "channel/command_file.hpp"
#include "chat/ai_client.hpp"
#include "common/atomic_file.hpp"
#include "common/number_text.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "panel/panel_labels.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

const char* flag(bool value)
{
    return value ? "true" : "false";
}

/// A real number truncated toward zero, or absent when the text is not a finite number.
std::optional<long long> truncated_number(const std::string& text)
{
    const auto value = parse_float_text(text::trim(text));
    // Infinity and NaN are refused before truncation, as neither has an integer value.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return truncate(*value);
}

void restrict_to_owner(const std::string& path)
{
    // Replacing the permissions drops whatever group and others had. A failure is ignored, so this
    // step alone never stops a key from being saved.
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
}

} // namespace

ConfigValues appearance_values(const AppearanceForm& form)
{
    const auto size = parse_int_text(text::trim(form.size));
    if (!size || *size < 100 || *size > 320) {
        throw FormError("大小不正确", "请输入 100 到 320 之间的数字。");
    }
    const auto opacity = truncated_number(form.opacity);
    // The range is checked after truncation: "100.9" becomes 100 and passes, "34.9" becomes 34 and
    // is refused.
    if (!opacity || *opacity < 35 || *opacity > 100) {
        throw FormError("透明度不正确", "请输入 35 到 100 之间的数字。");
    }
    const std::string mode = value_of(ACTIVITY_LABELS(), form.activity_label, "normal");
    const std::string detail = value_of(MOTION_DETAIL_LABELS(), form.motion_detail_label, "stable");
    // The chat interval is not a field of the form: it follows from the activity mode and is
    // written in the same list, so the two stay in step.
    const auto [interval_min, interval_max] = activity_interval(mode);
    return {
        {"PET_SIZE", std::to_string(*size)},
        {"PET_OPACITY", std::to_string(*opacity)},
        {"PET_TOPMOST", flag(form.topmost)},
        {"PET_ACTIVITY_MODE", mode},
        {"PET_MOTION_DETAIL", detail},
        {"PET_AUTO_BIG_ACTIONS", flag(form.auto_big_actions)},
        {"PET_IDLE_BREATHE", flag(form.idle_breathe)},
        {"PET_IDLE_LIFE", flag(form.idle_life)},
        {"PET_FREE_ROAM", flag(form.free_roam)},
        {"AUTO_CHAT_INTERVAL_MIN", std::to_string(interval_min)},
        {"AUTO_CHAT_INTERVAL_MAX", std::to_string(interval_max)},
    };
}

ConfigValues chat_values(const ChatForm& form)
{
    const std::string style = value_of(REPLY_STYLE_LABELS(), form.reply_style_label, "short");
    const std::string length = value_of(REPLY_LENGTH_LABELS(), form.reply_length_label, "short");
    const auto seconds = truncated_number(form.ai_timeout);
    if (!seconds || *seconds < 3 || *seconds > 15) {
        throw FormError("AI 等待时间不正确", "请输入 3 到 15 之间的数字。");
    }
    // The token limit is likewise derived from the chosen length and has to be written together
    // with it.
    ConfigValues values{
        {"REPLY_STYLE", style},
        {"REPLY_LENGTH", length},
        {"AUTO_CHAT_ENABLED", flag(form.auto_chat)},
        {"MEMORY_ENABLED", flag(form.memory_enabled)},
        {"DEEPSEEK_TIMEOUT", std::to_string(*seconds)},
        {"DEEPSEEK_MAX_TOKENS", std::to_string(reply_length_tokens(length))},
    };
    // Used on trimmed text, so it finds only spaces and tabs inside the value.
    const auto has_blank = [](const std::string& text) { return text.find_first_of(" \t") != std::string::npos; };
    // An absent field leaves its key out of the list, so the stored address is not touched; a
    // field that is present but blank writes the default address. The model below follows the same
    // rule.
    if (form.base_url) {
        const std::string url = text::trim(*form.base_url);
        const std::string lowered = text::ascii_lower(url);
        if (!url.empty()
            && ((lowered.rfind("http://", 0) != 0 && lowered.rfind("https://", 0) != 0) || has_blank(url)
                || url.size() <= std::string_view("https://").size())) {
            throw FormError("AI 地址不正确", "请输入以 http:// 或 https:// 开头的地址，或者留空使用默认地址。");
        }
        values.emplace_back("DEEPSEEK_BASE_URL", url.empty() ? std::string(DEFAULT_DEEPSEEK_BASE_URL) : url);
    }
    if (form.model) {
        const std::string model = text::trim(*form.model);
        if (has_blank(model)) {
            throw FormError("AI 模型不正确", "模型名里不能有空格；留空使用默认模型。");
        }
        values.emplace_back("DEEPSEEK_MODEL", model.empty() ? std::string(DEFAULT_DEEPSEEK_MODEL) : model);
    }
    if (form.stream) {
        values.emplace_back("AI_STREAM", flag(*form.stream));
    }
    return values;
}

void store_api_key(const PanelConfig& config, const std::string& key)
{
    const PanelPaths& paths = config.paths();
    if (paths.IS_MAC()) {
        const fs::path folder(paths.mac_state_root());
        std::error_code ec;
        // The error is not looked at, since without the folder the write below cannot succeed
        // anyway.
        fs::create_directories(folder, ec);
        const std::string key_file = (folder / "deepseek_api_key").string();
        // Created owner-only from the start, so the key is never readable by others, not even for a moment.
        atomic_write(key_file, key, "deepseek_api_key.tmp", 0600);
        restrict_to_owner(key_file);
        // The configuration entry changes only after the key file is written; if that write
        // throws, the entry keeps what it had.
        set_config_values(paths.CONFIG_PATH(), {{"DEEPSEEK_API_KEY", ""}});
        return;
    }
    const std::string config_path = paths.CONFIG_PATH();
    // The file is about to hold a secret: make it owner-only before the key is in it.
    if (!fs::exists(config_path)) {
        // Permissions can only be set on a file that exists, so a missing one is created first,
        // still without the key.
        write_config_text(config_path, read_config_text(config_path));
    }
    restrict_to_owner(config_path);
    // An address or model the user set stays; the defaults go in only where there is none.
    ConfigValues values{{"DEEPSEEK_API_KEY", key}};
    if (config.config_value("DEEPSEEK_BASE_URL").empty()) {
        values.emplace_back("DEEPSEEK_BASE_URL", std::string(DEFAULT_DEEPSEEK_BASE_URL));
    }
    if (config.config_value("DEEPSEEK_MODEL").empty()) {
        values.emplace_back("DEEPSEEK_MODEL", std::string(DEFAULT_DEEPSEEK_MODEL));
    }
    set_config_values(config_path, values);
    // Set once more in case the write put a new file in place, which would bring permissions of
    // its own.
    restrict_to_owner(config_path);
}

void remove_api_key(const PanelConfig& config)
{
    const PanelPaths& paths = config.paths();
    if (paths.IS_MAC()) {
        const fs::path key_file = fs::path(paths.mac_state_root()) / "deepseek_api_key";
        std::error_code ec;
        // Removing a file that is not there is no error, so removing the key twice works.
        fs::remove(key_file, ec);
        if (ec) {
            // Thrown before the configuration is touched, so a key file that cannot be deleted is
            // reported and not passed over.
            throw std::runtime_error("cannot delete " + key_file.string() + ": " + ec.message());
        }
    }
    set_config_values(paths.CONFIG_PATH(), {{"DEEPSEEK_API_KEY", ""}});
}

// Deletes the position files that exist, counts them, and then tells the running pet. The command
// is sent even when the count is 0.
PositionReset reset_position(const PanelPaths& paths, const Clock& clock)
{
    PositionReset result;
    for (const auto& file : paths.position_files()) {
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            continue;
        }
        if (!fs::remove(file, ec) || ec) {
            // The first file that cannot be deleted ends the whole action: files removed before it
            // stay removed, and the pet is not told.
            throw std::runtime_error("cannot delete " + file + ": " + ec.message());
        }
        ++result.deleted;
    }
    try {
        // Sent only after the files are gone, which is why the error text below can say that the
        // records are already cleared.
        _write_pet_command(paths.state(), pet_commands::reset_position(), clock.now());
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("位置记录已清理，但通知当前桌宠失败：") + error.what());
    }
    return result;
}

} // namespace velquin::panel
