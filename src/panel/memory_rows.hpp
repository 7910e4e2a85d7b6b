#pragma once
// What the memory viewer shows of the pet's memory file: one row per remembered item or recent turn, the cell and
// detail texts of those rows, and the plain-text rendering that "复制全部" puts on the clipboard.
// The file may come from an older version or be edited by hand, so every reader here accepts any JSON value.

#include "common/json_io.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace velquin::panel
{

/// One line of the viewer's table.
struct MemoryRow {
    std::string bucket; ///< "preferences", "facts", "notes" or "recent_turns"
    std::size_t index = 0; ///< position in that list of the file (skipped entries count)
    std::string category; ///< the type shown: "偏好", "近况/事实", "明确记住" or "最近对话"
    std::string text; ///< full text; a turn is "你：…" and "Velquin：…" on two lines
    std::string updated;
    std::string expires;
    long long importance = 0; ///< 0 only for turns
    bool pinned = false;
    std::string source;
    json_io::Json previous_values = json_io::Json::array(); ///< earlier versions, as stored

    bool is_turn() const { return bucket == "recent_turns"; }
};

/// An item's importance as the pet uses it: the stored value as an integer within 1..5; missing, unreadable or 0
/// counts as the default 3. `value` may be null (no such member).
long long memory_importance(const json_io::Json* value);

/// Rows of a parsed memory file: preferences, facts, notes, then turns, each in file order. Anything but an object
/// gives no rows; entries without text are skipped.
std::vector<MemoryRow> memory_rows(const json_io::Json& data);

/// The six table cells of a row: type, content (line feeds as two blanks), importance ("长期" when pinned, "-" for
/// 0), source, update time, validity.
std::array<std::string, 6> memory_cells(const MemoryRow& row);

/// The detail pane's text for the selected rows, one block per row separated by an empty line.
std::string memory_detail_text(const std::vector<MemoryRow>& selected);

/// The plain-text rendering of a parsed memory file: item sections (last 30 items each), the last 20 turns and a
/// closing hint on how to start over.
std::string format_memory_text(const json_io::Json& data);

} // namespace velquin::panel
