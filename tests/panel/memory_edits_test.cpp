/*
 * Checks editing, pinning, deleting, clearing, saving and reading for the memory viewer, plus the
 * choice between two log files. Each fixture test starts from a fresh temporary file parsed into
 * `copy`, and finds its rows through memory_rows, so a row's bucket and index point into the same
 * data that the edit then changes. The edit calls receive the copy but no path, which is why a
 * test must call save_memory_copy before it can look at the disk. Some tests then load the saved
 * file through ConversationMemory to prove that the pet's own store accepts what the viewer wrote.
 */
#include "chat/conversation_memory.hpp"
#include "panel/log_choice.hpp"
#include "panel/memory_edits.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace velquin::panel
{
namespace
{

using Json = json_io::Json;
namespace fs = std::filesystem;

// Passed in as the edit time instead of reading a clock, so updated_at and created_at can be
// compared exactly.
const char* const kNow = "2025-03-08 10:00:00";

// A file as the pet writes it, plus a plain-text fact from an older version.
const char* const kMemoryFile = R"({
  "version": 3,
  "facts": [
    "我在杭州上班",
    {"id": "f00000000001", "text": "我明天考试", "topic": "tomorrow_plan", "source": "auto",
     "created_at": "2025-03-07 09:00:00", "updated_at": "2025-03-07 09:00:00", "expires_at": "2099-03-10 09:00:00",
     "importance": 2, "pinned": false, "previous_values": []}
  ],
  "preferences": [
    {"id": "p00000000001", "text": "我喜欢猫", "topic": "preference:猫", "source": "auto", "importance": 4},
    {"id": "p00000000002", "text": "我喜欢下雨天", "topic": "preference:下雨天", "source": "auto", "importance": 4},
    {"id": "p00000000003", "text": "称呼用户为：阿星", "topic": "call_name", "source": "auto", "importance": 5,
     "pinned": true, "expires_at": null},
    {"id": "p00000000004", "text": "我想去海边", "topic": "text:我想去海边", "source": "auto", "importance": 2,
     "expires_at": "2099-04-01 00:00:00"}
  ],
  "notes": [],
  "recent_turns": [
    {"id": "t00000000001", "time": "2025-03-07 21:00:00", "user": "你好", "pet": "在呢"}
  ],
  "extra": "kept"
})";

// The index is the entry's position in its JSON list, not its place in the row table. A wrong
// position throws here, so a mistake in a test cannot pass as an empty row.
MemoryRow row_of(const Json& data, const std::string& bucket, std::size_t index)
{
    for (const MemoryRow& row : memory_rows(data)) {
        if (row.bucket == bucket && row.index == index) {
            return row;
        }
    }
    throw std::logic_error("no such row");
}

std::vector<std::string> texts(const Json& list)
{
    std::vector<std::string> out;
    for (const Json& entry : list) {
        // Lists may mix objects with plain strings, so both forms are reduced to their text. An
        // object without text gives an empty string.
        out.push_back(entry.is_object() ? entry.value("text", "") : entry.get<std::string>());
    }
    return out;
}

class MemoryEdits : public ::testing::Test
{
protected:
    // Members initialise in declaration order, and each one here needs the one before: the folder
    // must exist before the file is written, and the file before it is read.
    testing::TempDir dir;
    std::string path = dir.write("state/pet_memory.json", kMemoryFile);
    Json copy = read_memory_for_viewer(path);

    /// Saves the copy and loads the result with the pet's own store, as a running pet would after the reload.
    Json saved_and_loaded_by_pet()
    {
        // The store below reads from the path, so unsaved changes in the copy would not be seen.
        save_memory_copy(copy, path);
        testing::FakeClock clock; // 2023: nothing in the fixture has expired
        ConversationMemory pet(path, 16, clock, [] { return std::string("n00000000000"); });
        // Returned by value, because the store is local and ends with this call.
        return pet.data();
    }
};

TEST_F(MemoryEdits, EditingAMapMarksItManualAndThePetReadsIt)
{
    // The row is taken before the edit and still addresses the entry afterwards, since editing
    // does not move it.
    const MemoryRow row = row_of(copy, "preferences", 0);
    EXPECT_EQ(edit_memory_row(copy, row, "  我喜欢橘猫 ", kNow), "这条记忆已更新，并已通知正在运行的桌宠。");
    const Json& item = copy["preferences"][0];
    EXPECT_EQ(item["text"], "我喜欢橘猫");
    // The old topic, preference:猫, described the old text. It is emptied here and filled in again
    // when the pet loads the file.
    EXPECT_EQ(item["topic"], "");
    EXPECT_EQ(item["source"], "manual");
    EXPECT_EQ(item["updated_at"], kNow);
    // The id survives the edit, so the entry stays the same memory with new words.
    EXPECT_EQ(item["id"], "p00000000001");

    const Json loaded = saved_and_loaded_by_pet();
    const Json& by_pet = loaded["preferences"][0];
    EXPECT_EQ(by_pet["text"], "我喜欢橘猫");
    EXPECT_EQ(by_pet["topic"], "preference:橘猫"); // derived again from the new text
    EXPECT_EQ(by_pet["source"], "manual");
}

TEST_F(MemoryEdits, EditingPlainTextKeepsItPlain)
{
    // A plain string has no fields for a source or an update time, so the edit swaps the string
    // itself and does not turn it into an object. Pinning behaves differently, as a later test
    // shows.
    edit_memory_row(copy, row_of(copy, "facts", 0), "我在苏州上班", kNow);
    EXPECT_EQ(copy["facts"][0], "我在苏州上班");
}

TEST_F(MemoryEdits, EditNeedsExactlyOneItem)
{
    const MemoryRow fact = row_of(copy, "facts", 1);
    const MemoryRow turn = row_of(copy, "recent_turns", 0);
    const auto only_one = MemoryNotice{"编辑记忆", "请只选择一条需要编辑的记忆。"};
    // std::get throws if the variant holds the other type, so these lines also check whether a
    // notice or a row came back.
    EXPECT_EQ(std::get<MemoryNotice>(row_to_edit({})), only_one);
    EXPECT_EQ(std::get<MemoryNotice>(row_to_edit({fact, turn})), only_one);
    // A single turn passes the count check but is refused for its kind, hence the different
    // message.
    EXPECT_EQ(
        std::get<MemoryNotice>(row_to_edit({turn})), (MemoryNotice{"编辑记忆", "最近对话可以逐条删除，不直接改写。"}));
    EXPECT_EQ(std::get<MemoryRow>(row_to_edit({fact})).index, 1u);
}

TEST_F(MemoryEdits, PinningAPlainTextFactMakesAManualMapThePetKeepsPinned)
{
    // The plain fact has no fields of its own, so the row's source is a label supplied by
    // memory_rows.
    const MemoryRow row = row_of(copy, "facts", 0);
    EXPECT_EQ(row.source, "旧版");
    EXPECT_EQ(toggle_memory_pin(copy, row, kNow), "已设为长期记忆。");
    // Compared as a whole object, so a missing or extra key fails. The string carried no date, so
    // created_at takes the edit time, and importance ends at 4, the least a pinned entry gets.
    EXPECT_EQ(copy["facts"][0],
        json_io::parse(R"({"text": "我在杭州上班", "created_at": "2025-03-08 10:00:00", "source": "manual",
            "importance": 4, "expires_at": null, "pinned": true, "updated_at": "2025-03-08 10:00:00"})"));

    // The pet must keep the pin and the null expiry on loading, or the memory would be long-term
    // in the viewer alone.
    const Json loaded = saved_and_loaded_by_pet();
    const Json& fact = loaded["facts"][0];
    EXPECT_EQ(fact["text"], "我在杭州上班");
    EXPECT_EQ(fact["pinned"], true);
    EXPECT_EQ(fact["importance"], 4);
    EXPECT_TRUE(fact["expires_at"].is_null());
    EXPECT_EQ(fact["source"], "manual");
}

TEST_F(MemoryEdits, PinAndUnpinImportanceAndExpiry)
{
    // Pinning keeps a higher importance and drops the expiry; unpinning returns to 3 and keeps the expiry.
    const MemoryRow wish = row_of(copy, "preferences", 3);
    // This entry starts at importance 2 with an expiry in 2099. Pinning lifts it to 4 and sets the
    // expiry to null.
    toggle_memory_pin(copy, wish, kNow);
    EXPECT_EQ(copy["preferences"][3]["importance"], 4);
    EXPECT_TRUE(copy["preferences"][3]["expires_at"].is_null());

    const MemoryRow name = row_of(copy, "preferences", 2);
    EXPECT_TRUE(name.pinned);
    EXPECT_EQ(toggle_memory_pin(copy, name, kNow), "已取消长期记忆。");
    // Unpinning does not restore an earlier value: the entry goes from 5 to 3.
    EXPECT_EQ(copy["preferences"][2]["importance"], 3);
    EXPECT_EQ(copy["preferences"][2]["pinned"], false);
    EXPECT_TRUE(copy["preferences"][2]["expires_at"].is_null());
    EXPECT_EQ(copy["preferences"][2]["updated_at"], kNow);

    // A second document for cases the fixture lacks: an importance already above 4, and one that
    // is not a number.
    Json five = json_io::parse(R"({"facts": [{"text": "a", "importance": 5, "expires_at": "2099-01-01 00:00:00"},
                                              {"text": "b", "importance": "x"}]})");
    toggle_memory_pin(five, row_of(five, "facts", 0), kNow);
    // The larger of 5 and 4 wins, so pinning does not lower it.
    EXPECT_EQ(five["facts"][0]["importance"], 5);
    toggle_memory_pin(five, row_of(five, "facts", 1), kNow);
    EXPECT_EQ(five["facts"][1]["importance"], 4); // an unreadable importance counts as 3
    // The pin above cleared this expiry. It is put back so that the next toggle, an unpin, can be
    // seen to leave it alone.
    five["facts"][0]["expires_at"] = "2099-01-01 00:00:00";
    toggle_memory_pin(five, row_of(five, "facts", 0), kNow);
    EXPECT_EQ(five["facts"][0]["expires_at"], "2099-01-01 00:00:00");
}

TEST_F(MemoryEdits, PinIgnoresTurnsInTheSelection)
{
    const MemoryRow fact = row_of(copy, "facts", 1);
    const MemoryRow turn = row_of(copy, "recent_turns", 0);
    // Turns are dropped before the selection is counted, so a fact plus a turn leaves one usable
    // row. The edit action refuses the same pair.
    EXPECT_EQ(std::get<MemoryRow>(row_to_pin({fact, turn})).bucket, "facts");
    const auto notice = MemoryNotice{"长期记忆", "请选择一条偏好、事实或备注。"};
    EXPECT_EQ(std::get<MemoryNotice>(row_to_pin({turn})), notice);
    // Two facts remain after the filter, which is as wrong as none, so the notice is the same.
    EXPECT_EQ(std::get<MemoryNotice>(row_to_pin({fact, row_of(copy, "facts", 0)})), notice);
}

TEST_F(MemoryEdits, DeletingTheSecondAndFourthPreferenceRemovesExactlyThose)
{
    // All positions refer to the list before any removal. If position 1 were erased first, the old
    // position 3 would become 2, and erasing 3 would miss 我想去海边.
    const std::vector<MemoryRow> selected = {
        row_of(copy, "preferences", 1), row_of(copy, "preferences", 3), row_of(copy, "recent_turns", 0)};
    EXPECT_EQ(delete_question(selected.size()), "确定删除选中的 3 条内容吗？");
    EXPECT_EQ(delete_memory_rows(copy, selected), "已删除 3 条内容。");
    EXPECT_EQ(texts(copy["preferences"]), (std::vector<std::string>{"我喜欢猫", "称呼用户为：阿星"}));
    EXPECT_TRUE(copy["recent_turns"].empty());

    const Json loaded = saved_and_loaded_by_pet();
    EXPECT_EQ(texts(loaded["preferences"]), (std::vector<std::string>{"我喜欢猫", "称呼用户为：阿星"}));
    // The untouched bucket comes through the save and reload intact, including the fact stored as
    // plain text.
    EXPECT_EQ(texts(loaded["facts"]), (std::vector<std::string>{"我在杭州上班", "我明天考试"}));
}

TEST_F(MemoryEdits, DeleteSkipsDuplicatesStalePositionsAndNonLists)
{
    MemoryRow first = row_of(copy, "preferences", 0);
    MemoryRow gone = first;
    gone.index = 99;
    MemoryRow note = first;
    note.bucket = "extra"; // a text, not a list
    // The first row is given twice but must cost one entry: a second erase at position 0 would
    // take 我喜欢下雨天, which had moved up. Position 99 is past the end and is passed over.
    delete_memory_rows(copy, {first, first, gone, note});
    EXPECT_EQ(texts(copy["preferences"]), (std::vector<std::string>{"我喜欢下雨天", "称呼用户为：阿星", "我想去海边"}));
    EXPECT_EQ(copy["extra"], "kept");
    EXPECT_EQ(delete_notice({}), (MemoryNotice{"删除记忆", "请先选择要删除的内容。"}));
    // An empty optional means there is nothing to warn about and the deletion may go on.
    EXPECT_FALSE(delete_notice({first}));
}

TEST_F(MemoryEdits, ARowMissingFromTheCopyIsRefusedWithoutChange)
{
    MemoryRow stale = row_of(copy, "preferences", 3);
    // The list has four entries, so position 7 is past its end. Edit and pin throw here, whereas
    // delete skips such a row.
    stale.index = 7;
    // A full copy of the data, so that a change made before the throw would show up in the
    // comparison.
    const Json before = copy;
    EXPECT_THROW(edit_memory_row(copy, stale, "x", kNow), std::runtime_error);
    EXPECT_THROW(toggle_memory_pin(copy, stale, kNow), std::runtime_error);
    EXPECT_EQ(copy, before);
}

TEST_F(MemoryEdits, ClearAllLeavesAnEmptyVersionThreeFile)
{
    EXPECT_EQ(clear_memory_copy(copy), "全部记忆已清空。");
    save_memory_copy(copy, path);
    // Clearing also drops unknown keys: the fixture's "extra" is gone. The text is compared byte
    // for byte, so key order, two-space indent and the lack of a final line feed all count.
    EXPECT_EQ(dir.read("state/pet_memory.json"),
        "{\n  \"version\": 3,\n  \"facts\": [],\n  \"preferences\": [],\n  \"notes\": [],\n  \"recent_turns\": []\n}");
}

TEST_F(MemoryEdits, SaveWritesOwnerOnlyIndentedUtf8ThroughTheTmpName)
{
    // Removed so that the save has to supply it.
    copy.erase("version");
    // Neither folder exists yet, so the save must create both.
    const std::string fresh = dir.child("new/folder/pet_memory.json");
    const mode_t old_mask = ::umask(022); // the default would give 0644
    save_memory_copy(copy, fresh);
    ::umask(old_mask);
    const std::string bytes = testing::TempDir::read_path(fresh);
    EXPECT_EQ(bytes.rfind("{\n  \"facts\": [\n    \"我在杭州上班\",\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("\n  \"version\": 3\n}"), std::string::npos) << "version added at the end";
    // The copy lost its version above, yet equals the saved text that has one, so the save adds
    // the version to the caller's copy as well.
    EXPECT_EQ(json_io::parse(bytes), copy);
    struct stat info {
    };
    // The mode below means nothing if stat fails, so the test stops here in that case.
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // The mask removes the file-type bits and leaves the permissions. 0600 is stricter than the
    // umask alone would give.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(fresh + ".tmp"));
}

TEST_F(MemoryEdits, SaveFailureLeavesTheFileAndReportsWhy)
{
    // A regular file stands where the target's parent folder would be, so that folder cannot be
    // created.
    dir.write("blocker", "a file where a folder should be");
    EXPECT_THROW(save_memory_copy(copy, dir.child("blocker/pet_memory.json")), std::exception);

    // The temporary file cannot be written: the old file stays whole.
    const std::string before = dir.read("state/pet_memory.json");
    fs::create_directory(dir.child("state/pet_memory.json.tmp")); // a folder takes the temporary name
    // The copy must differ from the file, or an unwanted write would be harder to notice.
    copy["facts"].clear();
    EXPECT_THROW(save_memory_copy(copy, path), std::runtime_error);
    EXPECT_EQ(dir.read("state/pet_memory.json"), before);
}

TEST(ReadMemoryForViewer, AcceptsBomAndBlanksRejectsTheRest)
{
    testing::TempDir dir;
    EXPECT_EQ(read_memory_for_viewer(dir.write("bom.json", "\xEF\xBB\xBF{\"facts\": [\"我在\"]}")),
        json_io::parse(R"({"facts": ["我在"]})"));
    // Blank content counts as an empty memory, not as a parse error.
    EXPECT_EQ(read_memory_for_viewer(dir.write("blank.json", " \n\t ")), Json::object());
    EXPECT_EQ(read_memory_for_viewer(dir.write("empty.json", "")), Json::object());

    // Turns the outcome into text so it can be compared. Only runtime_error is caught: another
    // exception type would escape and fail the test.
    const auto error_of = [](const std::string& path) -> std::string {
        try {
            read_memory_for_viewer(path);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no error";
    };
    // Valid JSON with the wrong top-level type gets this fixed message, unlike content that cannot
    // be parsed.
    EXPECT_EQ(error_of(dir.write("list.json", "[1, 2]")), "记忆文件不是有效对象");
    EXPECT_EQ(error_of(dir.write("text.json", "\"hi\"")), "记忆文件不是有效对象");
    struct Unreadable {
        const char* name;
        const char* bytes; // nullptr: no such file
    };
    // One text is cut off mid-list. In the other, the byte E9 opens a three-byte UTF-8 sequence
    // that never follows.
    for (const Unreadable& file : {Unreadable{"broken.json", "{\"facts\": ["},
             Unreadable{"latin1.json", "{\"facts\": [\"caf\xE9\"]}"},
             Unreadable{"missing.json", nullptr}}) {
        SCOPED_TRACE(file.name);
        const std::string file_path = file.bytes ? dir.write(file.name, file.bytes) : dir.child(file.name);
        const std::string error = error_of(file_path);
        EXPECT_NE(error, "no error");
        // The wording is left open here; it just has to say something.
        EXPECT_FALSE(error.empty());
    }
}

TEST(LogToOpen, ErrorLogOnlyWhenItHoldsSomething)
{
    testing::TempDir dir;
    const std::string err = dir.child("pet_error.log");
    const std::string log = dir.child("pet_start.log");
    // Neither file exists yet. The steps below share one folder and build on each other.
    EXPECT_FALSE(log_to_open(err, log));
    dir.write("pet_start.log", "started\n");
    EXPECT_EQ(log_to_open(err, log), log);
    // The error log now exists but is empty, so existence alone does not make it win.
    dir.write("pet_error.log", "");
    EXPECT_EQ(log_to_open(err, log), log);
    dir.write("pet_error.log", "Traceback\n");
    EXPECT_EQ(log_to_open(err, log), err);
    // With the start log gone, a filled error log is still enough.
    fs::remove(log);
    EXPECT_EQ(log_to_open(err, log), err);
}

} // namespace
} // namespace velquin::panel
