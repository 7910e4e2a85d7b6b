// Larger logs in the common export styles (a messenger's header layout, bracketed "name: message" lines with
// follow-up lines and names on their own lines, the block layout, an HTML page with a style sheet and a script, a
// nested JSON document), each read once and compared message by message with what its generator wrote
// (tests/fixtures/chat_logs/realistic/make_logs.py, expected.json).

#include "chat/chat_history.hpp"
#include "common/json_io.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;

fs::path realistic_folder()
{
    const char* source = std::getenv("VELQUIN_SOURCE_DIR");
    return fs::path(source ? source : ".") / "tests/fixtures/chat_logs/realistic";
}

TEST(RealisticChatLogs, EveryStyleReadsBackAsWritten)
{
    const json_io::Json expected = json_io::read_file((realistic_folder() / "expected.json").string());
    ASSERT_EQ(expected.size(), 5u);
    for (const auto& [name, pairs] : expected.items()) {
        SCOPED_TRACE(name);
        const ChatHistory history((realistic_folder() / name).string());
        std::vector<ChatPair> wanted;
        for (const auto& pair : pairs) {
            wanted.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        EXPECT_EQ(history.messages(), wanted);
        EXPECT_EQ(history.self_name(), "我");
        // In the group log Jean-Luc speaks most after the user.
        EXPECT_EQ(history.partner_name(), name == "colon_lines.txt" ? "Jean-Luc" : "小雨");
        // The figures for the issue note.
        std::cout << name << ": " << history.summary() << " (pairs before cleaning " << history.parsed_lines() << ")\n";
    }
}

} // namespace
} // namespace velquin
