#pragma once
// The Chinese words the panel shows for the configuration's English values, in the order of its option menus,
// and the numbers the panel writes together with some of them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin::panel
{

/// One configuration value and the word shown for it.
struct Label {
    std::string_view value;
    std::string_view label;
};

using LabelTable = std::vector<Label>;

const LabelTable& ACTIVITY_LABELS();
const LabelTable& MOTION_DETAIL_LABELS();
const LabelTable& REPLY_STYLE_LABELS();
const LabelTable& REPLY_LENGTH_LABELS();
const LabelTable& ACTION_LABELS();
/// Where a memory item came from (`source` of the memory file), as the viewer shows it.
const LabelTable& MEMORY_SOURCE_LABELS();

/// Idle-talk interval bounds (min, max) in seconds written together with an activity mode.
std::pair<int, int> activity_interval(std::string_view mode);
/// Reply token budget written together with a reply length (80, 120, 180; 80 for an unknown length).
int reply_length_tokens(std::string_view length);

/// The word for `value`, or `value` itself when the table does not list it.
std::string label_of(const LabelTable& table, std::string_view value);
/// The value whose word is `label` (the reverse tables), or `fallback` when no entry shows that word.
std::string value_of(const LabelTable& table, std::string_view label, std::string_view fallback);
/// The words of a table, in order (the entries of an option menu).
std::vector<std::string> labels(const LabelTable& table);

} // namespace velquin::panel
