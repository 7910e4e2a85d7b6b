#pragma once
// The memory viewer's work on its own copy of the memory file: reading it once, the changes its buttons make, and
// writing the whole copy back. The pet reads the same file, so what is written keeps its format (version 3,
// indented, owner-only).
//
// Each change returns the status line text to show once the copy has been saved; a change whose row is no longer
// in the copy throws std::runtime_error and leaves the copy as it was.

#include "common/json_io.hpp"
#include "panel/memory_rows.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velquin::panel
{

/// An information box: why a button did nothing.
struct MemoryNotice {
    std::string title;
    std::string text;

    bool operator==(const MemoryNotice&) const = default;
};

/// Reads the memory file for the viewer: UTF-8 with an optional byte-order mark; a text of only blanks is an empty
/// object. Throws std::runtime_error with the reason when the file cannot be read, is not UTF-8 or JSON, or holds
/// something other than an object ("记忆文件不是有效对象").
json_io::Json read_memory_for_viewer(const std::string& path);

/// The row "编辑选中" changes: exactly one selected row that is not a turn.
std::variant<MemoryRow, MemoryNotice> row_to_edit(const std::vector<MemoryRow>& selected);
/// Replaces the item's text (trimmed; `new_text` must not be blank). A map also gets an empty `topic` (the pet
/// derives it again), source "manual" and `updated_at` = `now`; a plain-text entry stays plain text.
std::string edit_memory_row(json_io::Json& copy, const MemoryRow& row, std::string_view new_text, std::string_view now);

/// The row "设为长期" toggles: of the selected rows without turns, exactly one.
std::variant<MemoryRow, MemoryNotice> row_to_pin(const std::vector<MemoryRow>& selected);
/// The pin button's label for `selected`: "取消长期" when it would unpin (the one item it acts on is pinned),
/// else "设为长期".
std::string pin_button_label(const std::vector<MemoryRow>& selected);
/// Toggles `pinned`. Pinning raises `importance` to at least 4 and drops the expiry; unpinning sets importance 3 and
/// keeps the expiry. A plain-text entry first becomes a map (created now, source "manual").
std::string toggle_memory_pin(json_io::Json& copy, const MemoryRow& row, std::string_view now);

/// Why "删除选中" cannot start (nothing selected), else absent.
std::optional<MemoryNotice> delete_notice(const std::vector<MemoryRow>& selected);
/// The confirmation question for deleting `count` rows.
std::string delete_question(std::size_t count);
/// Removes the selected entries from their lists; positions outside a list and lists that are not lists are skipped.
std::string delete_memory_rows(json_io::Json& copy, const std::vector<MemoryRow>& selected);

/// Replaces the copy by an empty version 3 document; any other key is dropped.
std::string clear_memory_copy(json_io::Json& copy);

/// Sets `version` 3 and writes the whole copy to `path` through `<file name>.tmp` and an atomic replace, owner-only,
/// creating the folder when needed. Throws std::runtime_error (or a derived error) with the reason; the file on disk
/// is then untouched.
void save_memory_copy(json_io::Json& copy, const std::string& path);

} // namespace velquin::panel
