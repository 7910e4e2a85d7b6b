/*
 * Builds the short Chinese lines with which the panel describes the pet, out of the configuration,
 * the status file and the memory file. read_settings copies the configuration into one
 * PanelSettings, and the appearance, AI and chat lines are made from that copy alone, so they
 * agree with each other even if the file changes meanwhile. The memory and running lines read
 * their own file at each call instead. Trouble with those files comes back as an ordinary line of
 * text, so a caller can show the result as it is.
 */
#include "panel/status_text.hpp"

#include "channel/status_record.hpp"
#include "common/atomic_file.hpp"
#include "common/json_io.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"
#include "panel/panel_labels.hpp"
#include "panel/reminder_rows.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

const char* on_off(bool value)
{
    return value ? "开" : "关";
}

/// The measure of one memory list: its length when it is a list, 1 for any other non-empty value, else 0.
std::size_t entry_count(const json_io::Json& data, const char* key)
{
    // Must come before the lookup: indexing a const object with a key it lacks is not allowed in
    // this JSON library.
    if (!data.contains(key)) {
        return 0;
    }
    const auto& value = data[key];
    if (value.is_array()) {
        return value.size();
    }
    // Null, "", {}, false and 0 count as nothing. Anything else that is not a list counts once, so
    // "tea" gives 1 and so does an object with three keys.
    const bool empty = value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())
        || (value.is_object() && value.empty()) || (value.is_boolean() && !value.get<bool>())
        || (value.is_number() && value.get<double>() == 0.0);
    return empty ? 0 : 1;
}

} // namespace

PanelSettings read_settings(const PanelConfig& config)
{
    PanelSettings s;
    s.size = config.size_text();
    s.opacity = config.opacity_percent();
    s.topmost = config.config_bool("PET_TOPMOST", true);
    s.activity_mode = config.activity_mode();
    s.motion_detail = config.motion_detail();
    s.auto_big_actions = config.config_bool("PET_AUTO_BIG_ACTIONS", false);
    s.idle_breathe = config.config_bool("PET_IDLE_BREATHE", false);
    s.idle_life = config.config_bool("PET_IDLE_LIFE", true);
    s.free_roam = config.config_bool("PET_FREE_ROAM", false);
    s.reply_style = config.reply_style();
    s.reply_length = config.reply_length();
    s.auto_chat = config.config_bool("AUTO_CHAT_ENABLED", true);
    s.memory_enabled = config.config_bool("MEMORY_ENABLED", true);
    s.ai_timeout = config.ai_timeout_seconds();
    // Only whether a key exists goes into the settings; the key's text stays out of them.
    s.has_api_key = !config.api_key_value().empty();
    return s;
}

std::string appearance_line(const PanelSettings& s)
{
    return "外观：大小 " + s.size + "    透明度 " + std::to_string(s.opacity) + "%    动作模式："
        + label_of(ACTIVITY_LABELS(), s.activity_mode) + "    动作细腻度："
        + label_of(MOTION_DETAIL_LABELS(), s.motion_detail) + "    自动大动作：" + on_off(s.auto_big_actions)
        + "    慢呼吸：" + on_off(s.idle_breathe) + "    角色：Velquin";
}

std::string ai_line(const PanelSettings& s)
{
    return s.has_api_key ? "AI：已设置" : "AI：未设置，会使用本地回复";
}

std::string chat_line(const PanelSettings& s)
{
    return "聊天：回复风格 " + label_of(REPLY_STYLE_LABELS(), s.reply_style) + " / "
        + label_of(REPLY_LENGTH_LABELS(), s.reply_length) + "    主动发言：" + on_off(s.auto_chat) + "    记忆功能："
        + on_off(s.memory_enabled) + "    AI 等待：" + std::to_string(s.ai_timeout) + " 秒";
}

std::string memory_summary(const std::string& memory_path)
{
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined does not throw; it gives false
    // and reads as no memory.
    if (!fs::exists(memory_path, ec)) {
        return "记忆：暂无";
    }
    json_io::Json data;
    try {
        data = json_io::read_file(memory_path, file_limit::MEMORY);
    } catch (const std::exception&) {
        return "记忆：文件存在，但读取失败";
    }
    if (!data.is_object()) {
        return "记忆：文件格式不正确";
    }
    const std::size_t turns = entry_count(data, "recent_turns");
    // Three lists share one figure: two facts, one preference and no "notes" key give 2 + 1 + 0 =
    // 3.
    const std::size_t facts =
        entry_count(data, "facts") + entry_count(data, "preferences") + entry_count(data, "notes");
    return "记忆：" + std::to_string(turns) + " 条最近对话，" + std::to_string(facts) + " 条偏好/备注";
}

std::string runtime_status_text(const std::string& status_path, double now)
{
    const StatusReading status = read_runtime_status(status_path);
    // Only Read goes past this switch, so the code below may rely on the fields of `status`.
    switch (status.outcome) {
    case StatusReading::Outcome::Missing:
        return "运行：未检测到Velquin状态";
    case StatusReading::Outcome::Malformed:
        return "运行：状态文件格式异常";
    case StatusReading::Outcome::Unreadable:
        return "运行：状态读取失败";
    case StatusReading::Outcome::Read:
        break;
    }
    // A status time ahead of `now`, as after the clock was set back, would give a negative age; it
    // is raised to 0 and counts as fresh.
    const double age = std::max(0.0, now - status.updated_at);
    if (!std::isfinite(age)) {
        return "运行：状态读取失败";
    }
    // Exactly 10 seconds still counts as running. An age of 12.7 is shown as 12, since the cast
    // below drops the fraction.
    if (age > 10.0) {
        // A time from a damaged file can lie past what the count can hold.
        const double shown = std::min(age, 1.0e15);
        return "运行：未运行或状态过期（" + std::to_string(static_cast<long long>(shown)) + " 秒前）";
    }
    // Asked only after the age, so an old file is reported as expired even when its queue count is
    // unreadable too.
    if (!status.queue_count_readable) {
        return "运行：状态读取失败";
    }
    // These four parts are present in every running line. The later ones are added only when they
    // have something to say, so the joined text has no empty gaps.
    std::vector<std::string> parts{"运行：已运行",
        "动作 " + label_of(ACTION_LABELS(), status.action),
        "模式 " + label_of(ACTIVITY_LABELS(), status.mode),
        "细腻度 " + label_of(MOTION_DETAIL_LABELS(), status.motion_detail)};
    if (!text::trim(status.sequence_label).empty()) {
        parts.push_back("流程 " + status.sequence_label);
    }
    if (!text::trim(status.sequence_caption).empty()) {
        parts.push_back("步骤 " + status.sequence_caption);
    }
    if (!status.waiting_steps.empty()) {
        parts.push_back("队列剩余 " + status.waiting_steps);
    }
    // The setting alone is not enough: the words appear only while the pet rests and is not in
    // quiet mode.
    if (status.idle_breathe && status.action == "rest" && status.mode != "quiet") {
        parts.emplace_back("慢呼吸");
    }
    if (const std::string focus = focus_text(status.focus_until, now); !focus.empty()) {
        parts.push_back(focus);
    }
    if (status.ai_busy) {
        parts.emplace_back("AI 回复中");
    }
    if (status.chat_visible) {
        parts.emplace_back("气泡显示中");
    }
    if (!status.pid.empty()) {
        parts.push_back("PID " + status.pid);
    }
    return text::join(parts, "    ");
}

} // namespace velquin::panel
