// The command record as the panel writes it, read into the operation it asks for: names, argument keys, defaults
// and which commands bring a pet back from stepping aside.

#include "common/json_io.hpp"
#include "pet/pet_commands.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

/// Records each operation as one line: its name and its arguments.
class RecordedCommands final : public PetCommands
{
public:
    // Every override appends one string and does nothing else, so the list keeps the order of the
    // calls. A row that expects show_pet first fails if the operation itself runs before the pet
    // is brought back.
    void show_pet() override { calls.push_back("show_pet"); }
    void chat(const std::string& message) override { calls.push_back("chat " + message); }
    void open_chat() override { calls.push_back("open_chat"); }
    void play_action(const std::string& name) override { calls.push_back("play_action " + name); }
    void play_sequence(const std::string& name) override { calls.push_back("play_sequence " + name); }
    void play_reply_motion(const std::string& reaction, const std::string& reply) override
    {
        // Both arguments end up in one string, reaction before reply, so swapped arguments or a
        // wrong default show up in the comparison.
        calls.push_back("play_reply_motion " + reaction + " " + reply);
    }
    void play_wait_motion(const std::string& reaction) override { calls.push_back("play_wait_motion " + reaction); }
    void reset_position() override { calls.push_back("reset_position"); }
    void quit() override { calls.push_back("quit"); }
    void clear_memory() override { calls.push_back("clear_memory"); }
    void reload_memory() override { calls.push_back("reload_memory"); }
    void quiet_mode() override { calls.push_back("quiet_mode"); }
    void normal_mode() override { calls.push_back("normal_mode"); }
    // std::to_string writes six decimals, so 120 is recorded as "lively_mode 120.000000". The rows
    // below build their expected text with the same call instead of spelling out the digits.
    void lively_mode(double seconds) override { calls.push_back("lively_mode " + std::to_string(seconds)); }
    void stand_still() override { calls.push_back("stand_still"); }
    void apply_settings(const std::vector<std::string>& keys, std::optional<double> created_at) override
    {
        std::string line = "apply_settings";
        // Each key brings its own leading space, so an empty list adds nothing and the record ends
        // up as "apply_settings at none".
        for (const std::string& key : keys) {
            line += " " + key;
        }
        // An absent time gets its own word, which keeps it apart from a time of zero; that would
        // read "at 0.000000".
        calls.push_back(line + (created_at ? " at " + std::to_string(*created_at) : " at none"));
    }

    void add_reminder(const std::optional<std::string>& when, const std::string& text) override
    {
        // The placeholder separates an absent time from an empty one: an empty string would leave
        // nothing between the name and the bar. That is how the row with "when": "" proves that a
        // blank time reaches the operation as no time at all.
        calls.push_back("add_reminder " + when.value_or("(none)") + " | " + text);
    }
    void delete_reminder(const std::string& id) override { calls.push_back("delete_reminder " + id); }
    void list_reminders() override { calls.push_back("list_reminders"); }
    void start_focus(double minutes) override { calls.push_back("start_focus " + std::to_string(minutes)); }
    void stop_focus() override { calls.push_back("stop_focus"); }
    void set_click_through(bool on) override { calls.push_back(on ? "click_through on" : "click_through off"); }

    // Holds the calls in the order they were made; the tests compare it whole, so a surplus call
    // fails as surely as a missing one.
    std::vector<std::string> calls;
};

// Parses one record and dispatches it to a new recorder, so no call carries over from one row to
// the next. An empty result means that the record was ignored altogether, without even show_pet.
std::vector<std::string> dispatched(const std::string& body)
{
    RecordedCommands pet;
    dispatch_command(json_io::Json::parse(body), pet);
    return pet.calls;
}

using Calls = std::vector<std::string>;

// Runs whole records through the dispatcher and compares the complete list of calls. Most rows
// expect show_pet before the operation; the others pin down which commands leave a hidden pet
// hidden.
TEST(PetCommands, EachNameReachesItsOperation)
{
    struct Row {
        const char* body;
        Calls calls;
    };
    // Several rows pin down a fallback. An empty pet_action gives way to text, so "wave" is
    // played, while a filled one wins and "nod" is played. With a null pet_action and no text the
    // operation still runs, with an empty name. A missing sequence is taken from text, where the
    // number 7 becomes "7". Reactions are trimmed and lower-cased, and a blank one becomes
    // "neutral". A blank chat text or a missing reminder id drops the operation but still shows
    // the pet.
    const Row rows[] = {
        {R"({"action": " chat ", "text": "  你好  "})", {"show_pet", "chat 你好"}},
        {R"({"action": "chat", "text": "   "})", {"show_pet"}},
        {R"({"action": "open_chat"})", {"show_pet", "open_chat"}},
        {R"({"action": "play_action", "pet_action": "nod", "text": "wave"})", {"show_pet", "play_action nod"}},
        {R"({"action": "play_action", "pet_action": "", "text": "wave"})", {"show_pet", "play_action wave"}},
        {R"({"action": "play_action", "pet_action": null})", {"show_pet", "play_action "}},
        {R"({"action": "play_sequence", "sequence": "patrol"})", {"show_pet", "play_sequence patrol"}},
        {R"({"action": "play_sequence", "text": 7})", {"show_pet", "play_sequence 7"}},
        {R"({"action": "play_reply_motion"})", {"show_pet", "play_reply_motion neutral 我在。"}},
        {R"({"action": "play_reply_motion", "reaction": " HAPPY ", "reply": "好呀"})",
            {"show_pet", "play_reply_motion happy 好呀"}},
        {R"({"action": "play_wait_motion", "text": "Question"})", {"show_pet", "play_wait_motion question"}},
        {R"({"action": "play_wait_motion", "reaction": "  "})", {"show_pet", "play_wait_motion neutral"}},
        {R"({"action": "reset_position"})", {"show_pet", "reset_position"}},
        {R"({"action": "reload_memory"})", {"show_pet", "reload_memory"}},
        {R"({"action": "add_reminder", "text": " 开会 ", "when": " 下午3点 "})",
            {"show_pet", "add_reminder 下午3点 | 开会"}},
        {R"({"action": "add_reminder", "text": "十分钟后提醒我喝水", "when": ""})",
            {"show_pet", "add_reminder (none) | 十分钟后提醒我喝水"}},
        {R"({"action": "delete_reminder", "id": " a1b2c3d4e5f6 "})", {"show_pet", "delete_reminder a1b2c3d4e5f6"}},
        {R"({"action": "delete_reminder"})", {"show_pet"}},
        {R"({"action": "list_reminders"})", {"show_pet", "list_reminders"}},
        {R"({"action": "start_focus"})", {"show_pet", "start_focus " + std::to_string(25.0)}},
        {R"({"action": "start_focus", "minutes": "45"})", {"show_pet", "start_focus " + std::to_string(45.0)}},
        {R"({"action": "start_focus", "minutes": "soon"})", {"show_pet", "start_focus " + std::to_string(25.0)}},
        {R"({"action": "stop_focus"})", {"show_pet", "stop_focus"}},
        // Neither of these asks to see the pet.
        {R"({"action": "quit"})", {"quit"}},
        {R"({"action": "apply_settings", "keys": "PET_SIZE, PET_ACTIVITY_MODE", "created_at": 12.5})",
            {"apply_settings PET_SIZE PET_ACTIVITY_MODE at " + std::to_string(12.5)}},
        {R"({"action": "apply_settings"})", {"apply_settings at none"}},
        {R"({"action": "clear_memory"})", {"clear_memory"}},
        {R"({"action": "set_click_through", "on": false})", {"click_through off"}},
        {R"({"action": "set_click_through", "on": " On "})", {"click_through on"}},
        // A switch it cannot read is left as it is.
        {R"({"action": "set_click_through", "on": "maybe"})", {}},
        {R"({"action": "set_click_through"})", {}},
        // Names are case-sensitive; a record without a text action is nothing.
        {R"({"action": "Chat", "text": "你好"})", {}},
        {R"({"action": "dance_wildly"})", {}},
        {R"({"action": 3})", {}},
        {R"({"text": "你好"})", {}},
    };
    for (const Row& row : rows) {
        // Puts the record into the failure message, since all rows share the same expectation
        // below.
        SCOPED_TRACE(row.body);
        EXPECT_EQ(dispatched(row.body), row.calls);
    }
}

// Covers the one command whose operation is picked by an argument: the mode, trimmed and
// lower-cased, selects among four operations, and several spellings lead to the same one. An
// unknown mode such as "party" still shows the pet but changes nothing else.
TEST(PetCommands, RuntimeModesAndTheirSpellings)
{
    struct Row {
        // Only the inside of the record, without braces or action; the loop below completes it.
        const char* arguments;
        Calls calls;
    };
    // Lively mode lasts 120 seconds when no usable duration is given.
    const std::string lively_default = "lively_mode " + std::to_string(120.0);
    // The rows with both duration and seconds fix their precedence. A null duration counts as
    // absent, so seconds decides and 30 is used. A duration of "soon" is present but unreadable,
    // so the default of 120 applies and seconds is not consulted. A number written as text, "2.5",
    // is accepted.
    const Row rows[] = {
        {R"("mode": "LIVELY")", {"show_pet", lively_default}},
        {R"("mode": "active", "duration": 5)", {"show_pet", "lively_mode " + std::to_string(5.0)}},
        {R"("mode": "lively", "duration": "2.5")", {"show_pet", "lively_mode " + std::to_string(2.5)}},
        {R"("mode": "lively", "duration": "soon", "seconds": 30)", {"show_pet", lively_default}},
        {R"("mode": "lively", "seconds": 30)", {"show_pet", "lively_mode " + std::to_string(30.0)}},
        {R"("mode": "lively", "duration": null, "seconds": 30)", {"show_pet", "lively_mode " + std::to_string(30.0)}},
        {R"("mode": " Quiet ")", {"show_pet", "quiet_mode"}},
        {R"("mode": "companion")", {"show_pet", "normal_mode"}},
        {R"("mode": "normal")", {"show_pet", "normal_mode"}},
        {R"("mode": "stand")", {"show_pet", "stand_still"}},
        {R"("mode": "still")", {"show_pet", "stand_still"}},
        {R"("mode": "stable")", {"show_pet", "stand_still"}},
        {R"("text": "quiet")", {"show_pet", "quiet_mode"}},
        {R"("mode": "party")", {"show_pet"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        // Closes the fragment into a full record: "mode": "stand" becomes {"action":
        // "set_runtime_mode", "mode": "stand"}.
        EXPECT_EQ(dispatched(std::string(R"({"action": "set_runtime_mode", )") + row.arguments + "}"), row.calls);
    }
}

} // namespace
} // namespace velquin
