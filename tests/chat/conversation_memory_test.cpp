// Learning, replacement, limits, credentials, turns and the context text of the memory store.

#include "common/regex.hpp"
#include "memory_test_support.hpp"

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace velquin
{
namespace
{

using testing::MemoryTest;
using Json = json_io::Json;

// One item as a message should leave it in the store, compared field by field with the stored
// JSON, so a changed rule fails on exactly the field it altered.
struct LearnedItem {
    std::string bucket;
    std::string text;
    // Key under which a later item replaces an earlier one. It is either a fixed name such as
    // location, or a prefix plus normalised text with case, spaces and punctuation dropped: "我是
    // Alice, 我喜欢 Python." gives text:我是alice我喜欢python. After "text:" at most 48 characters are
    // kept.
    std::string topic;
    int importance;
    bool pinned;
    std::string source;
    // Written in the store's own time format. In the rows a location lasts 90 days, a recent
    // status 14, a plan for tomorrow 3 and today's status 2.
    const char* expires_at; // nullptr: never
};

struct LearnCase {
    const char* name;
    std::string message;
    // The order must be facts, preferences, notes, because the test walks the buckets and this
    // list with one running index. An empty list says that nothing may be learned.
    std::vector<LearnedItem> learned; // everything the message teaches, in bucket order
};

// Now is 2023-11-14 22:13:20; expiry counts whole days from it.
const std::vector<LearnCase> kLearnCases = {
    {"note after 记住",
        "记住我的生日是五月三日",
        {{"notes", "我的生日是五月三日", "text:我的生日是五月三日", 5, true, "explicit", nullptr}}},
    {"note after 帮我记住 and a full-width colon",
        "帮我记住：周五交报告",
        {{"notes", "周五交报告", "text:周五交报告", 5, true, "explicit", nullptr}}},
    {"note is cut to 90 characters",
        "记住" + std::string(100, 'x'),
        {{"notes", std::string(90, 'x'), "text:" + std::string(48, 'x'), 5, true, "explicit", nullptr}}},
    {"form of address stops at punctuation",
        "以后叫我小满，好吗",
        {{"preferences", "称呼用户为：小满", "call_name", 5, true, "auto", nullptr}}},
    {"form of address is at most 20 characters",
        "称呼我 " + std::string(25, 'a'),
        {{"preferences", "称呼用户为：" + std::string(20, 'a'), "call_name", 5, true, "auto", nullptr}}},
    {"location fact", "我在杭州上班", {{"facts", "我在杭州上班", "location", 2, false, "auto", "2024-02-12 22:13:20"}}},
    {"tomorrow fact",
        "我明天要考试",
        {{"facts", "我明天要考试", "tomorrow_plan", 2, false, "auto", "2023-11-17 22:13:20"}}},
    {"today fact",
        "我今天有点累",
        {{"facts", "我今天有点累", "today_status", 2, false, "auto", "2023-11-16 22:13:20"}}},
    {"current activity",
        "我正在写代码",
        {{"facts", "我正在写代码", "current_activity", 2, false, "auto", "2023-11-16 22:13:20"}}},
    {"recent status",
        "我最近在学日语",
        {{"facts", "我最近在学日语", "recent_status", 2, false, "auto", "2023-11-28 22:13:20"}}},
    {"a need lasts 30 days",
        "我需要早点睡",
        {{"facts", "我需要早点睡", "text:我需要早点睡", 2, false, "auto", "2023-12-14 22:13:20"}}},
    {"name fact never expires", "我叫阿岚", {{"facts", "我叫阿岚", "user_name", 2, false, "auto", nullptr}}},
    {"fact at most 2 + 80 characters",
        "我在" + std::string(100, 'y'),
        {{"facts", "我在" + std::string(80, 'y'), "location", 2, false, "auto", "2024-02-12 22:13:20"}}},
    {"like: importance 4, subject without marks",
        "我喜欢猫，尤其是橘猫",
        {{"preferences", "我喜欢猫，尤其是橘猫", "preference:猫尤其是橘猫", 4, false, "auto", nullptr}}},
    {"prefer counts as a stable like",
        "我更喜欢茶",
        {{"preferences", "我更喜欢茶", "preference:茶", 4, false, "auto", nullptr}}},
    {"a wish is importance 2 for 30 days",
        "我想去海边",
        {{"preferences", "我想去海边", "text:我想去海边", 2, false, "auto", "2023-12-14 22:13:20"}}},
    {"a fear is a wish too",
        "我怕打雷",
        {{"preferences", "我怕打雷", "text:我怕打雷", 2, false, "auto", "2023-12-14 22:13:20"}}},
    {"rule for the pet with 你",
        "你别熬夜了",
        {{"preferences", "你别熬夜了", "text:你别熬夜了", 2, false, "auto", nullptr}}},
    {"rule for the pet with 以后",
        "以后不要发太长的消息",
        {{"preferences", "以后不要发太长的消息", "text:以后不要发太长的消息", 2, false, "auto", nullptr}}},
    {"one message feeds a note and a preference",
        "记住我喜欢猫",
        {{"preferences", "我喜欢猫", "preference:猫", 4, false, "auto", nullptr},
            {"notes", "我喜欢猫", "text:我喜欢猫", 5, true, "explicit", nullptr}}},
    {"a fact takes the rest, a like inside it is a preference too",
        "我是 Alice, 我喜欢 Python.",
        {{"facts", "我是 Alice, 我喜欢 Python.", "text:我是alice我喜欢python", 2, false, "auto", nullptr},
            {"preferences", "我喜欢 Python.", "preference:python", 4, false, "auto", nullptr}}},
    {"white space runs are collapsed first",
        "我叫\u3000\t阿岚  ",
        {{"facts", "我叫 阿岚", "user_name", 2, false, "auto", nullptr}}},
    {"small talk teaches nothing", "你好呀", {}},
    {"blank message teaches nothing", " \t ", {}},
};

// Flattens the buckets of a new store into one sequence and matches it against the row. A surplus
// item fails inside the loop, a missing one fails the count after it.
TEST_F(MemoryTest, EachRuleStoresItsTopicImportancePinAndExpiry)
{
    for (const LearnCase& c : kLearnCases) {
        SCOPED_TRACE(c.name);
        // open() loads whatever lies at this path, so it is cleared first. The check at the end of
        // the row that no file exists depends on this too.
        std::filesystem::remove(file());
        const auto memory = open();
        memory->learn_from_user(c.message);
        const Json data = memory->data();
        std::size_t found = 0;
        for (const auto& bucket : ConversationMemory::BUCKET_LIMITS) {
            for (const Json& item : data.at(std::string(bucket.name))) {
                // Guards the index on the next line. An ASSERT leaves the whole test, so the rows
                // after a failing one are not tried.
                ASSERT_LT(found, c.learned.size()) << "unexpected item " << item.dump();
                const LearnedItem& want = c.learned[found++];
                EXPECT_EQ(bucket.name, want.bucket);
                EXPECT_EQ(item.at("text"), want.text);
                EXPECT_EQ(item.at("topic"), want.topic);
                EXPECT_EQ(item.at("importance"), want.importance);
                EXPECT_EQ(item.at("pinned"), want.pinned);
                EXPECT_EQ(item.at("source"), want.source);
                // A null pointer must become JSON null here, since building a JSON string from a
                // null char pointer is undefined behaviour. The key itself must be present in
                // either case, because at() throws when it is missing.
                EXPECT_EQ(item.at("expires_at"), want.expires_at ? Json(want.expires_at) : Json(nullptr));
                EXPECT_EQ(item.at("created_at"), kNow);
                EXPECT_EQ(item.at("updated_at"), kNow);
                EXPECT_EQ(item.at("previous_values"), Json::array());
            }
        }
        EXPECT_EQ(found, c.learned.size());
        EXPECT_FALSE(std::filesystem::exists(file())) << "learning alone must not save";
    }
}

// Two messages with the same topic are learned an hour apart. The second must update the first
// item in place of adding another: id and creation time stay, while text and update time change
// and the old text goes into the history.
TEST_F(MemoryTest, SameTopicReplacesKeepingIdAndCreationAndRecordingTheOldText)
{
    struct Case {
        const char* name;
        const char* bucket;
        const char* first;
        const char* second;
        const char* stored;
        int importance;
    };
    const Case cases[] = {
        {"form of address", "preferences", "以后叫我小满", "以后叫我阿岚", "称呼用户为：阿岚", 5},
        {"dislike replaces like and keeps the higher importance",
            "preferences",
            "我喜欢猫",
            "我不喜欢猫。",
            "我不喜欢猫。",
            4},
        {"a new location", "facts", "我在杭州", "我在上海", "我在上海", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        // The previous case moved the clock on by an hour; without the reset the creation time
        // would no longer equal kNow.
        clock.set(1'700'000'000.0);
        const auto memory = open();
        memory->learn_from_user(c.first);
        // A copy taken before the second message, since the id and text it holds are compared with
        // the item that replaces it.
        const Json before = memory->data().at(c.bucket).at(0);
        clock.advance(3600);
        memory->learn_from_user(c.second);
        const Json items = memory->data().at(c.bucket);
        ASSERT_EQ(items.size(), 1u);
        const Json& item = items.at(0);
        EXPECT_EQ(item.at("text"), c.stored);
        EXPECT_EQ(item.at("id"), before.at("id"));
        EXPECT_EQ(item.at("created_at"), kNow);
        EXPECT_EQ(item.at("updated_at"), "2023-11-14 23:13:20");
        // The importance after both messages is the higher of the two: a replaced like stays at 4,
        // a form of address at 5.
        EXPECT_EQ(item.at("importance"), c.importance);
        // The expected history is pasted together as JSON source, which works as long as the first
        // text holds no quote or backslash that would need escaping.
        EXPECT_EQ(item.at("previous_values"),
            Json::parse(R"([{"text": ")" + before.at("text").get<std::string>()
                + R"(", "replaced_at": "2023-11-14 23:13:20"}])"));
    }
}

// Seven names in a row make six replacements, one more than the history holds. The oldest name,
// 阿岚, therefore drops out and 二号 to 六号 remain, oldest first.
TEST_F(MemoryTest, ReplacedItemMovesToTheNewestPlaceAndKeepsFiveEarlierTexts)
{
    const auto memory = open();
    memory->learn_from_user("我叫阿岚");
    memory->learn_from_user("我是学生");
    // The name is still at index 0 here. Each replacement puts it behind 我是学生, so the same id is
    // looked for at index 1 afterwards.
    const std::string name_id = memory->data()["facts"][0]["id"];
    for (const char* name : {"我叫二号", "我叫三号", "我叫四号", "我叫五号", "我叫六号", "我叫七号"}) {
        memory->learn_from_user(name);
    }
    const Json facts = memory->data()["facts"];
    EXPECT_EQ(texts_of(facts), Json::parse(R"(["我是学生", "我叫七号"])"));
    EXPECT_EQ(facts[1]["id"], name_id);
    EXPECT_EQ(texts_of(facts[1]["previous_values"]),
        Json::parse(R"(["我叫二号", "我叫三号", "我叫四号", "我叫五号", "我叫六号"])"));

    // Learning the very same text again refreshes it without a history entry.
    memory->learn_from_user("我叫七号");
    EXPECT_EQ(memory->data()["facts"][1]["previous_values"].size(), 5u);
}

// A location learned from a message would normally be unpinned, have importance 2 and expire after
// 90 days. Replacing a pinned item must not downgrade it, so pin, importance and the absence of an
// expiry carry over, while text and source come from the new message.
TEST_F(MemoryTest, ReplacingAPinnedItemKeepsItPinnedWithoutExpiry)
{
    // Written before open() so that the store loads it. The item has no expires_at or
    // previous_values and the other buckets are absent, so loading also has to cope with missing
    // keys.
    write_file(Json::parse(R"({"version": 3, "facts": [{"id": "abcdefabcdef", "text": "我在杭州", "topic": "location",
        "source": "manual", "created_at": "2023-01-01 08:00:00", "importance": 5, "pinned": true}]})"));
    const auto memory = open();
    memory->learn_from_user("我在上海出差");
    const Json item = memory->data()["facts"][0];
    EXPECT_EQ(item["text"], "我在上海出差");
    EXPECT_EQ(item["id"], "abcdefabcdef");
    EXPECT_EQ(item["created_at"], "2023-01-01 08:00:00");
    EXPECT_EQ(item["pinned"], true);
    EXPECT_EQ(item["importance"], 5);
    EXPECT_EQ(item["source"], "auto");
    EXPECT_TRUE(item["expires_at"].is_null());
}

// Sends one message more than the bucket holds, so exactly the first one must fall out. With a
// limit of 30, messages 1 to 31 leave items 2 to 31, oldest at the front.
TEST_F(MemoryTest, BucketsKeepTheirNewestItemsOnly)
{
    struct Case {
        const char* bucket;
        // Used as the snprintf format, so it needs exactly one %d and no other conversion.
        const char* message; // %d makes each message a distinct item
        std::size_t limit;
        const char* oldest_kept;
        const char* newest;
    };
    const Case cases[] = {
        {"facts", "我是第%d号", 30, "我是第2号", "我是第31号"},
        {"preferences", "你要第%d个", 30, "你要第2个", "你要第31个"},
        {"notes", "记住第%d件事", 40, "第2件事", "第41件事"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bucket);
        std::filesystem::remove(file());
        const auto memory = open();
        for (std::size_t i = 1; i <= c.limit + 1; ++i) {
            char message[64];
            // The cast matches %d, as i is a size_t. The buffer is ample: 记住第41件事 takes 17 bytes
            // in UTF-8 plus the terminator.
            std::snprintf(message, sizeof message, c.message, static_cast<int>(i));
            memory->learn_from_user(message);
        }
        const Json items = memory->data()[c.bucket];
        ASSERT_EQ(items.size(), c.limit);
        EXPECT_EQ(items.front()["text"], c.oldest_kept);
        EXPECT_EQ(items.back()["text"], c.newest);
    }
}

// Zero selects the default of 16; other values below 4, negative ones included, are raised to 4.
TEST_F(MemoryTest, RecentTurnLimitHasAFloorOfFourAndDefaultsToSixteen)
{
    struct Case {
        int given;
        std::size_t kept;
    };
    for (const Case c : {Case{2, 4}, Case{0, 16}, Case{-3, 4}, Case{4, 4}, Case{5, 5}, Case{16, 16}}) {
        SCOPED_TRACE(c.given);
        std::filesystem::remove(file());
        const auto memory = open(c.given);
        EXPECT_EQ(memory->recent_limit(), static_cast<int>(c.kept));
        // Twenty turns exceed the largest limit in the table, so trimming happens in each case.
        for (int i = 1; i <= 20; ++i) {
            memory->add_turn("问题" + std::to_string(i), "回答" + std::to_string(i));
        }
        const Json turns = file_json()["recent_turns"];
        ASSERT_EQ(turns.size(), c.kept);
        EXPECT_EQ(turns.back()["user"], "问题20");
        // With 20 turns numbered from 1, the oldest one kept is 21 minus the limit: a limit of 4
        // leaves 17 to 20.
        EXPECT_EQ(turns.front()["user"], "问题" + std::to_string(21 - c.kept));
    }
    // A store with a smaller limit trims what it loads.
    EXPECT_EQ(open(4)->data()["recent_turns"].size(), 4u);
}

// Sends each text through every way into the store, as a message to learn from and as either side
// of a new or regenerated turn. Nothing may reach memory or disk.
TEST_F(MemoryTest, CredentialsAreNeverStoredInAnyCase)
{
    // Several of these also fit a learning rule, such as 记住, 以后叫我 or 我喜欢, so the credential check
    // has to win over the rules. Matching ignores case and also hits inside longer words: Keyboard
    // and monKEY are refused because they contain "key".
    const char* texts[] = {"我的密码是123456",
        "验证码 5521",
        "记住我的身份证号",
        "银行卡尾号8888",
        "我喜欢用API",
        "token 过期了",
        "以后叫我KEY",
        "Keyboard 坏了",
        "我在monKEY岛",
        "密钥在抽屉里",
        "我的 SeCrEt"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::filesystem::remove(file());
        const auto memory = open();
        EXPECT_TRUE(ConversationMemory::_looks_sensitive(text));
        memory->learn_from_user(text);
        memory->add_turn(text, "好的");
        // A harmless question does not save a turn whose reply is sensitive; the turn is dropped
        // whole.
        memory->add_turn("你好", text);
        // With no matching turn to replace, this call would normally append one, so it needs the
        // same check as add_turn.
        memory->replace_latest_turn(text, "嗯");
        memory->replace_latest_turn("你好", text);
        EXPECT_FALSE(std::filesystem::exists(file()));
        EXPECT_EQ(memory->data(),
            Json::parse(R"({"version": 3, "facts": [], "preferences": [], "notes": [], "recent_turns": []})"));
        EXPECT_FALSE(memory->context().has_value());
    }
}

// The file can change between two turns, so add_turn has to load it again before it learns and
// saves. Otherwise the store would write its older state over the edit.
TEST_F(MemoryTest, AddTurnRereadsTheFileLearnsAndSaves)
{
    const auto memory = open();
    memory->add_turn("你好", "嗨");
    // The panel edits the file behind the store's back.
    Json edited = file_json();
    // The added note carries no id or timestamps, as the store has to accept items that lack them.
    edited["notes"].push_back({{"text", "周五交报告"}, {"source", "manual"}});
    edited["recent_turns"][0]["mood"] = "happy";
    write_file(edited);

    // Covers the clean-up of both sides: the spaces around the question go, and the 200-character
    // reply is cut to 180.
    memory->add_turn("  我喜欢猫  ", std::string(200, 'z'));
    const Json saved = file_json();
    EXPECT_EQ(texts_of(saved["notes"]), Json::parse(R"(["周五交报告"])"));
    EXPECT_EQ(texts_of(saved["preferences"]), Json::parse(R"(["我喜欢猫"])"));
    ASSERT_EQ(saved["recent_turns"].size(), 2u);
    EXPECT_EQ(saved["recent_turns"][0]["mood"], "happy") << "unknown turn keys survive";
    const Json& turn = saved["recent_turns"][1];
    // The id is the fourth one handed out, after those of the first turn, the note that came in
    // without one and the learned preference.
    EXPECT_EQ(turn,
        Json::parse(R"({"id": "000000000004", "time": "2023-11-14 22:13:20", "user": "我喜欢猫", "pet": ")"
            + std::string(180, 'z') + "\"}"));
    EXPECT_EQ(turn.begin().key(), "id") << "turn keys keep their order";

    memory->add_turn("", "  ");
    EXPECT_EQ(file_json()["recent_turns"].size(), 2u) << "a turn with both sides empty is not recorded";
    // One filled side is enough for a turn to be recorded.
    memory->add_turn("", "只有回复");
    EXPECT_EQ(file_json()["recent_turns"].size(), 3u);
}

// Two turns share the same question, and the newer one must be rewritten while the older one keeps
// its reply. A question that is not found is appended as a new turn.
TEST_F(MemoryTest, RegeneratedReplyReplacesOnlyTheNewestMatchingTurn)
{
    // The last turn has spaces around its question and no id, which shows that the comparison
    // trims and that a missing id is filled in.
    write_file(Json::parse(R"({"version": 3, "recent_turns": [
        {"id": "aaaaaaaaaaaa", "time": "2023-11-14 20:00:00", "user": "我喜欢猫", "pet": "第一次"},
        {"id": "bbbbbbbbbbbb", "time": "2023-11-14 21:00:00", "user": "在吗", "pet": "在的"},
        {"time": "2023-11-14 22:00:00", "user": "  我喜欢猫 ", "pet": "第二次", "mood": "happy"}]})"));
    const auto memory = open();
    clock.advance(60);
    memory->replace_latest_turn("我喜欢猫", "新的回答");
    Json turns = file_json()["recent_turns"];
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[0]["pet"], "第一次");
    EXPECT_EQ(turns[1]["pet"], "在的");
    // Reply and time change, while the question keeps its spaces and the unknown mood key
    // survives. The new id goes last because the turn had none.
    EXPECT_EQ(turns[2], Json::parse(R"({"time": "2023-11-14 22:14:20", "user": "  我喜欢猫 ", "pet": "新的回答",
        "mood": "happy", "id": "000000000001"})"));
    EXPECT_EQ(file_json()["preferences"], Json::array()) << "regenerating learns nothing";

    memory->replace_latest_turn("早就不在列表里的问题", "回答");
    turns = file_json()["recent_turns"];
    ASSERT_EQ(turns.size(), 4u);
    EXPECT_EQ(turns[3]["user"], "早就不在列表里的问题");
    EXPECT_EQ(turns[3]["pet"], "回答");
}

TEST_F(MemoryTest, ContextIsAbsentWhenNothingIsStored)
{
    // Absence is reported as an empty optional, not as an empty string, so callers can tell that
    // there is nothing to add.
    EXPECT_FALSE(open()->context().has_value());
}

TEST_F(MemoryTest, ContextWithOnePinnedPreferenceAndOneTurn)
{
    const auto memory = open();
    memory->add_turn("以后叫我小满", "好的小满");
    // Pins the exact layout: a heading, one dash line for each item, a blank line between sections
    // and no newline at the end.
    EXPECT_EQ(memory->context(4), "用户偏好：\n- 称呼用户为：小满\n\n最近对话：\n用户: 以后叫我小满\n你: 好的小满");
}

// Items are sorted with the weakest first, and the last twelve are shown, so the most important
// stand nearest the end. Pinned outranks importance: item 10 has importance 1 but comes last,
// after 5 (importance 5) and 20 (importance 4). The other nine places go to the newest items of
// importance 3, which are 21 to 30 without 25.
TEST_F(MemoryTest, ContextRanksItemsOrdersSectionsAndLimitsTurns)
{
    // A full bucket of 30 preferences, importance 3 unless listed: enough equal ranks that only a stable sort keeps
    // their file order.
    const std::map<int, std::pair<int, bool>> ranks = {
        {3, {1, false}}, {5, {5, false}}, {10, {1, true}}, {20, {4, false}}, {25, {2, false}}};
    Json doc = Json::parse(R"({"version": 3, "facts": [{"text": "我在杭州"}], "notes": [{"text": "周五交报告"}]})");
    for (int i = 1; i <= 30; ++i) {
        // Both branches must have the same pair type; std::pair{3, false} deduces pair<int, bool>,
        // as stored in the map.
        const auto rank = ranks.count(i) ? ranks.at(i) : std::pair{3, false};
        doc["preferences"].push_back(
            {{"text", "偏好" + std::to_string(i)}, {"importance", rank.first}, {"pinned", rank.second}});
    }
    for (int i = 1; i <= 6; ++i) {
        doc["recent_turns"].push_back({{"user", "问" + std::to_string(i)}, {"pet", "答" + std::to_string(i)}});
    }
    write_file(doc);
    const auto memory = open();
    // Shared by both calls below, since the argument of context() limits the turns and leaves the
    // items alone.
    const std::string expected_items = "用户偏好：\n"
                                       "- 偏好21\n- 偏好22\n- 偏好23\n- 偏好24\n- 偏好26\n- 偏好27\n"
                                       "- 偏好28\n- 偏好29\n- 偏好30\n- 偏好20\n- 偏好5\n- 偏好10\n\n"
                                       "用户当前有效的近况/事实（临时内容不要当成永久信息）：\n- 我在杭州\n\n"
                                       "用户明确要求记住的事：\n- 周五交报告\n\n"
                                       "最近对话：\n";
    EXPECT_EQ(memory->context(4),
        expected_items + "用户: 问3\n你: 答3\n用户: 问4\n你: 答4\n用户: 问5\n你: 答5\n用户: 问6\n你: 答6");
    EXPECT_EQ(memory->context(),
        expected_items
            + "用户: 问1\n你: 答1\n用户: 问2\n你: 答2\n用户: 问3\n你: 答3\n用户: 问4\n你: 答4\n"
              "用户: 问5\n你: 答5\n用户: 问6\n你: 答6");
}

// Asking for the context is enough to drop expired items and write the file; no new turn is
// needed.
TEST_F(MemoryTest, ContextForgetsExpiredItemsAndSavesTheFile)
{
    const auto memory = open();
    memory->add_turn("我明天要考试", "加油");
    EXPECT_NE(memory->context()->find("我明天要考试\n"), std::string::npos);
    // Exactly the three days that a plan for tomorrow lasts, so an item is already expired at the
    // very second of its expiry.
    clock.advance(3 * 86400);
    EXPECT_EQ(memory->context(), "最近对话：\n用户: 我明天要考试\n你: 加油");
    EXPECT_EQ(file_json()["facts"], Json::array());
}

TEST_F(MemoryTest, ProductionIdsAreTwelveHexDigits)
{
    // Built directly and not through open(), whose ids are predictable counters, so that the
    // store's own id generator is exercised.
    const ConversationMemory memory(file(), 16, clock);
    memory.with_data([](const Json& data) { EXPECT_EQ(data["version"], 3); });
    ConversationMemory writer(file(), 16, clock);
    writer.add_turn("你好", "嗨");
    const std::string id = writer.data()["recent_turns"][0]["id"];
    // A full match also rejects longer ids and upper-case digits.
    EXPECT_TRUE(Regex("[0-9a-f]{12}").full_match(id)) << id;
}

// The chat worker asks for the context while the event loop records turns; run under ThreadSanitizer too.
TEST_F(MemoryTest, ContextFromAnotherThreadWhileTurnsAreAdded)
{
    const auto memory = open(8);
    std::atomic<bool> done{false};
    // The reader counts problems in an atomic, and the main thread does the checking after the
    // join.
    std::atomic<int> malformed{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto text = memory->context(4);
            // rfind with position 0 is a prefix test. The text has to start with a known section
            // heading; anything else counts as malformed. No message here teaches a note, so that
            // heading is not in the list.
            if (text && text->rfind("用户偏好：", 0) != 0 && text->rfind("最近对话：", 0) != 0
                && text->rfind("用户当前有效", 0) != 0) {
                ++malformed;
            }
            memory->with_data([&](const Json& data) {
                // The callback must not see the list between appending a turn and trimming it to
                // the limit of 8.
                if (data["recent_turns"].size() > 8) {
                    ++malformed;
                }
            });
        }
    });
    // All messages share the recent_status topic, so the one fact is replaced again and again
    // while the reader looks at it.
    for (int i = 0; i < 150; ++i) {
        memory->add_turn("我最近在练第" + std::to_string(i) + "首曲子", "加油");
    }
    // Must come before the join, as the reader loops until it sees the flag.
    done = true;
    reader.join();
    EXPECT_EQ(malformed.load(), 0);
    const Json saved = file_json();
    EXPECT_EQ(saved["recent_turns"].size(), 8u);
    EXPECT_EQ(saved["recent_turns"].back()["user"], "我最近在练第149首曲子");
    // After the last save, the file and the state in memory must agree completely.
    EXPECT_EQ(saved, memory->data());
}

} // namespace
} // namespace velquin
