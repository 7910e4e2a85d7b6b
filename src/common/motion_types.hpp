#pragma once
// Steps and sequence specifications: the records every motion table and the action queue are made of.
// Header-only and below both the chat module (reply and wait motions) and the pet module (the action queue).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin
{

/// One queued action: held for `seconds`; a captioned step announces itself while it plays.
struct Step {
    std::string action;
    double seconds = 0.0;
    std::optional<std::string> caption;

    bool operator==(const Step&) const = default;
};

/// A named sequence as the controller plays it: `label` is shown when it starts.
struct SequenceSpec {
    std::string label;
    std::vector<Step> steps;

    bool operator==(const SequenceSpec&) const = default;
};

/// Name → specification in a fixed order (menus and status texts list them in this order).
using SequenceMap = std::vector<std::pair<std::string, SequenceSpec>>;

/// The entry called `name`, or nullptr.
inline const SequenceSpec* find_sequence(const SequenceMap& map, std::string_view name)
{
    for (const auto& [key, spec] : map) {
        if (key == name) {
            return &spec;
        }
    }
    return nullptr;
}

/// Sum of the steps' seconds.
inline double total_seconds(const std::vector<Step>& steps)
{
    double total = 0.0;
    for (const Step& step : steps) {
        total += step.seconds;
    }
    return total;
}

} // namespace velquin
