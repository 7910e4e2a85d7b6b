#pragma once
// The settings a running pet takes over when the panel says it saved some ("apply_settings"): what its activity
// becomes under a configuration, and the answer that names the saved changes only a restart brings.

#include "pet/action_schedule.hpp"
#include "pet/config.hpp"

#include <string>
#include <vector>

namespace velquin
{

/// The activity settings a configuration asks for (mode, motion detail, big actions, breathing, idle talk and its
/// wait bounds, the movement profile they give). No temporary lively mode runs.
ActivitySettings activity_from_config(const PetConfig& config);

/// The window a configuration asks for: the character's height, the windows' opacity and whether they stay above
/// others.
struct LiveLook {
    int size = 160;
    double opacity = 0.98;
    bool topmost = true;
};

/// `PET_SIZE` (`running_size` when it is not greater than 0 or too large to be a size), `PET_OPACITY` and
/// `PET_TOPMOST` read as at start-up. Throws as start-up does for a size that is not a number.
LiveLook look_from_config(const PetConfig& config, int running_size);

/// Whether the running pet applies `key` without a restart (its size, opacity and stay-on-top, its activity, living
/// rest, idle talk, memory on or off, and everything the AI client reads, which is built anew).
bool applies_live(const std::string& key);

/// The answer to "apply_settings": "重启后生效：" and the panel's names of the saved keys that only a restart
/// applies and whose value differs between what runs and what was saved (joined with "、", ending in "。"), or
/// "已全部生效。" when there are none.
std::string apply_settings_answer(
    const std::vector<std::string>& saved_keys, const PetConfig& running, const PetConfig& saved);

} // namespace velquin
