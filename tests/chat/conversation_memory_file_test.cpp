// The memory file: layout, migration, repair of entries, expiry at load, failures and clearing.

#include "common/regular_file.hpp"
#include "memory_test_support.hpp"
#include "support/hostile_files.hpp"

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace velquin
{
namespace
{

using testing::MemoryTest;
using Json = json_io::Json;
namespace fs = std::filesystem;

// Compared after parsing, so only its content matters and not its spacing.
const char* const kEmptyFile = R"({"version": 3, "facts": [], "preferences": [], "notes": [], "recent_turns": []})";

// Written by an older version: plain texts in the lists, an entry without most fields, a turn that is not a map,
// an empty and a credential entry, and a key this version does not know.
const char* const kVersion2File = R"({
  "version": 2,
  "facts": ["我在杭州上班", "  我叫   阿岚  ", "", "我的密码是123"],
  "preferences": ["我喜欢猫", {"text": "我不喜欢下雨", "importance": 4}],
  "notes": ["周五交报告"],
  "recent_turns": [{"user": "你好", "pet": "嗨", "mood": "happy"}, "坏掉的条目"],
  "extra": true
})";

// What the store writes for it at 2023-11-14 22:13:20: the documented layout, byte for byte.
const char* const kVersion2Migrated = R"({
  "version": 3,
  "facts": [
    {
      "id": "000000000001",
      "text": "我在杭州上班",
      "topic": "location",
      "source": "legacy",
      "created_at": "2023-11-14 22:13:20",
      "updated_at": "2023-11-14 22:13:20",
      "expires_at": null,
      "importance": 3,
      "pinned": false,
      "previous_values": []
    },
    {
      "id": "000000000002",
      "text": "我叫 阿岚",
      "topic": "user_name",
      "source": "legacy",
      "created_at": "2023-11-14 22:13:20",
      "updated_at": "2023-11-14 22:13:20",
      "expires_at": null,
      "importance": 3,
      "pinned": false,
      "previous_values": []
    }
  ],
  "preferences": [
    {
      "id": "000000000003",
      "text": "我喜欢猫",
      "topic": "preference:猫",
      "source": "legacy",
      "created_at": "2023-11-14 22:13:20",
      "updated_at": "2023-11-14 22:13:20",
      "expires_at": null,
      "importance": 3,
      "pinned": false,
      "previous_values": []
    },
    {
      "id": "000000000004",
      "text": "我不喜欢下雨",
      "topic": "preference:下雨",
      "source": "legacy",
      "created_at": "2023-11-14 22:13:20",
      "updated_at": "2023-11-14 22:13:20",
      "expires_at": null,
      "importance": 4,
      "pinned": false,
      "previous_values": []
    }
  ],
  "notes": [
    {
      "id": "000000000005",
      "text": "周五交报告",
      "topic": "text:周五交报告",
      "source": "legacy",
      "created_at": "2023-11-14 22:13:20",
      "updated_at": "2023-11-14 22:13:20",
      "expires_at": null,
      "importance": 3,
      "pinned": false,
      "previous_values": []
    }
  ],
  "recent_turns": [
    {
      "user": "你好",
      "pet": "嗨",
      "mood": "happy"
    }
  ]
})";

// Opening alone must upgrade the file, before anything is added. The five surviving entries get
// the ids 1 to 5 without a gap, so the empty and the credential entry use up none, and the unknown
// key and the turn that is no map are gone.
TEST_F(MemoryTest, VersionTwoFileWithPlainTextsIsMigratedAndRewrittenAtOnce)
{
    dir.write("pet_memory.json", kVersion2File);
    const auto memory = open();
    EXPECT_EQ(file_bytes(), kVersion2Migrated);
    // The data in memory and the new file must agree, otherwise the next load would give a
    // different memory.
    EXPECT_EQ(memory->data(), Json::parse(kVersion2Migrated));
    struct stat info {
    };
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // The mask leaves the permission bits, and 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds personal data";
    // This is the name a save writes to first; it must not stay behind once the save is done.
    EXPECT_FALSE(fs::exists(file() + ".tmp"));
}

// A file far over the limits (grown by hand or by another program) keeps the last usable items of each bucket and
// the last turns; empty and credential-like entries among the last ones do not count towards the limit.
TEST_F(MemoryTest, OversizedFileKeepsTheLastUsableItemsAndTurns)
{
    // The preferences and notes are missing on purpose: a file need not have every list.
    Json doc = {
        {"version", ConversationMemory::FILE_VERSION}, {"facts", Json::array()}, {"recent_turns", Json::array()}};
    for (int i = 0; i < 5000; ++i) {
        doc["facts"].push_back(Json{{"text", "事实" + std::to_string(i)}});
        doc["recent_turns"].push_back(Json{{"user", "问" + std::to_string(i)}, {"pet", "答"}, {"time", kNow}});
    }
    // Unusable entries near the end: the kept range reaches further back past them.
    doc["facts"][4990] = Json{{"text", "   "}};
    // Looks like a password, so loading refuses it just as it refuses the blank entry.
    doc["facts"][4995] = Json{{"text", "我的密码是123"}};
    // The last turn is not a map, so the kept turns end at 4998.
    doc["recent_turns"][4999] = "not a turn";
    write_file(doc);
    const auto memory = open();
    const Json data = memory->data();

    Json expected_facts = Json::array();
    // From 4968 to 4999 there are 32 entries; without the two unusable ones 30 remain, the number
    // of facts that is kept.
    for (int i = 4968; i < 5000; ++i) {
        if (i != 4990 && i != 4995) {
            expected_facts.push_back("事实" + std::to_string(i));
        }
    }
    EXPECT_EQ(texts_of(data.at("facts")), expected_facts);
    // The sixteen turns are 4983 to 4998.
    ASSERT_EQ(data.at("recent_turns").size(), 16u);
    EXPECT_EQ(data.at("recent_turns").front().at("user"), "问4983");
    EXPECT_EQ(data.at("recent_turns").back().at("user"), "问4998");
}

// A load followed by a save must not change a byte, or a file would drift a little with each
// start.
TEST_F(MemoryTest, SavedFileReadsBackIdentically)
{
    // The texts hold quotes, a backslash, a line break and an emoji, the characters that JSON
    // escaping could damage.
    const auto memory = open();
    memory->add_turn("记住我喜欢\"引号\"和\\反斜杠", "好\n的");
    memory->add_turn("我明天要考试，以后叫我小满", "加油 😀");
    // Moves the test clock on, so the last turn is stored at a later time than the first two.
    clock.advance(120);
    memory->add_turn("我明天要面试", "稳住");
    const std::string first = file_bytes();

    const auto again = open();
    EXPECT_EQ(again->data(), memory->data());
    // Saves without any change in between, which isolates the effect of writing.
    ASSERT_TRUE(again->save());
    EXPECT_EQ(file_bytes(), first);
    EXPECT_NE(first.find("😀"), std::string::npos) << "non-ASCII is written as itself";
}

// Puts one damaged entry at a time into a version 3 file and checks the repaired fields. A bad
// field is replaced on its own; the entry goes only when its text is missing, blank or a
// credential.
TEST_F(MemoryTest, EntriesAreRepairedOneByOneWithoutRewritingTheFile)
{
    struct Case {
        const char* name;
        // Null stands for an entry that the loop builds itself.
        const char* entry;
        const char* expected; // the fields to check after loading; "dropped" when the entry must go
    };
    // Importance is turned into a whole number and held between 1 and 5: \" 9 \" gives 5, 0 gives
    // 1, 2.9 gives 2, and what is no number gives 3. Pinned goes by emptiness and not by meaning,
    // so the text \"no\" is true while 0 and an empty list are false. The previous values hold six
    // maps, n = 1, 2, 3, 5, 6 and 7, of which the last five stay. A missing topic is worked out
    // from the text, but an empty one becomes the text form.
    const Case cases[] = {
        {"complete entry stays as it is",
            R"({"id": "abcdef012345", "text": "我在杭州", "topic": "location", "source": "manual",
                "created_at": "2023-01-01 00:00:00", "updated_at": "2023-02-01 00:00:00",
                "expires_at": "2099-01-01 00:00:00", "importance": 4, "pinned": true,
                "previous_values": [{"text": "我在上海", "replaced_at": "2023-02-01 00:00:00"}]})",
            R"({"id": "abcdef012345", "text": "我在杭州", "topic": "location", "source": "manual",
                "created_at": "2023-01-01 00:00:00", "updated_at": "2023-02-01 00:00:00",
                "expires_at": "2099-01-01 00:00:00", "importance": 4, "pinned": true,
                "previous_values": [{"text": "我在上海", "replaced_at": "2023-02-01 00:00:00"}]})"},
        {"missing fields get defaults",
            R"({"text": " 我叫\t阿岚 "})",
            R"({"id": "000000000001", "text": "我叫 阿岚", "topic": "user_name", "source": "legacy",
                "created_at": "2023-11-14 22:13:20", "updated_at": "2023-11-14 22:13:20", "expires_at": null,
                "importance": 3, "pinned": false, "previous_values": []})"},
        {"creation falls back to the update time",
            R"({"text": "a", "updated_at": "2023-05-05 05:05:05"})",
            R"({"created_at": "2023-05-05 05:05:05", "updated_at": "2023-05-05 05:05:05"})"},
        {"empty topic and expiry",
            R"({"text": "我喜欢猫", "topic": "", "expires_at": ""})",
            R"({"topic": "text:我喜欢猫", "expires_at": null})"},
        {"importance text above the range", R"({"text": "a", "importance": " 9 "})", R"({"importance": 5})"},
        {"importance below the range", R"({"text": "a", "importance": 0})", R"({"importance": 1})"},
        {"importance real is truncated", R"({"text": "a", "importance": 2.9})", R"({"importance": 2})"},
        {"importance not a number", R"({"text": "a", "importance": "high"})", R"({"importance": 3})"},
        {"importance null", R"({"text": "a", "importance": null})", R"({"importance": 3})"},
        {"pinned text", R"({"text": "a", "pinned": "no"})", R"({"pinned": true})"},
        {"pinned zero", R"({"text": "a", "pinned": 0})", R"({"pinned": false})"},
        {"pinned empty list", R"({"text": "a", "pinned": []})", R"({"pinned": false})"},
        {"previous values: the last five maps",
            R"({"text": "a", "previous_values": [{"n": 1}, "x", {"n": 2}, {"n": 3}, 4, {"n": 5}, {"n": 6}, {"n": 7}]})",
            R"({"previous_values": [{"n": 2}, {"n": 3}, {"n": 5}, {"n": 6}, {"n": 7}]})"},
        {"previous values not a list", R"({"text": "a", "previous_values": {"n": 1}})", R"({"previous_values": []})"},
        {"long text is cut to 120 characters", nullptr, nullptr},
        {"empty text", R"({"text": "   ", "importance": 5})", "dropped"},
        {"no text", R"({"importance": 5})", "dropped"},
        {"credential", R"({"text": "我的Token是abc"})", "dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds 130 letters and a blank, of which 120 letters must remain.
        const Json entry = c.entry ? Json::parse(c.entry) : Json{{"text", std::string(130, 'w') + " "}};
        const std::string bytes = R"({"version": 3, "facts": [)" + entry.dump() + "]}";
        dir.write("pet_memory.json", bytes);
        // The memory is a temporary that ends with this statement, so the facts are copied out.
        const Json facts = open()->data()["facts"];
        // The null check has to come first, because a std::string must not be built from a null
        // pointer.
        if (c.expected && std::string(c.expected) == "dropped") {
            EXPECT_EQ(facts, Json::array());
        } else {
            ASSERT_EQ(facts.size(), 1u);
            const Json expected = c.expected ? Json::parse(c.expected) : Json{{"text", std::string(120, 'w')}};
            // Checks just the fields the case lists, so a row can concentrate on the one it
            // damages.
            for (const auto& [key, value] : expected.items()) {
                EXPECT_EQ(facts[0][key], value) << key;
            }
            if (std::string(c.name) == "missing fields get defaults") {
                EXPECT_EQ(facts[0], expected) << "all fields, in the documented order";
            }
        }
        // Only an older version or expired items lead to a rewrite at load; a repair waits for the
        // next save.
        EXPECT_EQ(file_bytes(), bytes) << "a current-version file is only repaired in memory";
    }
}

// Here the version is current, yet the file is rewritten, because items were removed and not
// merely repaired.
TEST_F(MemoryTest, ExpiredItemsDisappearAtLoadAndTheFileIsRewritten)
{
    struct Case {
        // Read as a local date and time in one fixed layout; a value that does not fit the layout
        // is kept and never treated as expired.
        const char* expires_at;
        bool kept;
    };
    // Now is 2023-11-14 22:13:20.
    const Case cases[] = {
        {"2023-11-14 22:13:19", false},
        {"2023-11-14 22:13:20", false}, // at now counts as expired
        {"2023-11-14 22:13:21", true},
        {"2023-1-5 3:4:5", false}, // one-digit fields parse
        {"2023-11-14  22:00:00", false}, // so does a run of blanks
        {"2023/11/01 00:00:00", true}, // another layout never expires
        {"2023-02-30 00:00:00", true}, // no such day
        {"2023-11-01 00:00:00 ", true}, // text left over
        {"2023-11-01 00:00:60", true}, // no leap seconds
        {"soon", true},
    };
    Json doc = Json::parse(R"({"version": 3, "facts": []})");
    Json kept_texts = Json::array();
    for (const Case& c : cases) {
        const std::string text = std::string("到期于 ") + c.expires_at;
        // Each item is pinned, which shows that pinning does not protect against expiry.
        doc["facts"].push_back({{"text", text}, {"expires_at", c.expires_at}, {"pinned", true}});
        if (c.kept) {
            // Loading cleans the text, so the expected one must be cleaned in the same way; the
            // row with a blank at its end would differ otherwise.
            kept_texts.push_back(ConversationMemory::_clean_text(text));
        }
    }
    write_file(doc);
    const auto memory = open();
    EXPECT_EQ(texts_of(memory->data()["facts"]), kept_texts);
    // Reads the file back separately, since the right data in memory does not prove that it was
    // written.
    EXPECT_EQ(texts_of(file_json()["facts"]), kept_texts);
    EXPECT_EQ(file_json()["version"], 3);
}

// Covers files that do not parse, have the wrong top level, carry an unusable version or hold
// invalid bytes. Loading gives an empty memory without printing, and the old bytes stay until the
// next save.
TEST_F(MemoryTest, UnreadableFilesGiveAnEmptyMemoryAndStayUntouched)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not JSON", "{\"version\": 3, \"facts\": ["},
        {"top level is a list", R"([{"text": "我在杭州"}])"},
        {"version is null", R"({"version": null, "facts": ["我在杭州"]})"},
        {"version is a word", R"({"version": "three", "facts": ["我在杭州"]})"},
        {"not UTF-8", "{\"version\": 2, \"facts\": [\"\xff\xfe\"]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("pet_memory.json", c.bytes);
        ::testing::internal::CaptureStdout();
        const auto memory = open();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(memory->data(), Json::parse(kEmptyFile));
        // Nothing may be written at load, even though the memory is now empty.
        EXPECT_EQ(file_bytes(), c.bytes);
        // The next turn replaces the file; the unreadable content survives beside it.
        memory->add_turn("你好", "嗨");
        EXPECT_EQ(dir.read("pet_memory.json.unreadable"), c.bytes);
        // The save after the turn works as usual and holds that turn alone.
        EXPECT_EQ(file_json()["recent_turns"].size(), 1u);
        // Clears the copy so that the next case cannot pass on the one left by this case.
        std::filesystem::remove(dir.path() / "pet_memory.json.unreadable");
    }

    // A byte-order mark is fine, and a number in a text is a number.
    dir.write("pet_memory.json", "\xEF\xBB\xBF{\"version\": \"3\", \"notes\": [{\"text\": \"周五交报告\"}]}");
    // A version given as the text \"3\" is accepted, unlike the word in the table above.
    EXPECT_EQ(texts_of(open()->data()["notes"]), Json::parse(R"(["周五交报告"])"));
}

TEST_F(MemoryTest, WhatIsNoMemoryFileGivesAnEmptyMemoryAndAnOversizedOneIsKeptAside)
{
    const std::string path = dir.child("pet_memory.json");
    for (const auto& row : testing::hostile_cases()) {
        SCOPED_TRACE(row.name);
        // Removes the copy of the row before; removing a file that does not exist is no error.
        std::filesystem::remove(dir.path() / "pet_memory.json.unreadable");
        // One byte more than the limit, the smallest size that is too large.
        testing::plant_hostile(row.kind, path, file_limit::MEMORY + 1);
        const auto memory = open();
        EXPECT_EQ(memory->data(), Json::parse(kEmptyFile));
        // Only a file holds data worth keeping; its copy keeps every byte.
        EXPECT_EQ(
            std::filesystem::exists(dir.child("pet_memory.json.unreadable")), row.kind == testing::Hostile::Oversized);
        if (row.kind == testing::Hostile::Oversized) {
            // The size shows that the copy was not cut at the reading limit.
            EXPECT_EQ(std::filesystem::file_size(dir.child("pet_memory.json.unreadable")), file_limit::MEMORY + 1);
        }
        // The next turn replaces whatever stood at the name (a folder cannot be replaced: the save fails).
        ::testing::internal::CaptureStdout();
        // Output is captured because the save fails for the folder row and prints its reason.
        memory->add_turn("你好", "嗨");
        ::testing::internal::GetCapturedStdout();
        if (row.kind != testing::Hostile::Folder) {
            EXPECT_EQ(file_json()["recent_turns"].size(), 1u);
        }
    }
}

TEST_F(MemoryTest, TheKeptAsideCopyReplacesALinkPlantedAtItsName)
{
    // Stands outside the name of the copy; writing through the link would overwrite it.
    const std::string victim = dir.write("elsewhere/victim.txt", "keep me");
    std::filesystem::create_symlink(victim, dir.child("pet_memory.json.unreadable"));
    dir.write("pet_memory.json", "{broken");
    // The returned memory is not needed: the copy is already made while loading, before any turn
    // is added.
    open();
    // The link itself must have been replaced by a regular file.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.child("pet_memory.json.unreadable")));
    EXPECT_EQ(dir.read("pet_memory.json.unreadable"), "{broken");
    EXPECT_EQ(dir.read("elsewhere/victim.txt"), "keep me");
}

// A save that fails must lose neither the old file nor the new data: the file keeps its bytes, the
// memory keeps the change, and the reason is printed.
TEST_F(MemoryTest, FailedSaveKeepsTheOldFileAndPrintsTheReason)
{
    const auto memory = open();
    memory->add_turn("你好", "嗨");
    // Taken after a successful save, as the state that the failing ones must leave alone.
    const std::string old_bytes = file_bytes();

    // Tests run as root, where permissions stop nothing: a folder where the temporary file must go makes the
    // write fail instead.
    dir.mkdir("pet_memory.json.tmp");
    ::testing::internal::CaptureStdout();
    // Learning, saving and adding a turn each run into the blocked temporary name; none of them
    // throws.
    memory->learn_from_user("我叫阿岚");
    EXPECT_FALSE(memory->save());
    memory->add_turn("我在杭州", "好");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Finding the text at position 0 means that the output starts with it.
    EXPECT_EQ(printed.rfind("[Memory] save failed: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("pet_memory.json.tmp"), std::string::npos) << printed;
    EXPECT_EQ(file_bytes(), old_bytes);
    // One turn was added before the block and one during it; learn_from_user adds none.
    EXPECT_EQ(memory->data()["recent_turns"].size(), 2u) << "the memory itself keeps the change";

    // The folder of the file cannot be made because a file stands in its place.
    dir.write("blocker", "x");
    // The parent of the path is a regular file, so the folder cannot be created. The constructor
    // still succeeds, and the failure shows up at the first save.
    ConversationMemory nested(dir.child("blocker/pet_memory.json"), 16, clock, testing::numbered_ids());
    ::testing::internal::CaptureStdout();
    nested.add_turn("你好", "嗨");
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("[Memory] save failed: ", 0), 0u);
}

TEST_F(MemoryTest, ClearDeletesTheFileOrSavesAnEmptyOne)
{
    const auto memory = open();
    memory->add_turn("以后叫我小满", "好的");
    // An empty result means success; a problem would come back as text.
    EXPECT_EQ(memory->clear(), std::nullopt);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(memory->data(), Json::parse(kEmptyFile));
    // With nothing stored there is no context at all, as opposed to an empty one.
    EXPECT_FALSE(memory->context().has_value());
    EXPECT_EQ(memory->clear(), std::nullopt); // nothing to delete

    // A folder at the memory path cannot be unlinked; the fallback save cannot replace it either: the failure is
    // reported and nothing is forgotten.
    const std::string blocked = dir.mkdir("blocked.json");
    // The file inside matters: std::filesystem::remove would delete an empty folder, and the case
    // would no longer fail.
    dir.write("blocked.json/inside", "x");
    ConversationMemory odd(blocked, 16, clock, testing::numbered_ids());
    odd.learn_from_user("以后叫我小满");
    // A copy taken before the attempt, compared afterwards to show that a failed clear forgets
    // nothing.
    const Json before = odd.data();
    ::testing::internal::CaptureStdout();
    const auto problem = odd.clear();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Must hold before the lines below read the text of the problem.
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(blocked), std::string::npos) << *problem;
    EXPECT_EQ(printed.rfind("[Memory] save failed: ", 0), 0u) << printed;
    // The output starts with the failure of the fallback save, and the message for the clear
    // itself carries the same text that was returned.
    EXPECT_NE(printed.find("[Memory] clear failed: " + *problem), std::string::npos) << printed;
    EXPECT_EQ(odd.data(), before);
    EXPECT_TRUE(fs::exists(dir.child("blocked.json/inside")));
}

// Neither a nor b exists beforehand, so the first save has to create both levels.
TEST_F(MemoryTest, SaveCreatesMissingFolders)
{
    ConversationMemory memory(dir.child("a/b/pet_memory.json"), 16, clock, testing::numbered_ids());
    memory.add_turn("你好", "嗨");
    EXPECT_EQ(json_io::parse(dir.read("a/b/pet_memory.json"))["recent_turns"][0]["pet"], "嗨");
}

} // namespace
} // namespace velquin
