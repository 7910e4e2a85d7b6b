// The conversation window's message list and its rules, without a widget: ids, which messages may be regenerated
// and which question a regenerate asks, deletion and replacement, where an answer lands, and copy-all's text.

#include "pet/conversation_log.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin
{
namespace
{

/// A log whose new ids are "id1", "id2", ... so that a test can name them.
ConversationLog counting_log()
{
    // The counter lives inside the lambda, so every log made here starts again at "id1".
    return ConversationLog([count = 0]() mutable { return "id" + std::to_string(++count); });
}

// Flattens the log to "role:text" entries, so one comparison covers order, sender and stored text;
// ids are checked separately.
std::vector<std::string> texts(const ConversationLog& log)
{
    std::vector<std::string> result;
    for (const ConversationMessage& message : log.messages()) {
        result.push_back(message.role + ":" + message.text);
    }
    return result;
}

TEST(ConversationLog, AppendTrimsGivesIdsAndOffersRegenerateOnlyAfterAQuestion)
{
    struct Step {
        const char* name;
        const char* role;
        const char* text;
        std::optional<std::string> id;
        bool allow_regenerate;
        std::optional<std::string> expected_id; // absent: nothing is added
        bool regenerable;
    };
    // The steps share one log, so their order matters: the first answer can be regenerated only
    // because a question was added before it. Neither a blank text nor a given id uses up a
    // generated one, which is why "id2" follows the blank step and "id5" follows "abcdef012345".
    const Step steps[] = {
        {"greeting before any question", "pet", "我在", std::nullopt, true, "id1", false},
        {"blank text adds nothing", "pet", " \n ", std::nullopt, true, std::nullopt, false},
        {"a user message is never regenerable", "user", "  第一问 ", std::nullopt, true, "id2", false},
        {"answer after a question", "pet", "第一答", std::nullopt, true, "id3", true},
        {"not allowed by the caller", "pet", "新对话", std::nullopt, false, "id4", false},
        {"a given id is kept", "user", "第二问", std::string("abcdef012345"), true, "abcdef012345", false},
        {"any role but user is the pet's", "system", "提示", std::nullopt, true, "id5", false},
    };
    ConversationLog log = counting_log();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto appended = log.append(step.role, step.text, step.id, step.allow_regenerate);
        // Stops the test on a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(appended.has_value(), step.expected_id.has_value());
        if (appended) {
            EXPECT_EQ(appended->id, *step.expected_id);
            EXPECT_EQ(appended->regenerable, step.regenerable);
            EXPECT_EQ(log.messages().back().id, *step.expected_id);
        }
    }
    // The role is stored as given, even "system", which is otherwise treated like the pet's.
    EXPECT_EQ(texts(log),
        (std::vector<std::string>{
            "pet:我在", "user:第一问", "pet:第一答", "pet:新对话", "user:第二问", "system:提示"}));

    // The default generator makes twelve lowercase hexadecimal digits.
    const std::string made = ConversationLog().new_id();
    EXPECT_EQ(made.size(), 12u);
    EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Uses a second log, so the ids must differ between logs and not just within one.
    EXPECT_NE(ConversationLog().new_id(), made);
}

TEST(ConversationLog, RegenerateAsksTheNearestQuestionStillAboveTheMessage)
{
    // id1 greeting, id2 q1, id3 a1, id4 a1b, id5 q2, id6 a2
    const auto build = [] {
        // Each case gets a new log, since the cases delete messages.
        ConversationLog log = counting_log();
        for (const auto& [role, text] : std::vector<std::pair<std::string, std::string>>{
                 {"pet", "你好"}, {"user", "q1"}, {"pet", "a1"}, {"pet", "a1b"}, {"user", "q2"}, {"pet", "a2"}}) {
            log.append(role, text);
        }
        return log;
    };
    // Deletions happen before the question is looked up, so the answer reflects the list as it
    // stands then. With id5 gone, the search from id6 passes id4 and id3 and stops at id2, giving
    // "q1".
    const struct {
        const char* name;
        std::vector<std::string> deleted;
        const char* target;
        const char* question;
    } cases[] = {
        {"no question above the greeting", {}, "id1", ""},
        {"the nearest question, not the first", {}, "id6", "q2"},
        {"skips pet messages in between", {}, "id4", "q1"},
        {"a user message asks the one before it", {}, "id5", "q1"},
        {"unknown id", {}, "nope", ""},
        {"the nearest question deleted: the one above it", {"id5"}, "id6", "q1"},
        {"every question above deleted", {"id2"}, "id3", ""},
        {"deleting below changes nothing", {"id5", "id6"}, "id4", "q1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ConversationLog log = build();
        for (const std::string& id : row.deleted) {
            // Tests whether a position came back, not its value, so removing the first message at
            // position 0 also passes.
            ASSERT_TRUE(log.remove(id));
        }
        // An empty string stands for both an unknown id and a message with no question above it.
        EXPECT_EQ(log.question_for(row.target), row.question);
    }
    const ConversationLog log = build();
    // The search starts just above the given position: 2 is "a1", so the first message looked at
    // is position 1, "q1".
    EXPECT_EQ(log.previous_user_text(2), "q1");
    EXPECT_EQ(log.previous_user_text(99), "q2"); // past the end counts as the end
    EXPECT_EQ(log.previous_user_text(0), "");
}

TEST(ConversationLog, RemoveAndUpdateReportThePositionTheyTouched)
{
    ConversationLog log = counting_log();
    log.append("user", "问");
    log.append("pet", "答");
    log.append("pet", "再答");

    // The result is the zero-based position, and the new text is trimmed just as when appending.
    EXPECT_EQ(log.update("id2", "  新答 "), 1u);
    EXPECT_EQ(log.update("id2", "  "), std::nullopt); // an empty text keeps the old one
    EXPECT_EQ(log.update("gone", "x"), std::nullopt);
    EXPECT_EQ(texts(log), (std::vector<std::string>{"user:问", "pet:新答", "pet:再答"}));
    EXPECT_EQ(log.messages()[1].id, "id2"); // replaced in place, under the same id

    // Position 0 is a success, so a caller must test for presence; comparing the value with zero
    // would confuse it with a failure.
    EXPECT_EQ(log.remove("id1"), 0u);
    EXPECT_EQ(log.remove("id1"), std::nullopt);
    EXPECT_EQ(log.position_of("id3"), 1u); // the later messages move up
    EXPECT_EQ(log.find("id1"), nullptr);
    // Stops here if the message is missing, as the next line follows the pointer.
    ASSERT_NE(log.find("id2"), nullptr);
    EXPECT_EQ(log.find("id2")->text, "新答");

    // Empties the list but leaves the id counter running: three ids were used, so the next is
    // "id4".
    log.clear();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(log.append("pet", "x")->id, "id4"); // ids are not reused after a clear
}

TEST(ConversationLog, AnAnswerReplacesOnlyTheTargetOfARegenerateRequest)
{
    // An id is returned only when the mode is "regenerate" and a target is given that is not
    // empty. The other combinations give an empty string, meaning the answer replaces nothing.
    const struct {
        const char* name;
        ConversationRequest request;
        const char* replaced;
    } cases[] = {
        {"regenerate", ConversationLog::regenerate_request("abc"), "abc"},
        {"send", ConversationLog::send_request("abc"), ""},
        {"regenerate without a target", {{"mode", "regenerate"}}, ""},
        {"regenerate with an empty target", {{"mode", "regenerate"}, {"target_message_id", ""}}, ""},
        {"a target without the regenerate mode", {{"mode", "send"}, {"target_message_id", "abc"}}, ""},
        {"not from the window", {}, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ConversationLog::replaced_message_id(row.request), row.replaced);
    }
    // The pet decides by the mode whether an answer replaces a stored turn.
    EXPECT_EQ(ConversationLog::regenerate_request("abc").at("mode"), "regenerate");
    // A send request carries the id of the user's own message under a different key, so it never
    // names a message to replace.
    EXPECT_EQ(ConversationLog::send_request("abc").at("user_message_id"), "abc");
}

TEST(ConversationLog, TranscriptNamesTheSenderOfEachMessage)
{
    ConversationLog log = counting_log();
    // An empty log gives empty text, with no heading or separator.
    EXPECT_EQ(log.transcript(), "");
    log.append("user", "第一行\n第二行");
    log.append("pet", "好的");
    log.append("system", "别的角色");
    // A blank line separates messages, a line break inside a message is kept, and nothing follows
    // the last one. Any role other than "user" appears under the pet's name.
    EXPECT_EQ(log.transcript(), "你：第一行\n第二行\n\nVelquin：好的\n\nVelquin：别的角色");
}

} // namespace
} // namespace velquin
