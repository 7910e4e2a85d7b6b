/*
 * Turns a reaction name into a label and a timed list of steps, one pair for showing a reply and
 * one for waiting on it. The table supplies names and labels, while the step functions branch on
 * the name by themselves, so an unlisted name gets the neutral label and the default steps. Reply
 * timing grows with the text length between fixed bounds; wait timing depends on the name alone.
 * No state is kept, so the functions can be called in any order.
 */
#include "chat/chat_motions.hpp"

#include "common/text.hpp"

#include <algorithm>
#include <initializer_list>

namespace velquin
{

namespace
{

struct MotionLabels {
    std::string_view reaction;
    std::string_view reply;
    std::string_view wait;
};

// Row order becomes the order of both spec maps. A new case needs a row here as well as an entry
// in REPLY_MOTION_CASES, since the two lists are separate.
constexpr std::array<MotionLabels, 11> LABELS{{
    {"neutral", "普通回复", "普通等待"},
    {"question", "问题回复", "问题等待"},
    {"thanks", "感谢回复", "感谢等待"},
    {"ack", "确认回复", "确认等待"},
    {"praise", "夸奖回复", "夸奖等待"},
    {"affection", "亲近回复", "亲近等待"},
    {"happy", "开心回复", "开心等待"},
    {"comfort", "安慰回复", "安慰等待"},
    {"help", "帮忙回复", "帮忙等待"},
    {"correct", "纠正回复", "纠正等待"},
    {"night", "晚安回复", "晚安等待"},
}};

/// The labels of the name's case; the neutral row (first) for names outside the cases, the empty name included.
const MotionLabels& labels_for(std::string_view name)
{
    for (const MotionLabels& row : LABELS) {
        if (row.reaction == name) {
            return row;
        }
    }
    return LABELS.front();
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

Step step(std::string_view action, double seconds)
{
    return Step{std::string(action), seconds, std::nullopt};
}

} // namespace

std::string _reply_action_for_reaction_name(std::string_view name)
{
    return is_one_of(name, {"praise", "affection", "happy", "ack", "thanks"}) ? "happy" : "look";
}

double reply_talk_seconds(std::size_t length)
{
    // Up to 18 characters stay at the lower bound (0.65 + 0.198 = 0.848), 73 or more reach the
    // upper one, and the default 48 gives 1.178 seconds.
    return std::clamp(0.65 + 0.011 * static_cast<double>(length), 0.85, 1.45);
}

double reply_happy_seconds(std::size_t length)
{
    // The lower bound holds up to 7 characters (1.098) and the upper one from 65 (1.91); 48
    // characters give 1.672 seconds.
    return std::clamp(1.0 + 0.014 * static_cast<double>(length), 1.1, 1.9);
}

std::vector<Step> _reply_motion_steps_for_reaction(std::string_view name, std::size_t length)
{
    const double talk = reply_talk_seconds(length);
    if (_reply_action_for_reaction_name(name) == "happy") {
        return {step("look", 0.7),
            step("talk", talk),
            step("look", 0.7),
            step("breathe", 1.0),
            step("happy", reply_happy_seconds(length)),
            step("rest", 1.5)};
    }
    return {step("look", 0.7), step("talk", talk), step("look", 1.4), step("rest", 1.8)};
}

SequenceMap _reply_motion_specs(std::size_t length)
{
    SequenceMap specs;
    for (const MotionLabels& row : LABELS) {
        specs.emplace_back(std::string(row.reaction),
            SequenceSpec{std::string(row.reply), _reply_motion_steps_for_reaction(row.reaction, length)});
    }
    return specs;
}

std::string _reply_motion_label(std::string_view name)
{
    return std::string(labels_for(name).reply);
}

std::vector<Step> _wait_motion_steps_for_reaction(std::string_view name)
{
    if (name == "question") {
        return {step("look", 0.7), step("breathe", 4.4), step("rest", 2.0)};
    }
    if (is_one_of(name, {"praise", "affection", "happy"})) {
        return {step("look", 0.7), step("breathe", 1.0), step("happy", 1.35), step("breathe", 2.8), step("rest", 2.0)};
    }
    // These two count as warm in a reply, yet their wait has no happy step, just a slightly
    // shorter breathe than the default.
    if (is_one_of(name, {"ack", "thanks"})) {
        return {step("look", 0.7), step("breathe", 4.0), step("rest", 2.0)};
    }
    return {step("look", 0.7), step("breathe", 4.8), step("rest", 2.0)};
}

std::string _wait_action_for_reaction_name(std::string_view name, double elapsed)
{
    const std::vector<Step> steps = _wait_motion_steps_for_reaction(name);
    double end = 0.0;
    for (const Step& s : steps) {
        // The minimum lets even a zero-length step move the end forward. For "praise" the ends are
        // 0.7, 1.7, 3.05, 5.85 and 7.85, so 2.0 seconds gives "happy", and exactly 0.7 already
        // gives "breathe".
        end += std::max(0.01, s.seconds);
        if (end > elapsed) {
            return s.action;
        }
    }
    // Taking the last element is valid because every branch of the wait steps returns at least
    // three.
    return steps.back().action;
}

SequenceMap _wait_motion_specs()
{
    SequenceMap specs;
    for (const MotionLabels& row : LABELS) {
        specs.emplace_back(std::string(row.reaction),
            SequenceSpec{std::string(row.wait), _wait_motion_steps_for_reaction(row.reaction)});
    }
    return specs;
}

std::string _wait_motion_label(std::string_view name)
{
    return std::string(labels_for(name).wait);
}

SequenceSpec reply_motion_for(std::string_view reaction_name, const std::optional<std::string>& reply)
{
    // An absent reply counts as length 0, which gives the shortest talk time, 0.85 seconds.
    const std::size_t length = reply ? text::char_count(*reply) : 0;
    return SequenceSpec{_reply_motion_label(reaction_name), _reply_motion_steps_for_reaction(reaction_name, length)};
}

} // namespace velquin
