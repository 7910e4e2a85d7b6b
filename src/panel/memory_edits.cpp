/*
 * Carries out the memory viewer's edits on a JSON copy that the caller owns. The copy comes from
 * read_memory_for_viewer; the row_to_ functions and delete_notice turn a selection into a row or a
 * notice, and the editing functions change the copy and return the text to show. Rows find their
 * entry by bucket and position, so the table has to be rebuilt after a change before its rows are
 * used again. The file keeps its old content until save_memory_copy runs.
 */
#include "panel/memory_edits.hpp"

#include "chat/conversation_memory_values.hpp"
#include "common/atomic_file.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"
#include "panel/memory_rows.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace velquin::panel
{

namespace fs = std::filesystem;
namespace mv = memory_values;
using Json = json_io::Json;

namespace
{

constexpr int kFileVersion = 3;
constexpr unsigned kOwnerOnly = 0600; // what the user told the pet about themselves

const char* const kEditTitle = "编辑记忆";
const char* const kPinTitle = "长期记忆";
const char* const kDeleteTitle = "删除记忆";

/// The stored entry behind a row. The copy changes only through these operations and the table is rebuilt after
/// each of them, so a miss means the row came from another copy.
Json& entry_of(Json& copy, const MemoryRow& row)
{
    if (copy.is_object()) {
        const auto list = copy.find(row.bucket);
        if (list != copy.end() && list->is_array() && row.index < list->size()) {
            return (*list)[row.index];
        }
    }
    throw std::runtime_error("选中的内容已不在记忆里，请重新打开查看记忆。");
}

} // namespace

Json read_memory_for_viewer(const std::string& path)
{
    std::string bytes = read_regular_file(path, file_limit::MEMORY);
    if (text::starts_with(bytes, "\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
    }
    if (!text::is_valid_utf8(bytes)) {
        throw std::runtime_error("记忆文件不是有效的 UTF-8 文本");
    }
    // A file of nothing but white space counts as a memory without entries, whereas JSON that is
    // not an object throws.
    if (text::trim(bytes).empty()) {
        return Json::object();
    }
    Json data = json_io::parse(bytes);
    if (!data.is_object()) {
        throw std::runtime_error("记忆文件不是有效对象");
    }
    return data;
}

std::variant<MemoryRow, MemoryNotice> row_to_edit(const std::vector<MemoryRow>& selected)
{
    // Conversation turns count here, so one fact selected together with one turn is refused,
    // unlike in row_to_pin.
    if (selected.size() != 1) {
        return MemoryNotice{kEditTitle, "请只选择一条需要编辑的记忆。"};
    }
    if (selected.front().is_turn()) {
        return MemoryNotice{kEditTitle, "最近对话可以逐条删除，不直接改写。"};
    }
    return selected.front();
}

std::string edit_memory_row(Json& copy, const MemoryRow& row, std::string_view new_text, std::string_view now)
{
    if (row.is_turn()) {
        throw std::runtime_error("最近对话可以逐条删除，不直接改写。");
    }
    Json& entry = entry_of(copy, row);
    const std::string text = text::trim(new_text);
    // An object keeps its remaining fields, such as pinned and created_at; the topic is cleared
    // because it described the old text. A plain entry stays plain and has no place for a time.
    if (entry.is_object()) {
        entry["text"] = text;
        entry["topic"] = "";
        entry["source"] = "manual";
        entry["updated_at"] = std::string(now);
    } else {
        entry = text;
    }
    return "这条记忆已更新，并已通知正在运行的桌宠。";
}

std::variant<MemoryRow, MemoryNotice> row_to_pin(const std::vector<MemoryRow>& selected)
{
    std::vector<const MemoryRow*> items;
    for (const MemoryRow& row : selected) {
        if (!row.is_turn()) {
            items.push_back(&row);
        }
    }
    // Turns were left out above, so one fact selected with two turns still qualifies.
    if (items.size() != 1) {
        return MemoryNotice{kPinTitle, "请选择一条偏好、事实或备注。"};
    }
    return *items.front();
}

std::string pin_button_label(const std::vector<MemoryRow>& selected)
{
    const auto choice = row_to_pin(selected);
    // Null when the choice is a notice, so an unsuitable selection shows the label for pinning.
    const auto* row = std::get_if<MemoryRow>(&choice);
    return row && row->pinned ? "取消长期" : "设为长期";
}

std::string toggle_memory_pin(Json& copy, const MemoryRow& row, std::string_view now)
{
    if (row.is_turn()) {
        throw std::runtime_error("请选择一条偏好、事实或备注。");
    }
    Json& entry = entry_of(copy, row);
    // A plain entry has no room for a pin, so it becomes an object first. Its text is read before
    // the assignment overwrites it.
    if (!entry.is_object()) {
        Json item = Json::object();
        item["text"] = text::trim(mv::text(entry));
        item["created_at"] = std::string(now);
        item["source"] = "manual";
        entry = std::move(item);
    }
    const auto pinned_it = entry.find("pinned");
    // This is the new state, the opposite of the stored flag; a missing flag counts as not pinned.
    const bool pinned = !(pinned_it != entry.end() && mv::flag(*pinned_it));
    if (pinned) {
        const auto stored = entry.find("importance");
        // Pinning raises the importance to at least 4 and never lowers it: 2 becomes 4, 5 stays 5.
        // Clearing expires_at leaves a pinned memory without an expiry.
        entry["importance"] = std::max<long long>(4, memory_importance(stored == entry.end() ? nullptr : &*stored));
        entry["expires_at"] = nullptr;
    } else {
        // The importance from before the pin is not kept, so unpinning ends at 3 whatever it was.
        // An expires_at that is already there stays.
        entry["importance"] = 3;
        if (!entry.contains("expires_at")) {
            entry["expires_at"] = nullptr;
        }
    }
    entry["pinned"] = pinned;
    entry["updated_at"] = std::string(now);
    return pinned ? "已设为长期记忆。" : "已取消长期记忆。";
}

std::optional<MemoryNotice> delete_notice(const std::vector<MemoryRow>& selected)
{
    if (selected.empty()) {
        return MemoryNotice{kDeleteTitle, "请先选择要删除的内容。"};
    }
    return std::nullopt;
}

std::string delete_question(std::size_t count)
{
    return "确定删除选中的 " + std::to_string(count) + " 条内容吗？";
}

std::string delete_memory_rows(Json& copy, const std::vector<MemoryRow>& selected)
{
    // The set merges a row selected twice; a second erase at the same position would remove the
    // neighbour that had moved into it.
    std::map<std::string, std::set<std::size_t, std::greater<>>> positions;
    for (const MemoryRow& row : selected) {
        positions[row.bucket].insert(row.index);
    }
    if (copy.is_object()) {
        for (const auto& [bucket, indexes] : positions) {
            const auto list = copy.find(bucket);
            if (list == copy.end() || !list->is_array()) {
                continue;
            }
            // Highest first, so the positions still to remove keep pointing at the same entries.
            for (const std::size_t index : indexes) {
                // For positions 3 and 1 of a, b, c, d, removing d first leaves b at 1; starting
                // with b would have moved d to 2.
                if (index < list->size()) {
                    list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
                }
            }
        }
    }
    return "已删除 " + std::to_string(selected.size()) + " 条内容。";
}

std::string clear_memory_copy(Json& copy)
{
    // Built from scratch rather than emptied list by list, so keys outside these four lists and
    // the version go too.
    Json empty = Json::object();
    empty["version"] = kFileVersion;
    for (const char* bucket : {"facts", "preferences", "notes", "recent_turns"}) {
        empty[bucket] = Json::array();
    }
    copy = std::move(empty);
    return "全部记忆已清空。";
}

void save_memory_copy(Json& copy, const std::string& path)
{
    if (!copy.is_object()) {
        throw std::runtime_error("记忆文件不是有效对象");
    }
    // Stamped on the caller's copy itself, whatever version was read.
    copy["version"] = kFileVersion;
    const fs::path target(path);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path());
    }
    const std::string bytes = json_io::dump(copy, json_io::Layout::Indent2, json_io::NonAscii::AsIs);
    // The mode is passed explicitly, so the saved file is readable and writable by its owner
    // alone.
    atomic_write(path, bytes, target.filename().string() + ".tmp", kOwnerOnly);
}

} // namespace velquin::panel
