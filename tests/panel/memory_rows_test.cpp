/*
 * Checks how the pet's memory file becomes text for people, by two separate routes. memory_rows
 * flattens the JSON into table rows, from which memory_cells makes the one-line cells and
 * memory_detail_text the longer description. format_memory_text goes straight from the JSON to one
 * readable page, and its rules differ from the table's in places. Most tests share mixed_file(),
 * so a change to that sample shifts the row numbers and texts expected further down.
 */
#include "panel/memory_rows.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin::panel
{
namespace
{

using Json = json_io::Json;

// Closes the page even when there are no memories, but is left out when the file's top level is
// not an object.
const std::string kHint = "如果这里出现很多乱码，可以关闭窗口后点“清除记忆”，让她重新开始记。";

// Every kind of entry the file can hold: current items, older plain texts, odd importance values, entries without
// text, a list that is not a list, and turns with one or no side.
Json mixed_file()
{
    // The blank preference and the string among the turns give no row but still take up a
    // position, which the expected indexes rely on.
    return json_io::parse(R"({
      "version": 3,
      "facts": [
        "  我在上海  ",
        {"text": "我明天考试", "created_at": "2025-03-07 09:00:00", "expires_at": "2025-03-10 09:00:00",
         "importance": 4.7, "source": "auto"}
      ],
      "preferences": [
        {"text": " 我喜欢猫 ", "updated_at": "2025-03-07 21:05:09", "created_at": "2025-03-01 08:00:00",
         "importance": 0, "pinned": true, "source": "explicit",
         "previous_values": [{"text": " 我喜欢狗 ", "replaced_at": "x"}, "loose", {"text": "我喜欢鱼"}]},
        {"text": "   "},
        {"text": "我想去海边", "importance": "5", "source": ""},
        {"text": "以后别叫我小明", "importance": "很高", "expires_at": null, "previous_values": "none"}
      ],
      "notes": {"text": "not a list"},
      "recent_turns": [
        {"time": " 2025-03-07 21:00:00 ", "user": " 你好 ", "pet": "在呢"},
        "not a turn",
        {"time": "2025-03-07 21:01:00", "user": "晚安", "pet": "  "},
        {"time": "2025-03-07 21:02:00", "user": "", "pet": ""}
      ]
    })");
}

TEST(MemoryRows, EveryKindOfEntryInTableOrder)
{
    const std::vector<MemoryRow> rows = memory_rows(mixed_file());
    struct Expected {
        const char* bucket;
        std::size_t index;
        const char* category;
        const char* text;
        const char* updated;
        const char* expires;
        long long importance;
        bool pinned;
        const char* source;
        std::size_t previous;
    };
    // Preferences come before facts although the file has them the other way round. The index is
    // the position in the file's own list, so the blank entry 1 leaves 0, 2 and 3. An entry
    // without updated_at shows created_at, as the second fact does. A plain text gets the source
    // 旧版, an object with an empty or missing source 自动.
    const std::vector<Expected> expected = {
        {"preferences", 0, "偏好", "我喜欢猫", "2025-03-07 21:05:09", "永久", 3, true, "explicit", 3},
        {"preferences", 2, "偏好", "我想去海边", "", "永久", 5, false, "自动", 0},
        {"preferences", 3, "偏好", "以后别叫我小明", "", "永久", 3, false, "自动", 0},
        {"facts", 0, "近况/事实", "我在上海", "", "永久", 3, false, "旧版", 0},
        {"facts", 1, "近况/事实", "我明天考试", "2025-03-07 09:00:00", "2025-03-10 09:00:00", 4, false, "auto", 0},
        {"recent_turns",
            0,
            "最近对话",
            "你：你好\nVelquin：在呢",
            "2025-03-07 21:00:00",
            "按数量保留",
            0,
            false,
            "对话",
            0},
        {"recent_turns", 2, "最近对话", "你：晚安", "2025-03-07 21:01:00", "按数量保留", 0, false, "对话", 0},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const MemoryRow& row = rows[i];
        const Expected& want = expected[i];
        EXPECT_EQ(row.bucket, want.bucket);
        EXPECT_EQ(row.index, want.index);
        EXPECT_EQ(row.category, want.category);
        EXPECT_EQ(row.text, want.text);
        EXPECT_EQ(row.updated, want.updated);
        EXPECT_EQ(row.expires, want.expires);
        EXPECT_EQ(row.importance, want.importance);
        EXPECT_EQ(row.pinned, want.pinned);
        EXPECT_EQ(row.source, want.source);
        EXPECT_EQ(row.previous_values.size(), want.previous);
    }
}

TEST(MemoryRows, ImportanceIsWhatThePetActsOn)
{
    // Zero, null, a missing member and words that are no number all give 3. Numbers in quotes
    // count, fractions are cut (4.7 gives 4), and the result is held between 1 and 5, so -7
    // becomes 1.
    const struct {
        const char* stored; ///< JSON, or nullptr for no member
        long long shown;
    } rows[] = {
        {nullptr, 3},
        {"0", 3},
        {"null", 3},
        {"\"很高\"", 3},
        {"4.7", 4},
        {"\"2\"", 2},
        {"9223372036854775807", 5},
        {"-7", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored : "missing");
        // Kept in a named variable because memory_importance takes a pointer. A null pointer means
        // the member is missing, which is a different case from a stored JSON null.
        const Json value = row.stored ? json_io::parse(row.stored) : Json();
        EXPECT_EQ(memory_importance(row.stored ? &value : nullptr), row.shown);
    }
}

TEST(MemoryRows, NotesAndNonObjectsGiveNoRowsOrTheirOwn)
{
    EXPECT_TRUE(memory_rows(json_io::parse("[1, 2]")).empty());
    EXPECT_TRUE(memory_rows(json_io::parse("\"text\"")).empty());
    EXPECT_TRUE(memory_rows(Json::object()).empty());
    const auto rows = memory_rows(json_io::parse(R"({"notes": [{"text": "记住带伞", "source": "explicit"}]})"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].category, "明确记住");
}

TEST(MemoryRows, CellsShowOneLineAndTheImportanceWord)
{
    const std::vector<MemoryRow> rows = memory_rows(mixed_file());
    using Cells = std::array<std::string, 6>;
    // The pinned row shows 长期 in place of its importance 3, and the stored source explicit is put
    // into words only here; the row itself keeps the raw value.
    EXPECT_EQ(memory_cells(rows[0]), (Cells{"偏好", "我喜欢猫", "长期", "明确记住", "2025-03-07 21:05:09", "永久"}));
    EXPECT_EQ(memory_cells(rows[1])[2], "5");
    // Row 5 is the first recent turn. Its line feed becomes two spaces so that the cell stays on
    // one line, and importance 0 shows as a dash.
    EXPECT_EQ(memory_cells(rows[5]),
        (Cells{"最近对话", "你：你好  Velquin：在呢", "-", "对话", "2025-03-07 21:00:00", "按数量保留"}));
}

TEST(MemoryRows, DetailTextOfSeveralRows)
{
    const std::vector<MemoryRow> rows = memory_rows(mixed_file());
    // The text keeps its line feed here and importance 0 is written out, unlike in the cells. Row
    // 0 holds three previous values but the history names two: the bare string "loose" is skipped,
    // and the other two are trimmed.
    EXPECT_EQ(memory_detail_text({rows[0], rows[5]}),
        "我喜欢猫\n"
        "类型：偏好    来源：明确记住    重要程度：长期记忆    有效期：永久\n"
        "历史内容：我喜欢狗 / 我喜欢鱼\n"
        "\n"
        "你：你好\nVelquin：在呢\n"
        "类型：最近对话    来源：对话    重要程度：0    有效期：按数量保留");
    EXPECT_EQ(memory_detail_text({rows[1]}), "我想去海边\n类型：偏好    来源：自动    重要程度：5    有效期：永久");
}

TEST(FormatMemoryText, SectionsMarksAndTurns)
{
    // The page names the speakers 我 and 她 where the table has 你 and Velquin. It also prints what
    // the table leaves out: the notes object appears as a name and value line, and the turn at
    // 21:02:00 keeps its time heading though neither side said anything.
    EXPECT_EQ(format_memory_text(mixed_file()),
        "偏好\n"
        "- 我喜欢猫（长期记忆）\n"
        "- 我想去海边\n"
        "- 以后别叫我小明\n"
        "\n"
        "近况/事实\n"
        "- 我在上海\n"
        "- 我明天考试（有效至 2025-03-10 09:00:00）\n"
        "\n"
        "明确要求记住的事\n"
        "- text：not a list\n"
        "\n"
        "最近对话\n"
        "[2025-03-07 21:00:00]\n"
        "我：你好\n"
        "她：在呢\n"
        "\n"
        "[2025-03-07 21:01:00]\n"
        "我：晚安\n"
        "\n"
        "[2025-03-07 21:02:00]\n"
        "\n" + kHint);
}

TEST(FormatMemoryText, EmptyAndInvalidFiles)
{
    const std::string nothing = "现在没有记忆内容。\n\n" + kHint;
    EXPECT_EQ(format_memory_text(Json::object()), nothing);
    // A null list, an empty list and a turn with only spaces and no time all count as nothing, so
    // no section heading may appear.
    EXPECT_EQ(format_memory_text(json_io::parse(R"({"facts": null, "notes": [], "recent_turns": [{"user": " "}]})")),
        nothing);
    EXPECT_EQ(format_memory_text(json_io::parse("[]")), "记忆文件格式不正确。");
}

TEST(FormatMemoryText, KeepsTheLastThirtyItemsAndTwentyTurns)
{
    Json data = Json::object();
    data["notes"] = Json::array();
    // The limits cut from the front: 35 notes less 5 leaves 6 to 35, and 25 turns less 5 leaves 6
    // to 25.
    for (int i = 1; i <= 35; ++i) {
        data["notes"].push_back({{"text", "备注" + std::to_string(i)}});
    }
    data["recent_turns"] = Json::array();
    for (int i = 1; i <= 25; ++i) {
        data["recent_turns"].push_back({{"user", "问" + std::to_string(i)}, {"pet", "答" + std::to_string(i)}});
    }
    const std::string text = format_memory_text(data);
    // "备注5\n" and "问5\n" are cut; the line feed keeps "备注35" from counting as "备注5".
    EXPECT_EQ(text.find("- 备注5\n"), std::string::npos);
    EXPECT_NE(text.find("明确要求记住的事\n- 备注6\n"), std::string::npos);
    // Joins the last note to the first turn kept, which shows that nothing stands between them and
    // that a turn without a time gets no bracketed heading.
    EXPECT_NE(text.find("- 备注35\n\n最近对话\n我：问6\n她：答6\n"), std::string::npos);
    EXPECT_EQ(text.find("我：问5\n"), std::string::npos);
    EXPECT_NE(text.find("她：答25\n\n" + kHint), std::string::npos);
}

} // namespace
} // namespace velquin::panel
