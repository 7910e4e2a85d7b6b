/*
 * Joins both ends of the command record in memory: a command is built, written as JSON text,
 * parsed and asked for its arguments, with no file in between. Other tests parse handwritten
 * records to settle how missing, blank or wrongly typed values are read. Where the layout itself
 * matters, the written text is compared whole, so key order counts too. Command and mode names are
 * checked in both directions, from value to spelling and back.
 */
#include "channel/command_record.hpp"

#include <gtest/gtest.h>
#include <set>

namespace velquin
{
namespace
{

/// What the panel writes, as the pet reads it back (the record parsed from the very bytes of the file).
ReceivedCommand round_trip(const PetCommand& command)
{
    // The time is fixed at 1.0 because no caller of this helper looks at it.
    return ReceivedCommand(
        json_io::parse(command_record_json(command_name(command.name), command.text, 1.0, command.fields)));
}

TEST(CommandRecord, EveryNameIsSpelledOnceAndFoundBack)
{
    std::set<std::string_view> spellings;
    // Walks the enumerators by number, which relies on them running without gaps from 0 to
    // ApplySettings. A name added after ApplySettings needs a new upper bound here, or it goes
    // unchecked.
    for (int i = 0; i <= static_cast<int>(CommandName::ApplySettings); ++i) {
        const auto name = static_cast<CommandName>(i);
        const std::string_view spelling = command_name(name);
        EXPECT_FALSE(spelling.empty());
        // `insert` reports false when the spelling is already in the set, which catches two
        // commands sharing one word.
        EXPECT_TRUE(spellings.insert(spelling).second) << spelling;
        EXPECT_EQ(find_command(spelling), name);
    }
    EXPECT_FALSE(find_command("Chat")) << "names compare case-sensitively";
    EXPECT_FALSE(find_command("say"));
    for (const auto mode : {RuntimeMode::Quiet, RuntimeMode::Normal, RuntimeMode::Lively, RuntimeMode::Stand}) {
        EXPECT_EQ(find_runtime_mode(runtime_mode_name(mode)), mode);
    }
}

// Each command the panel sends reaches the pet with the arguments it was given: a key renamed on one side only
// fails here.
TEST(CommandRecord, WhatThePanelSendsIsWhatThePetReads)
{
    // The blanks around the text are gone when the pet asks for the message.
    EXPECT_EQ(round_trip(pet_commands::chat("  你好 ")).message(), "你好");
    EXPECT_EQ(round_trip(pet_commands::play_action("wave")).action(), "wave");
    EXPECT_EQ(round_trip(pet_commands::play_sequence("greet")).sequence(), "greet");
    EXPECT_EQ(round_trip(pet_commands::play_wait_motion("help")).reaction(), "help");
    const ReceivedCommand reply = round_trip(pet_commands::play_reply_motion("night", "晚安，早点休息。"));
    EXPECT_EQ(reply.reaction(), "night");
    EXPECT_EQ(reply.reply(), "晚安，早点休息。");
    for (const auto mode : {RuntimeMode::Quiet, RuntimeMode::Normal, RuntimeMode::Lively, RuntimeMode::Stand}) {
        // The mode travels as its spelled name and is looked up again on the pet's side, so both
        // directions of the mode table take part.
        const ReceivedCommand sent = round_trip(pet_commands::set_runtime_mode(std::string(runtime_mode_name(mode))));
        EXPECT_EQ(sent.runtime_mode(), mode);
        EXPECT_EQ(sent.lively_seconds(), 120.0) << "the panel sends no duration";
    }
    // Compared by name alone, which also covers the commands without arguments; "x", "a" and "b"
    // are mere filler.
    const std::pair<PetCommand, CommandName> plain[] = {
        {pet_commands::open_chat(), CommandName::OpenChat},
        {pet_commands::reset_position(), CommandName::ResetPosition},
        {pet_commands::quit(), CommandName::Quit},
        {pet_commands::clear_memory(), CommandName::ClearMemory},
        {pet_commands::reload_memory(), CommandName::ReloadMemory},
        {pet_commands::chat("x"), CommandName::Chat},
        {pet_commands::play_reply_motion("a", "b"), CommandName::PlayReplyMotion},
        {pet_commands::apply_settings({"PET_SIZE"}), CommandName::ApplySettings},
    };
    for (const auto& [command, name] : plain) {
        EXPECT_EQ(round_trip(command).name(), name) << command_name(name);
    }
}

TEST(CommandRecord, ArgumentsFallBackByKey)
{
    struct Row {
        const char* name;
        const char* record;
        // Taken as written, blanks included: " Lively " from `text` stays " Lively ". An empty
        // `pet_action` counts as not given.
        std::string action;
        // Trimmed and put in lower case, so " HELP " becomes "help". With nothing left it is
        // "neutral", and the number 5 in `text` is read as "5".
        std::string reaction;
        // `text` does not stand in for a missing reply: the row with " Lively " still gets the
        // stock answer.
        std::string reply;
        // Empty when no mode is recognised: "party" must not turn into some default mode.
        std::optional<RuntimeMode> mode;
        // `duration` is asked first and `seconds` steps in when it is null, giving 9. A `duration`
        // that is present but no number ends the search: "soon" gives 120, not the 9 beside it.
        double seconds;
    };
    const Row rows[] = {
        {"nothing given", R"({"action": "x"})", "", "neutral", "我在。", std::nullopt, 120.0},
        {"text is the fallback",
            R"({"text": " Lively ", "pet_action": ""})",
            " Lively ",
            "lively",
            "我在。",
            RuntimeMode::Lively,
            120.0},
        {"own keys win",
            R"({"text": "t", "pet_action": "wave", "reaction": " HELP ", "reply": "嗯", "mode": "still"})",
            "wave",
            "help",
            "嗯",
            RuntimeMode::Stand,
            120.0},
        {"blank reaction is neutral", R"({"reaction": "   "})", "", "neutral", "我在。", std::nullopt, 120.0},
        {"values that are not text", R"({"text": 5, "reaction": null})", "5", "5", "我在。", std::nullopt, 120.0},
        {"aliases", R"({"mode": "companion", "duration": 5})", "", "neutral", "我在。", RuntimeMode::Normal, 5.0},
        {"duration as text",
            R"({"mode": "active", "duration": "7.5"})",
            "",
            "neutral",
            "我在。",
            RuntimeMode::Lively,
            7.5},
        {"duration not a number",
            R"({"duration": "soon", "seconds": 9})",
            "",
            "neutral",
            "我在。",
            std::nullopt,
            120.0},
        {"seconds without duration", R"({"duration": null, "seconds": 9})", "", "neutral", "我在。", std::nullopt, 9.0},
        {"unknown mode", R"({"mode": "party"})", "", "neutral", "我在。", std::nullopt, 120.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the first row has an `action`; the getters answer from their own keys whatever the
        // command is.
        const ReceivedCommand command(json_io::parse(row.record));
        EXPECT_EQ(command.action(), row.action);
        EXPECT_EQ(command.reaction(), row.reaction);
        EXPECT_EQ(command.reply(), row.reply);
        EXPECT_EQ(command.runtime_mode(), row.mode);
        EXPECT_EQ(command.lively_seconds(), row.seconds);
    }
}

TEST(CommandRecord, TheNameIsTrimmedTextOnly)
{
    EXPECT_EQ(ReceivedCommand(json_io::parse(R"({"action": " chat\t"})")).name(), CommandName::Chat);
    EXPECT_FALSE(ReceivedCommand(json_io::parse(R"({"action": "Chat"})")).name());
    // A list is not taken for text, even with a valid name inside, and the next line shows that
    // `text` never supplies a name.
    EXPECT_FALSE(ReceivedCommand(json_io::parse(R"({"action": ["chat"]})")).name());
    EXPECT_FALSE(ReceivedCommand(json_io::parse(R"({"text": "chat"})")).name());
}

// The pet learns which keys were saved and which save it answers.
TEST(CommandRecord, ApplySettingsCarriesTheSavedKeysAndItsTime)
{
    // The keys travel as one string joined by commas and are split again on reading.
    const PetCommand apply = pet_commands::apply_settings({"PET_SIZE", "PET_OPACITY"});
    const std::string written = command_record_json(command_name(apply.name), apply.text, 1700000000.5, apply.fields);
    EXPECT_EQ(written,
        R"({"action": "apply_settings", "text": "", "created_at": 1700000000.5, "keys": "PET_SIZE,PET_OPACITY"})");
    const ReceivedCommand read{json_io::parse(written)};
    EXPECT_EQ(read.settings_keys(), (std::vector<std::string>{"PET_SIZE", "PET_OPACITY"}));
    EXPECT_EQ(read.created_at(), 1700000000.5);

    // Without `keys` the list comes from `text`: " A, ,B " splits into " A", " " and "B ", each is
    // trimmed and the blank one dropped, leaving A and B. A `created_at` that is no number gives
    // no time.
    const ReceivedCommand by_hand{
        json_io::parse(R"({"action": "apply_settings", "text": " A, ,B ", "created_at": "x"})")};
    EXPECT_EQ(by_hand.settings_keys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(by_hand.created_at());
}

TEST(CommandRecord, WrittenLayout)
{
    // An empty `text` is still written, the command's own fields follow `created_at` in order, and
    // Chinese stays as plain UTF-8 without escapes.
    const PetCommand reply = pet_commands::play_reply_motion("night", "晚安");
    EXPECT_EQ(command_record_json(command_name(reply.name), reply.text, 1700000000.5, reply.fields),
        R"({"action": "play_reply_motion", "text": "", "created_at": 1700000000.5, "reaction": "night", )"
        R"("reply": "晚安"})");
}

} // namespace
} // namespace velquin
