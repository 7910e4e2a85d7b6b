#pragma once
// The panel's information lines: what the configuration says, what the running pet reports in its status file,
// and what the memory file holds.

#include "panel/panel_config.hpp"

#include <string>

namespace velquin::panel
{

/// Everything the form and the information lines show, read from the configuration at one moment.
struct PanelSettings {
    std::string size = "160";
    int opacity = 98;
    bool topmost = true;
    std::string activity_mode = "normal";
    std::string motion_detail = "stable";
    bool auto_big_actions = false;
    bool idle_breathe = false;
    bool idle_life = true;
    bool free_roam = false;
    std::string reply_style = "short";
    std::string reply_length = "short";
    bool auto_chat = true;
    bool memory_enabled = true;
    int ai_timeout = 6;
    bool has_api_key = false;
};

PanelSettings read_settings(const PanelConfig& config);

/// "外观：大小 …    透明度 …%    动作模式：…    动作细腻度：…    自动大动作：…    慢呼吸：…    角色：Velquin".
std::string appearance_line(const PanelSettings& settings);
/// "AI：已设置" or "AI：未设置，会使用本地回复".
std::string ai_line(const PanelSettings& settings);
/// "聊天：回复风格 … / …    主动发言：…    记忆功能：…    AI 等待：… 秒".
std::string chat_line(const PanelSettings& settings);

/// The memory line from the memory file: "记忆：暂无", "记忆：{turns} 条最近对话，{facts} 条偏好/备注",
/// "记忆：文件格式不正确" or "记忆：文件存在，但读取失败".
std::string memory_summary(const std::string& memory_path);

/// The running-state line from `pet_status.json` at wall-clock time `now`: running only while `updated_at` (or the
/// file's modification time when that key is missing) is at most 10 s old.
std::string runtime_status_text(const std::string& status_path, double now);

} // namespace velquin::panel
