/*
 * Turns parsed memory JSON into readable text along two separate paths. memory_rows flattens the
 * item lists and the turns into MemoryRow values, which memory_cells and memory_detail_text then
 * format without going back to the JSON. format_memory_text walks the JSON itself and joins
 * sections into one text. Both paths take the item lists and their order from kItemBuckets and
 * check whether a value is a list or an object before walking it. No state is kept between calls.
 */
#include "panel/memory_rows.hpp"

#include "chat/conversation_memory_values.hpp"
#include "common/text.hpp"
#include "panel/panel_labels.hpp"

#include <algorithm>
#include <string_view>

namespace velquin::panel
{

namespace mv = memory_values;
using Json = json_io::Json;

namespace
{

// `key` serves both as the JSON member name and as MemoryRow::bucket, so a row can be traced back
// to its list. The two titles differ only for notes.
struct ItemBucket {
    const char* key;
    const char* category; // the table's word
    const char* section; // the plain-text rendering's title
};

// Table order; the plain-text rendering uses the same order.
constexpr std::array<ItemBucket, 3> kItemBuckets{{
    {"preferences", "偏好", "偏好"},
    {"facts", "近况/事实", "近况/事实"},
    {"notes", "明确记住", "明确要求记住的事"},
}};

// Applied after empty items are removed: of 35 non-empty facts the last 30 are shown, positions 5
// to 34.
constexpr std::size_t kItemsRendered = 30;
// Applied before unusable turns are skipped, unlike the item limit, so a non-object among the last
// 20 uses up a place.
constexpr std::size_t kTurnsRendered = 20;

const char* const kNoMemory = "现在没有记忆内容。";
const char* const kGarbleHint = "如果这里出现很多乱码，可以关闭窗口后点“清除记忆”，让她重新开始记。";

// The result points into `object` and is valid only while that JSON lives unchanged. Null covers
// both a missing key and a non-object; a key stored as JSON null gives a pointer to that null
// value instead.
const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string trimmed_member(const Json& object, std::string_view key)
{
    return text::trim(mv::member_text(object, key));
}

/// Any stored value as one line of text: texts as they are, everything else in its compact JSON form.
std::string plain_text(const Json& value)
{
    // Dumping a text would add quotes and escapes, so texts are returned before the dump.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return json_io::dump(value, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
}

// `index` is the position in the stored list, not in the table. An entry with blank text still
// gives a row here; memory_rows drops it.
MemoryRow item_row(const ItemBucket& bucket, std::size_t index, const Json& entry)
{
    MemoryRow row;
    row.bucket = bucket.key;
    row.index = index;
    row.category = bucket.category;
    if (!entry.is_object()) {
        // Older files kept items as plain texts.
        row.text = text::trim(mv::text(entry));
        row.expires = "永久";
        row.importance = 3;
        // This is already the shown word rather than a table value such as "legacy"; label_of does
        // not find it and returns it unchanged. The same holds for the default source of a map.
        row.source = "旧版";
        return row;
    }
    row.text = trimmed_member(entry, "text");
    row.updated = trimmed_member(entry, "updated_at");
    // Items that carry no update time show when they were created; if both come out empty, so does
    // the cell.
    if (row.updated.empty()) {
        row.updated = trimmed_member(entry, "created_at");
    }
    row.expires = trimmed_member(entry, "expires_at");
    if (row.expires.empty()) {
        row.expires = "永久";
    }
    row.importance = memory_importance(member(entry, "importance"));
    const Json* pinned = member(entry, "pinned");
    row.pinned = pinned != nullptr && mv::flag(*pinned);
    row.source = trimmed_member(entry, "source");
    if (row.source.empty()) {
        row.source = "自动";
    }
    // Only a list is copied. Anything else leaves the empty array a new MemoryRow starts with, and
    // memory_detail_text then prints no history line.
    if (const Json* previous = member(entry, "previous_values"); previous != nullptr && previous->is_array()) {
        row.previous_values = *previous;
    }
    return row;
}

/// One item of a section: a map gives its text with the pinned and expiry marks, anything else itself.
std::string rendered_item(const Json& entry)
{
    if (!entry.is_object()) {
        return text::trim(plain_text(entry));
    }
    std::string item = trimmed_member(entry, "text");
    // Must come before the marks are added: a pinned item without text would otherwise become the
    // bare mark and survive the empty filter in section_items.
    if (item.empty()) {
        return item;
    }
    if (const Json* pinned = member(entry, "pinned"); pinned != nullptr && mv::flag(*pinned)) {
        item += "（长期记忆）";
    }
    if (const std::string expires = trimmed_member(entry, "expires_at"); !expires.empty()) {
        item += "（有效至 " + expires + "）";
    }
    return item;
}

// Accepts any shape: missing or null gives no items, a list one per entry, a map one per key, and
// a single value counts as a list of one.
std::vector<std::string> section_items(const Json* value)
{
    std::vector<std::string> items;
    if (value == nullptr || value->is_null()) {
        return items;
    }
    if (value->is_array()) {
        for (const Json& entry : *value) {
            items.push_back(rendered_item(entry));
        }
    } else if (value->is_object()) {
        // A hand-written file may map names to values.
        for (const auto& entry : value->items()) {
            // {"tea": "green"} becomes "tea：green"; a nested value follows the colon as compact
            // JSON.
            items.push_back(text::trim(entry.key() + "：" + plain_text(entry.value())));
        }
    } else {
        items.push_back(rendered_item(*value));
    }
    // Done here, before the caller cuts to kItemsRendered, so blanks do not push out real items.
    std::erase_if(items, [](const std::string& item) { return item.empty(); });
    return items;
}

std::string turns_section(const Json* turns)
{
    if (turns == nullptr || !turns->is_array() || turns->empty()) {
        return {};
    }
    // The size is compared first because an unsigned subtraction would wrap: 25 turns start at 5,
    // 12 turns start at 0.
    const std::size_t first = turns->size() > kTurnsRendered ? turns->size() - kTurnsRendered : 0;
    std::vector<std::string> lines;
    for (std::size_t i = first; i < turns->size(); ++i) {
        const Json& turn = (*turns)[i];
        if (!turn.is_object()) {
            continue;
        }
        const std::string time = trimmed_member(turn, "time");
        const std::string user = trimmed_member(turn, "user");
        const std::string pet = trimmed_member(turn, "pet");
        if (!time.empty()) {
            lines.push_back("[" + time + "]");
        }
        if (!user.empty()) {
            lines.push_back("我：" + user);
        }
        if (!pet.empty()) {
            lines.push_back("她：" + pet);
        }
        // The empty text becomes a blank line after the turn once joined; trim_right removes the
        // one after the last turn.
        if (!user.empty() || !pet.empty()) {
            lines.emplace_back();
        }
    }
    // Reached when the turns looked at hold nothing to show; the heading must not stand alone.
    if (lines.empty()) {
        return {};
    }
    return "最近对话\n" + text::trim_right(text::join(lines, "\n"));
}

} // namespace

// Zero is tested before clamping, so 0 gives 3 and not 1, while -2 gives 1 and 9 gives 5. The
// result is never 0, which leaves 0 free to mark turns in memory_cells.
long long memory_importance(const Json* value)
{
    if (value == nullptr) {
        return 3;
    }
    const auto number = mv::integer(*value);
    // The pet keeps every item within 1..5, so a hand-edited 9223372036854775807 is shown as the 5 it acts on.
    return number && *number != 0 ? std::clamp<long long>(*number, 1, 5) : 3;
}

std::vector<MemoryRow> memory_rows(const Json& data)
{
    std::vector<MemoryRow> rows;
    if (!data.is_object()) {
        return rows;
    }
    for (const ItemBucket& bucket : kItemBuckets) {
        const Json* list = member(data, bucket.key);
        if (list == nullptr || !list->is_array()) {
            continue;
        }
        // `i` also counts entries that give no row: if entry 0 is blank, the first row carries
        // index 1. Numbering only the kept rows would make an edit or deletion hit the wrong
        // entry.
        for (std::size_t i = 0; i < list->size(); ++i) {
            MemoryRow row = item_row(bucket, i, (*list)[i]);
            if (!row.text.empty()) {
                rows.push_back(std::move(row));
            }
        }
    }
    const Json* turns = member(data, "recent_turns");
    if (turns == nullptr || !turns->is_array()) {
        return rows;
    }
    // All turns with text become rows; the limit of 20 belongs to the plain-text rendering alone.
    for (std::size_t i = 0; i < turns->size(); ++i) {
        const Json& turn = (*turns)[i];
        if (!turn.is_object()) {
            continue;
        }
        const std::string user = trimmed_member(turn, "user");
        const std::string pet = trimmed_member(turn, "pet");
        if (user.empty() && pet.empty()) {
            continue;
        }
        std::vector<std::string> lines;
        if (!user.empty()) {
            lines.push_back("你：" + user);
        }
        if (!pet.empty()) {
            lines.push_back("Velquin：" + pet);
        }
        MemoryRow row;
        // MemoryRow::is_turn compares with exactly this word, so both must change together.
        row.bucket = "recent_turns";
        row.index = i;
        row.category = "最近对话";
        row.text = text::join(lines, "\n");
        row.updated = trimmed_member(turn, "time");
        row.expires = "按数量保留";
        row.importance = 0;
        row.source = "对话";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::array<std::string, 6> memory_cells(const MemoryRow& row)
{
    std::string importance;
    // Pinned is tested first, so a pinned item of importance 4 shows the word and not the number.
    if (row.pinned) {
        importance = "长期";
    } else if (row.importance == 0) {
        importance = "-";
    } else {
        importance = std::to_string(row.importance);
    }
    return {row.category,
        text::replace_all(row.text, "\n", "  "),
        importance,
        label_of(MEMORY_SOURCE_LABELS(), row.source),
        row.updated,
        row.expires};
}

std::string memory_detail_text(const std::vector<MemoryRow>& selected)
{
    std::vector<std::string> blocks;
    for (const MemoryRow& row : selected) {
        const std::string importance = row.pinned ? "长期记忆" : std::to_string(row.importance);
        std::string block = row.text + "\n"
            + text::join({"类型：" + row.category,
                             "来源：" + label_of(MEMORY_SOURCE_LABELS(), row.source),
                             "重要程度：" + importance,
                             "有效期：" + row.expires},
                "    ");
        if (row.previous_values.is_array() && !row.previous_values.empty()) {
            std::vector<std::string> earlier;
            // Entries that are not maps are left out; {"text": "a"} and {"text": "b"} give "a /
            // b".
            for (const Json& value : row.previous_values) {
                if (value.is_object()) {
                    earlier.push_back(trimmed_member(value, "text"));
                }
            }
            block += "\n历史内容：" + text::join(earlier, " / ");
        }
        blocks.push_back(std::move(block));
    }
    return text::join(blocks, "\n\n");
}

std::string format_memory_text(const Json& data)
{
    if (!data.is_object()) {
        return "记忆文件格式不正确。";
    }
    std::vector<std::string> sections;
    for (const ItemBucket& bucket : kItemBuckets) {
        const std::vector<std::string> items = section_items(member(data, bucket.key));
        if (items.empty()) {
            continue;
        }
        const std::size_t first = items.size() > kItemsRendered ? items.size() - kItemsRendered : 0;
        std::vector<std::string> lines;
        for (std::size_t i = first; i < items.size(); ++i) {
            lines.push_back("- " + items[i]);
        }
        // The std::string is needed because two character pointers cannot be added.
        sections.push_back(std::string(bucket.section) + "\n" + text::join(lines, "\n"));
    }
    if (std::string turns = turns_section(member(data, "recent_turns")); !turns.empty()) {
        sections.push_back(std::move(turns));
    }
    if (sections.empty()) {
        return std::string(kNoMemory) + "\n\n" + kGarbleHint;
    }
    return text::join(sections, "\n\n") + "\n\n" + kGarbleHint;
}

} // namespace velquin::panel
