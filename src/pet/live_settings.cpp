/*
 * Builds the values a running pet takes over from a configuration, and words the answer about
 * changes that must wait. Activity and look are assembled afresh on each call, with the running
 * size as the only fallback passed in. The answer drops the saved keys that apply live, then
 * compares the running and saved configurations for the others. Key names are upper-cased before
 * any lookup, because the tables are written in capitals.
 */
#include "pet/live_settings.hpp"

#include "common/text.hpp"
#include "pet/motions.hpp"

#include <limits>
#include <map>
#include <set>

namespace velquin
{

namespace
{

/// Setting names are ASCII and their case does not matter.
std::string upper_key(std::string key)
{
    for (char& c : key) {
        // Only a to z change, whatever the locale, so the bytes of non-ASCII text pass through
        // untouched.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

} // namespace

ActivitySettings activity_from_config(const PetConfig& config)
{
    ActivitySettings activity;
    activity.idle_talk = config.boolean("AUTO_CHAT_ENABLED", true);
    activity.mode = _activity_mode_from_config(config);
    activity.motion_detail = _motion_detail_from_config(config);
    activity.big_actions = config.boolean("PET_AUTO_BIG_ACTIONS", false);
    activity.idle_breathe = _idle_breathe_from_config(config);
    // The mode is an input here, and mode and motion detail are inputs to the movement profile
    // below, so both must be set first.
    const auto [low, high] = _auto_chat_bounds(
        activity.mode, config.integer("AUTO_CHAT_INTERVAL_MIN", 420), config.integer("AUTO_CHAT_INTERVAL_MAX", 900));
    activity.talk_min = low;
    activity.talk_max = high;
    activity.movement = _movement_profile(activity.mode, activity.motion_detail);
    return activity;
}

LiveLook look_from_config(const PetConfig& config, int running_size)
{
    LiveLook look;
    const long long size = config.integer("PET_SIZE", running_size);
    // The range is checked while the value is still a long long, so nothing is cut off by the
    // cast: with a running size of 160, 200 gives 200, while 0 and 3000000000 give 160.
    look.size = size > 0 && size <= std::numeric_limits<int>::max() ? static_cast<int>(size) : running_size;
    look.opacity = _opacity_from_config(config);
    look.topmost = config.boolean("PET_TOPMOST", true);
    return look;
}

bool applies_live(const std::string& key)
{
    // Entries must be in capitals to match. A key absent here is named as waiting for a restart
    // once its value changes.
    static const std::set<std::string, std::less<>> live = {"PET_SIZE",
        "PET_OPACITY",
        "PET_TOPMOST",
        "PET_ACTIVITY_MODE",
        "PET_MOTION_DETAIL",
        "PET_AUTO_BIG_ACTIONS",
        "PET_IDLE_BREATHE",
        "PET_IDLE_LIFE",
        "PET_FREE_ROAM",
        "AUTO_CHAT_ENABLED",
        "AUTO_CHAT_INTERVAL_MIN",
        "AUTO_CHAT_INTERVAL_MAX",
        "MEMORY_ENABLED",
        // The voice: its switch, voice and pace.
        "PET_VOICE",
        "PET_VOICE_NAME",
        "PET_VOICE_RATE",
        // Read by the AI client, which the pet builds anew.
        "REPLY_STYLE",
        "REPLY_LENGTH",
        "PERSONA_PROMPT",
        "DEEPSEEK_API_KEY",
        "DEEPSEEK_BASE_URL",
        "DEEPSEEK_MODEL",
        "DEEPSEEK_TIMEOUT",
        "DEEPSEEK_MAX_TOKENS"};
    return live.count(upper_key(key)) > 0;
}

std::string apply_settings_answer(
    const std::vector<std::string>& saved_keys, const PetConfig& running, const PetConfig& saved)
{
    // The names the panel shows beside these settings; a key without one is named as it is written.
    static const std::map<std::string, std::string, std::less<>> labels = {{"PET_HIDE_IN_FULLSCREEN", "全屏时避让"},
        {"PET_SCREENS", "显示器"},
        {"MEMORY_RECENT_TURNS", "记住的对话轮数"},
        {"MEMORY_PATH", "记忆文件"},
        {"PREFERRED_RENDERER", "角色"},
        {"CHARACTER_DIR", "角色文件夹"}};
    std::vector<std::string> named;
    std::set<std::string> seen;
    for (const std::string& raw_key : saved_keys) {
        const std::string key = upper_key(text::trim(raw_key));
        // The insert comes last, so only restart keys are remembered: "pet_screens" and "
        // PET_SCREENS " become one key, and the second is skipped.
        if (key.empty() || applies_live(key) || !seen.insert(key).second) {
            continue;
        }
        if (running.raw(key) == saved.raw(key)) {
            continue; // saved as it was: nothing waits for a restart
        }
        const auto label = labels.find(key);
        named.push_back(label == labels.end() ? key : label->second);
    }
    if (named.empty()) {
        return "已全部生效。";
    }
    std::string answer = "重启后生效：";
    for (std::size_t i = 0; i < named.size(); ++i) {
        // Names keep the order of the saved keys: PET_SCREENS, then CHARACTER_DIR, gives
        // "重启后生效：显示器、角色文件夹。"
        answer += (i > 0 ? "、" : "") + named[i];
    }
    return answer + "。";
}

} // namespace velquin
