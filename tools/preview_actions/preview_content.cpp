/*
 * Converts the pet's motion tables into step lists with the texts the preview sheets print beside
 * them. Single actions, sequences and chat motions each have a builder that reads its table afresh
 * on every call. transition_pairs stands on top of these builders: it calls them again and walks
 * their steps to collect the action changes, so a new table entry reaches the transition sheet
 * without further work.
 */
#include "preview_content.hpp"

#include "chat/chat_motions.hpp"
#include "pet/motions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace velquin::preview
{

namespace
{

/// Reactions grouped by identical steps, in case order of their first member.
std::vector<NamedMotion> grouped(const SequenceMap& specs, const std::string& kind)
{
    // Names and labels grow together, and a new group receives its first member at once, so
    // `labels.front()` below always exists.
    struct Group {
        std::vector<std::string> names;
        std::vector<std::string> labels;
        std::vector<Step> steps;
    };
    std::vector<Group> groups;
    for (const auto& [name, spec] : specs) {
        // Clang before 16 cannot capture a structured binding.
        const std::vector<Step>& steps = spec.steps;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.steps == steps; });
        if (found == groups.end()) {
            groups.push_back({{}, {}, spec.steps});
            // push_back may reallocate and leave `found` dangling, so it is set again before the
            // name is added.
            found = std::prev(groups.end());
        }
        found->names.push_back(name);
        found->labels.push_back(spec.label);
    }
    std::vector<NamedMotion> motions;
    for (const auto& group : groups) {
        std::string names;
        for (const auto& name : group.names) {
            names += (names.empty() ? "" : ", ") + name;
        }
        // The first label stands for the whole group, and the count includes it: three reactions
        // whose first label is X give "X 等 3 种".
        std::string title = group.labels.front();
        if (group.labels.size() > 1) {
            title += " 等 " + std::to_string(group.labels.size()) + " 种";
        }
        motions.push_back(
            {title, kind + " · " + seconds_text(total_seconds(group.steps)) + " · " + names, group.steps});
    }
    return motions;
}

} // namespace

std::string seconds_text(double seconds)
{
    char buffer[32];
    // The fixed decimals put a point in the text, and trimming stops there: 2.3 goes from "2.30"
    // to "2.3", and 10 goes from "10.00" over "10." to "10", keeping its own zero.
    std::snprintf(buffer, sizeof buffer, "%.2f", std::round(seconds * 100.0) / 100.0);
    std::string text = buffer;
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text + " 秒";
}

std::string action_word(const std::string& action)
{
    // The control panel's words where it has them, so both say the same.
    static const std::map<std::string, std::string> words = {
        {"rest", "站姿"},
        {"look", "看着你"},
        {"breathe", "轻呼吸"},
        {"blink", "眨眼"},
        {"glance", "看一眼"},
        {"nod", "点头"},
        {"shake", "摇头"},
        {"curious", "歪头看看"},
        {"listen", "认真听"},
        {"happy", "开心"},
        {"shy", "害羞"},
        {"wink", "眨一只眼"},
        {"wave", "挥手"},
        {"walk", "走两步"},
        {"stretch", "伸懒腰"},
        {"sleep", "睡觉"},
        {"wake_soft", "醒来"},
        {"talk", "说话"},
        {"typing", "想一想"},
        {"drag", "拖动"},
        {"mouse_watch", "盯着指针"},
        {"edge_peek", "探头"},
    };
    const auto it = words.find(action);
    return it == words.end() ? action : it->second;
}

std::vector<PlayableAction> playable_actions()
{
    std::vector<PlayableAction> actions;
    for (const DirectPlayAction& row : DIRECT_PLAY_ACTIONS) {
        PlayableAction action{std::string(row.name), {}, false};
        if (row.kind == DirectPlayKind::manual_sequence) {
            action.inside_sequence = true;
            if (const auto spec = _manual_action_sequence_for_action(row.name)) {
                // Takes the first step that matches and drops its caption, so the action is shown
                // alone, for as long as the sequence holds it. With no sequence or no matching
                // step, the list stays empty.
                for (const Step& step : spec->steps) {
                    if (step.action == action.name) {
                        action.steps.push_back({step.action, step.seconds, std::nullopt});
                        break;
                    }
                }
            }
        } else {
            action.steps.push_back({action.name, row.seconds, std::nullopt});
        }
        // A clip without steps has no frames, and the GIF painter reads the first frame of each
        // action's clip, so an action without steps must not get through.
        if (!action.steps.empty()) {
            actions.push_back(std::move(action));
        }
    }
    return actions;
}

std::vector<NamedMotion> sequence_motions()
{
    std::vector<NamedMotion> motions;
    for (const auto& [name, spec] : _command_sequence_specs()) {
        const auto steps = _sequence_steps(spec);
        motions.push_back({name,
            spec.label + " · " + seconds_text(total_seconds(steps)) + " · " + std::to_string(steps.size()) + " 步",
            steps});
    }
    // The subtitle of the sequence sheet calls its last rows the manual sequences, so these have
    // to follow the command sequences.
    for (const auto& [name, spec] : _manual_action_sequence_specs()) {
        const auto steps = _sequence_steps(spec);
        motions.push_back(
            {"播放 " + name, spec.label + " · " + seconds_text(total_seconds(steps)) + " · 手动动作", steps});
    }
    return motions;
}

std::vector<NamedMotion> chat_motions()
{
    // Waits and replies are grouped separately, so a wait and a reply with equal steps still get
    // an entry each.
    std::vector<NamedMotion> motions = grouped(_wait_motion_specs(), "等待动作");
    for (auto& reply : grouped(_reply_motion_specs(), "回复动作")) {
        motions.push_back(std::move(reply));
    }
    return motions;
}

std::vector<std::pair<std::string, std::string>> transition_pairs()
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Skips a step that repeats the action before it and a pair already listed. The vector keeps
    // first-seen order, which becomes the row order of the transition sheet.
    const auto add = [&pairs](const std::string& from, const std::string& to) {
        if (from != to && std::find(pairs.begin(), pairs.end(), std::pair(from, to)) == pairs.end()) {
            pairs.emplace_back(from, to);
        }
    };
    for (const auto& action : playable_actions()) {
        add("rest", action.name);
    }
    std::vector<std::vector<Step>> played;
    for (const auto& motion : sequence_motions()) {
        played.push_back(motion.steps);
    }
    for (const auto& motion : chat_motions()) {
        played.push_back(motion.steps);
    }
    for (const auto& steps : played) {
        // Every motion is taken to start from `rest`, as the sheets play it. Steps nod, nod, wave
        // offer rest → nod and nod → wave; a return to `rest` counts only if the motion has a step
        // for it.
        std::string previous = "rest";
        for (const Step& step : steps) {
            add(previous, step.action);
            previous = step.action;
        }
    }
    return pairs;
}

} // namespace velquin::preview
