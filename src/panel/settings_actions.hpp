#pragma once
// What the panel's save buttons write: validation of the form fields, the keys in their order, the API key's
// storage and the position reset. The window only shows the outcome.

#include "common/clock.hpp"
#include "panel/config_text.hpp"
#include "panel/panel_config.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace velquin::panel
{

/// A field the user must correct; shown as an error box with this title and message. Nothing was written.
class FormError : public std::runtime_error
{
public:
    FormError(std::string title, const std::string& message)
        : std::runtime_error(message)
        , title(std::move(title))
    {
    }
    std::string title;
};

/// The appearance card as the user left it (labels as shown).
struct AppearanceForm {
    std::string size;
    std::string opacity;
    bool topmost = true;
    std::string activity_label;
    std::string motion_detail_label;
    bool auto_big_actions = false;
    bool idle_breathe = false;
    /// Breathing and looking toward the pointer while resting.
    bool idle_life = true;
    /// Standing on windows, falling and being thrown.
    bool free_roam = false;
};

/// The chat card as the user left it (labels as shown).
struct ChatForm {
    std::string reply_style_label;
    std::string reply_length_label;
    bool auto_chat = true;
    bool memory_enabled = true;
    std::string ai_timeout;
    /// The AI service address and model fields; absent when the form has none. Empty means the default.
    std::optional<std::string> base_url;
    std::optional<std::string> model;
    /// The "边写边显示" switch; absent when the form has none.
    std::optional<bool> stream = std::nullopt;
};

/// `PET_SIZE` … `AUTO_CHAT_INTERVAL_MAX` in the order they are written. Throws FormError "大小不正确" (size not a
/// whole number within 100..320, checked first) or "透明度不正确" (opacity not a number within 35..100 once
/// truncated).
ConfigValues appearance_values(const AppearanceForm& form);

/// `REPLY_STYLE` … `DEEPSEEK_MAX_TOKENS` in the order they are written, then `DEEPSEEK_BASE_URL` and
/// `DEEPSEEK_MODEL` when the form has them (trimmed; the defaults for empty fields), then `AI_STREAM` when the form
/// has the switch. Throws FormError
/// "AI 等待时间不正确", "AI 地址不正确" (not http:// or https://, or holding blanks) or "AI 模型不正确" (blanks).
ConfigValues chat_values(const ChatForm& form);

/// Stores a trimmed, non-empty key: on macOS in the owner-only key file of the macOS state folder (the
/// configuration's key is emptied); elsewhere in the configuration, together with the default endpoint and model
/// only where none is set (an address or model the user chose stays), the file then made owner-only. Throws
/// std::runtime_error when the key cannot be stored.
void store_api_key(const PanelConfig& config, const std::string& key);

/// Removes the macOS key file (when present) and empties the configuration's key. Throws std::runtime_error.
void remove_api_key(const PanelConfig& config);

/// Outcome of a position reset.
struct PositionReset {
    int deleted = 0;
};

/// Deletes the saved position files, then sends "reset_position". Throws std::runtime_error with the message the
/// panel shows: the deletion's error, or "位置记录已清理，但通知当前桌宠失败：{error}".
PositionReset reset_position(const PanelPaths& paths, const Clock& clock);

} // namespace velquin::panel
