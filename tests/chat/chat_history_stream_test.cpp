// The JSON reader that streams a document must give what the whole-document reader gives, for every export the
// fixtures hold and for the shapes where walking order, repeated keys, nesting and faults decide the result, however
// the text is cut into pieces.

#include "chat/chat_history.hpp"
#include "chat/chat_history_parse.hpp"
#include "chat/chat_history_text.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using Pairs = std::vector<ChatPair>;

/// The text handed over `piece` bytes at a time, as a file or an archive entry would be.
struct Streamed {
    // Stays empty when the pass throws, because the assignment in streamed() is never reached.
    Pairs pairs;
    // Filled by parse_json_pass through its last argument. The tests expect the number of pairs
    // before cleaning here, even when the pairs themselves come back cleaned.
    std::size_t found = 0;
    bool threw = false;
};

// Runs the streaming reader once over the text and turns a std::runtime_error into a flag, so that
// a failing document can be compared with the whole-document reader just like a good one.
Streamed streamed(const std::string& text, std::size_t piece, bool clean)
{
    // Lives outside the lambda and is captured by reference, so each call of the pass goes on
    // where the last one stopped.
    std::size_t at = 0;
    const ChatLogPass pass = [&]() {
        // With seven bytes and a piece of 3 the calls give 3, 3 and 1 bytes, then empty views.
        // Asking substr for a position equal to the size is allowed and yields that empty view; a
        // position beyond the size would throw, which cannot happen because the position grows
        // only by what was handed out.
        const std::string_view rest = std::string_view(text).substr(at, piece);
        at += rest.size();
        return rest;
    };
    Streamed result;
    try {
        result.pairs = parse_json_pass(pass, clean, result.found);
    } catch (const std::runtime_error&) {
        // Another exception type is not caught here and fails the calling test.
        result.threw = true;
    }
    return result;
}

// Takes the result of _parse_json as the truth and checks the streaming reader against it, raw and
// cleaned, for three piece sizes. A new row therefore needs no expected pairs, but a mistake
// shared by both readers goes unseen here; the literal results stand in chat_history_test.cpp.
void expect_same_as_whole(const std::string& text, const std::string& what)
{
    // Left empty when _parse_json throws, so a streamed run of the same text must also report no
    // pairs and a count of 0.
    Pairs whole;
    bool whole_threw = false;
    try {
        whole = _parse_json(text);
    } catch (const std::runtime_error&) {
        whole_threw = true;
    }
    // One byte at a time splits every multi-byte character, key and number. Three bytes move the
    // cuts to other places, and a mebibyte hands over each table row in this file in a single
    // piece.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
        SCOPED_TRACE(what + ", pieces of " + std::to_string(piece));
        const Streamed raw = streamed(text, piece, false);
        EXPECT_EQ(raw.threw, whole_threw);
        EXPECT_EQ(raw.pairs, whole);
        EXPECT_EQ(raw.found, whole.size());
        const Streamed clean = streamed(text, piece, true);
        // The cleaned run must equal cleaning applied after the fact, while the count below is
        // still compared with the uncleaned size.
        EXPECT_EQ(clean.pairs, _cleanup_parsed_lines(whole));
        EXPECT_EQ(clean.found, whole.size());
    }
}

// Checks that read_chat_log_text, which sees the bytes in pieces, agrees with
// decode_chat_log_bytes, which sees them at once, for each encoding and for byte-order marks cut
// in two.
TEST(StreamedJson, TextDecodedPieceByPieceIsTheTextDecodedWhole)
{
    // Some literals are split in two because a hex escape takes in all hex digits that follow:
    // written together, the last byte of the second mark and the letter a would form one escape.
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF小雨: 在吗\n"},
        {"only a byte-order mark", "\xEF\xBB\xBF"},
        {"two marks",
            "\xEF\xBB\xBF\xEF\xBB\xBF"
            "a"},
        {"GB18030", "\xD0\xA1\xD3\xEA: \xD4\xDA\xC2\xF0\r\n"},
        {"Latin-1", "caf\xE9 \xFF\xFE"},
        {"empty", ""},
    };
    for (const auto& row : rows) {
        // The UTF-8 mark has three bytes: pieces of 1 spread it over three calls, pieces of 2 over
        // two, and pieces of 5 carry it together with the first two bytes of the next character.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            // The outer lambda builds a new pass that starts at byte 0 on each call, so the text
            // can be read more than once.
            const ChatLogPieces pieces([&row, piece]() {
                // The position outlives the call that creates it, so it sits on the heap; copies
                // of the pass share it and continue from the same place.
                auto at = std::make_shared<std::size_t>(0);
                return ChatLogPass([&row, piece, at]() {
                    const std::string_view next = std::string_view(row.bytes).substr(*at, piece);
                    *at += next.size();
                    return next;
                });
            });
            EXPECT_EQ(read_chat_log_text(pieces), decode_chat_log_bytes(row.bytes));
        }
    }
}

TEST(StreamedJson, EveryFixtureGivesWhatTheWholeDocumentGives)
{
    // Without the variable the path is relative to the working directory, so the test must then be
    // started from the source root.
    const char* source = std::getenv("VELQUIN_SOURCE_DIR");
    const fs::path fixtures = fs::path(source ? source : ".") / "tests/fixtures/chat_logs";
    int documents = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
        // The expected.json file holds the results the realistic logs are compared with and is no
        // export itself.
        if (entry.path().extension() == ".json" && entry.path().filename() != "expected.json") {
            // Binary mode keeps line breaks and marks exactly as stored.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            expect_same_as_whole(bytes.str(), entry.path().string());
            ++documents;
        }
    }
    // Keeps the test from passing without having compared anything, for instance after the
    // fixtures were moved to another folder.
    EXPECT_GE(documents, 4);
}

TEST(StreamedJson, OrderKeysNestingAndFaultsAsTheWholeDocument)
{
    // Wraps the inner text in that many lists: two levels around 1 give [[1]].
    const auto nested = [](int levels, const std::string& inside) {
        return std::string(static_cast<std::size_t>(levels), '[') + inside
            + std::string(static_cast<std::size_t>(levels), ']');
    };
    // The names describe the case and the whole-document reader decides the result. The depth rows
    // stand on both sides of a limit: 200 and 201 levels around a scalar, 500 levels, which raise
    // an error, and 5000 levels, which read as no JSON.
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"list keys first, then the rest in document order",
            R"({"z": [{"from": "Z", "msg": "late"}], "o": {"from": "O", "msg": "obj"}, "data": {"from": "D", "msg": "d"},)"
            R"( "list": [{"from": "L", "msg": "early"}], "messages": [{"from": "M", "msg": "first"}]})"},
        {"an object's own pair hides everything inside it",
            R"({"messages": [{"sender": "B", "content": "in"}], "sender": "A", "content": "outer"})"},
        {"a repeated key keeps its first place and its last value",
            R"({"a": [{"from": "A1", "msg": "x"}], "b": [{"from": "B", "msg": "y"}], "a": [{"from": "A2", "msg": "z"}],)"
            R"( "c": [{"from": "C", "msg": "w"}], "c": 5, "name": "N", "name": ""})"},
        {"an inner message object, the talker pair, and the inner member not walked again",
            R"({"message": {"sender": "I", "text": "inner", "list": [{"from": "X", "msg": "no"}]},)"
            R"( "strTalker": "T", "strContent": "talk", "more": [{"nickName": "K", "text": "k"}]})"},
        {"an inner message that gives no pair is walked",
            R"({"message": {"list": [{"from": "X", "msg": "yes"}]}, "type": 3})"},
        {"rich-text pieces, numbers and truth values as text",
            R"([{"from": "R", "text": ["see ", {"type": "link", "text": "this"}, 1.5, true]}, {"from": 7, "text": 1e3}])"},
        {"service entries, whatever they hold",
            R"([{"type": "service", "from": "S", "text": "pinned", "list": [{"from": "A", "msg": "b"}]},)"
            R"( {"type": "message", "from": "S", "text": "real"}])"},
        {"a cleanup that drops and cuts", R"([{"from": "A", "text": "A: [图片]"}, {"from": "B", "text": "  "}])"},
        {"a byte-order mark, and one more", "\xEF\xBB\xBF\xEF\xBB\xBF[{\"from\": \"A\", \"text\": \"bom\"}]"},
        {"text that is not JSON", "{not json"},
        {"trailing text after a document", R"([{"from": "A", "text": "x"}] [)"},
        {"a number beyond a double", R"([{"from": "A", "text": "x"}, 1e999])"},
        {"a scalar document", R"("just text")"},
        {"empty", ""},
        {"nested past the walk's depth", nested(500, "")},
        {"deep nesting under an object's own pair", R"({"from": "A", "text": "x", "deep": )" + nested(300, "") + "}"},
        {"deep nesting inside a text", R"({"from": "A", "text": )" + nested(300, "\"t\"") + "}"},
        {"a scalar element just past the depth", nested(201, "1")},
        {"a scalar element at the depth", nested(200, "1")},
        {"nested past the reader's limit", nested(5000, "")},
        {"nested past the reader's limit after a fault", "[1,,]" + nested(5000, "")},
    };
    for (const auto& row : rows) {
        expect_same_as_whole(row.text, row.name);
    }
}

TEST(StreamedJson, ALoadedDocumentCountsItsLinesInEveryEncoding)
{
    const testing::TempDir folder;
    // "小雨" and "在吗" in GB18030; the same document in UTF-8 with a byte-order mark.
    const std::string gb = "[{\"from\": \"\xD0\xA1\xD3\xEA\",\n \"text\": \"\xD4\xDA\xC2\xF0\"},\n"
                           "{\"from\": \"\xCE\xD2\", \"text\": \"hi\"}]\n";
    // Both documents have a break after the first sender, one after the first object and one at
    // the end, which makes three lines for two messages.
    const std::string utf8 =
        "\xEF\xBB\xBF[{\"from\": \"小雨\",\n \"text\": \"在吗\"},\n{\"from\": \"我\", \"text\": \"hi\"}]\n";
    for (const auto& [name, bytes] : {std::pair{"gb.json", gb}, std::pair{"utf8.json", utf8}}) {
        SCOPED_TRACE(name);
        const ChatHistory history(folder.write(name, bytes));
        EXPECT_EQ(history.messages(), (Pairs{{"小雨", "在吗"}, {"我", "hi"}}));
        // Only the line count is looked for, so the rest of the summary may change without
        // touching this test.
        EXPECT_NE(history.summary().find("已读取 3 行"), std::string::npos) << history.summary();
    }
    // A broken document still counts its lines, and finds nothing.
    const ChatHistory broken(folder.write("broken.json", "[{\"from\": \"A\",\n\"text\": \"x\"},\n,]\n\n"));
    // The first object is complete before the stray comma, yet its pair must not survive: a fault
    // later in the document discards what was found earlier.
    EXPECT_FALSE(broken.enabled());
    // The four lines are the opening, the text member, the line with the stray comma and the empty
    // line after it; the last break ends that empty line and starts no fifth.
    EXPECT_NE(broken.summary().find("已读取 4 行"), std::string::npos) << broken.summary();
}

} // namespace
} // namespace velquin
