/*
 * Covers both ends of the command record: the builders fill a PetCommand, command_record_json
 * flattens it into one line, and ReceivedCommand reads the arguments back from the parsed record.
 * Command names and mode words come from two tables that are searched in both directions, so
 * writer and reader share each spelling. Arguments wanted as text go through first_text, while
 * numbers and switches are read from the JSON value itself, because its type decides how it
 * converts. Reading never changes the record, so the readers can be called in any order.
 */
#include "channel/command_record.hpp"

#include "common/number_text.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace velquin
{

namespace
{

// Each command needs a row here: without one, command_name gives an empty name and find_command
// cannot return the command. The array size has to grow with the rows.
constexpr std::array<std::pair<CommandName, std::string_view>, 18> kCommandNames{{
    {CommandName::Chat, "chat"},
    {CommandName::OpenChat, "open_chat"},
    {CommandName::PlayAction, "play_action"},
    {CommandName::PlaySequence, "play_sequence"},
    {CommandName::PlayReplyMotion, "play_reply_motion"},
    {CommandName::PlayWaitMotion, "play_wait_motion"},
    {CommandName::ResetPosition, "reset_position"},
    {CommandName::Quit, "quit"},
    {CommandName::ClearMemory, "clear_memory"},
    {CommandName::ReloadMemory, "reload_memory"},
    {CommandName::SetRuntimeMode, "set_runtime_mode"},
    {CommandName::ApplySettings, "apply_settings"},
    {CommandName::AddReminder, "add_reminder"},
    {CommandName::DeleteReminder, "delete_reminder"},
    {CommandName::ListReminders, "list_reminders"},
    {CommandName::StartFocus, "start_focus"},
    {CommandName::StopFocus, "stop_focus"},
    {CommandName::SetClickThrough, "set_click_through"},
}};

/// Each mode's own name first: that is the one the panel writes.
constexpr std::array<std::pair<RuntimeMode, std::string_view>, 8> kModeWords{{
    {RuntimeMode::Quiet, "quiet"},
    {RuntimeMode::Normal, "normal"},
    {RuntimeMode::Lively, "lively"},
    {RuntimeMode::Stand, "stand"},
    {RuntimeMode::Normal, "companion"},
    {RuntimeMode::Lively, "active"},
    {RuntimeMode::Stand, "still"},
    {RuntimeMode::Stand, "stable"},
}};

/// The first spelling of `entry` in a table of (entry, spelling) pairs.
template <typename Table, typename Entry> std::string_view spelling_of(const Table& table, Entry entry)
{
    // The first matching row wins, so the order of rows matters when an entry has several: Stand
    // gives "stand", although "still" and "stable" map to it too.
    for (const auto& [candidate, spelling] : table) {
        if (candidate == entry) {
            return spelling;
        }
    }
    // An entry without a row gives an empty view. Otherwise the view points into a string literal
    // of the table and stays valid for the whole run.
    return {};
}

// The reverse lookup: it compares whole spellings exactly, so trimming and lower-casing are up to
// the caller. In the mode table "active" gives Lively, while "Active" gives nothing.
template <typename Table>
auto entry_spelled(const Table& table, std::string_view written)
    -> std::optional<typename Table::value_type::first_type>
{
    for (const auto& [entry, spelling] : table) {
        if (spelling == written) {
            return entry;
        }
    }
    return std::nullopt;
}

// Builds a command whose only argument is one text field. The main text stays empty, so a reader
// that falls back to `text` finds nothing there.
PetCommand with_field(CommandName name, const char* key, const std::string& value)
{
    PetCommand command{name, "", json_io::Json::object()};
    command.fields[key] = value;
    return command;
}

} // namespace

std::string_view command_name(CommandName name)
{
    return spelling_of(kCommandNames, name);
}

std::optional<CommandName> find_command(std::string_view written)
{
    return entry_spelled(kCommandNames, written);
}

std::string_view runtime_mode_name(RuntimeMode mode)
{
    return spelling_of(kModeWords, mode);
}

std::optional<RuntimeMode> find_runtime_mode(std::string_view word)
{
    return entry_spelled(kModeWords, word);
}

namespace pet_commands
{

PetCommand chat(const std::string& message)
{
    return {CommandName::Chat, message, json_io::Json::object()};
}

PetCommand open_chat()
{
    return {CommandName::OpenChat, "", json_io::Json::object()};
}

PetCommand play_action(const std::string& action)
{
    return with_field(CommandName::PlayAction, command_key::pet_action, action);
}

PetCommand play_sequence(const std::string& sequence)
{
    return with_field(CommandName::PlaySequence, command_key::sequence, sequence);
}

PetCommand play_wait_motion(const std::string& reaction)
{
    return with_field(CommandName::PlayWaitMotion, command_key::reaction, reaction);
}

PetCommand play_reply_motion(const std::string& reaction, const std::string& reply)
{
    PetCommand command = with_field(CommandName::PlayReplyMotion, command_key::reaction, reaction);
    // Added to the object that with_field has already filled with the reaction, so the record
    // carries both keys.
    command.fields[command_key::reply] = reply;
    return command;
}

PetCommand set_runtime_mode(const std::string& mode)
{
    return with_field(CommandName::SetRuntimeMode, command_key::mode, mode);
}

PetCommand reset_position()
{
    return {CommandName::ResetPosition, "", json_io::Json::object()};
}

PetCommand quit()
{
    return {CommandName::Quit, "", json_io::Json::object()};
}

PetCommand clear_memory()
{
    return {CommandName::ClearMemory, "", json_io::Json::object()};
}

PetCommand reload_memory()
{
    return {CommandName::ReloadMemory, "", json_io::Json::object()};
}

PetCommand apply_settings(const std::vector<std::string>& keys)
{
    // The comma is the separator settings_keys splits at, so a key that itself held a comma would
    // come back as two.
    return with_field(CommandName::ApplySettings, command_key::keys, text::join(keys, ","));
}

PetCommand add_reminder(const std::string& when, const std::string& text)
{
    // What to remind of travels as the main text, where reminder_text looks for it; only the time
    // gets a key of its own.
    PetCommand command{CommandName::AddReminder, text, json_io::Json::object()};
    command.fields[command_key::when] = when;
    return command;
}

PetCommand delete_reminder(const std::string& id)
{
    return with_field(CommandName::DeleteReminder, command_key::id, id);
}

PetCommand list_reminders()
{
    return {CommandName::ListReminders, "", json_io::Json::object()};
}

PetCommand start_focus(int minutes)
{
    PetCommand command{CommandName::StartFocus, "", json_io::Json::object()};
    // Stored as a JSON number, which focus_minutes returns without parsing text.
    command.fields[command_key::minutes] = minutes;
    return command;
}

PetCommand stop_focus()
{
    return {CommandName::StopFocus, "", json_io::Json::object()};
}

PetCommand set_click_through(bool on)
{
    PetCommand command{CommandName::SetClickThrough, "", json_io::Json::object()};
    command.fields[command_key::on] = on;
    return command;
}

} // namespace pet_commands

std::string command_record_json(
    std::string_view action, const std::string& text, double created_at, const json_io::Json& fields)
{
    json_io::Json record = json_io::Json::object();
    record[command_key::action] = action;
    record[command_key::text] = text;
    record[command_key::created_at] = created_at;
    // Runs after the three common keys are set, which is what lets a field override them. A
    // created_at among the fields would therefore also change the age _read_pet_command works out.
    for (const auto& [key, value] : fields.items()) {
        record[key] = value;
    }
    return json_io::dump(record, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
}

// Accepts any JSON value, not just an object. That is why the readers test is_object before they
// search for a key, and answer with their default or absent otherwise.
ReceivedCommand::ReceivedCommand(json_io::Json record)
    : record_(std::move(record))
{
}

// Skips keys that are missing, null or hold empty text: {"pet_action": "", "text": "wave"} read
// with both keys gives "wave". Text made only of blanks is not empty, so it wins over later keys;
// callers that trim do so afterwards and may be left with nothing.
std::optional<std::string> ReceivedCommand::first_text(std::initializer_list<const char*> keys) const
{
    if (!record_.is_object()) {
        return std::nullopt;
    }
    for (const char* key : keys) {
        const auto found = record_.find(key);
        if (found == record_.end() || found->is_null()) {
            continue;
        }
        // A value of another type is used as its JSON text, so the number 5 becomes "5" and false
        // becomes "false".
        std::string text = found->is_string()
            ? found->get<std::string>()
            : json_io::dump(*found, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
        if (!text.empty()) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<CommandName> ReceivedCommand::name() const
{
    if (!record_.is_object()) {
        return std::nullopt;
    }
    const auto found = record_.find(command_key::action);
    if (found == record_.end() || !found->is_string()) {
        return std::nullopt;
    }
    // Unlike the arguments, the name has to be real JSON text. Blanks around it are dropped, so "
    // chat " is found, but "Chat" is not.
    return find_command(text::trim(found->get_ref<const std::string&>()));
}

std::string ReceivedCommand::message() const
{
    return text::trim(first_text({command_key::text}).value_or(""));
}

std::string ReceivedCommand::action() const
{
    // Returned as written, without trimming or lower-casing, and empty when neither key holds
    // anything.
    return first_text({command_key::pet_action, command_key::text}).value_or("");
}

std::string ReceivedCommand::sequence() const
{
    return first_text({command_key::sequence, command_key::text}).value_or("");
}

std::string ReceivedCommand::reaction() const
{
    const std::string name =
        text::lower(text::trim(first_text({command_key::reaction, command_key::text}).value_or("neutral")));
    // The default above covers a record without either key; this one covers a value of blanks
    // only, which first_text returns and trim then empties.
    return name.empty() ? "neutral" : name;
}

std::string ReceivedCommand::reply() const
{
    // There is no fallback to `text` here, because reaction already reads that key for the same
    // command.
    return first_text({command_key::reply}).value_or("我在。");
}

std::optional<RuntimeMode> ReceivedCommand::runtime_mode() const
{
    // With neither key present the lookup gets an empty word, which matches no row and so gives
    // absent.
    return find_runtime_mode(text::lower(text::trim(first_text({command_key::mode, command_key::text}).value_or(""))));
}

// The first key that is present and not null decides alone: {"duration": true, "seconds": 30}
// gives 120, not 30. No range is applied, so zero and negative numbers are returned as they are.
double ReceivedCommand::lively_seconds() const
{
    constexpr double kDefault = 120.0;
    if (!record_.is_object()) {
        return kDefault;
    }
    for (const char* key : {command_key::duration, command_key::seconds}) {
        const auto found = record_.find(key);
        if (found == record_.end() || found->is_null()) {
            continue;
        }
        if (found->is_number()) {
            return found->get<double>();
        }
        if (found->is_string()) {
            if (const auto parsed = parse_float_text(found->get<std::string>())) {
                return *parsed;
            }
        }
        return kDefault;
    }
    return kDefault;
}

} // namespace velquin

namespace velquin
{

std::vector<std::string> ReceivedCommand::settings_keys() const
{
    std::vector<std::string> keys;
    const std::string written = first_text({command_key::keys, command_key::text}).value_or("");
    std::size_t start = 0;
    // The condition includes start == size so that substr may take the empty piece after a
    // trailing comma. For "A, ,B" start runs 0, 2, 4 and then 6, which ends the loop with "A" and
    // "B" kept and the blank piece dropped.
    while (start <= written.size()) {
        // Without the std::min, the last piece would leave npos in comma, and adding one to it
        // would wrap start back to 0 and repeat the loop forever.
        const std::size_t comma = std::min(written.find(',', start), written.size());
        std::string key = text::trim(written.substr(start, comma - start));
        if (!key.empty()) {
            keys.push_back(std::move(key));
        }
        start = comma + 1;
    }
    return keys;
}

std::optional<double> ReceivedCommand::created_at() const
{
    if (!record_.is_object()) {
        return std::nullopt;
    }
    const auto found = record_.find(command_key::created_at);
    // Stricter than the age check in _read_pet_command: a time written as text counts there but is
    // absent here.
    if (found == record_.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

} // namespace velquin

namespace velquin
{

std::optional<std::string> ReceivedCommand::reminder_when() const
{
    if (const auto when = first_text({command_key::when})) {
        const std::string trimmed = text::trim(*when);
        // A `when` of blanks only counts as missing, so the caller never receives an empty time.
        if (!trimmed.empty()) {
            return trimmed;
        }
    }
    return std::nullopt;
}

std::string ReceivedCommand::reminder_text() const
{
    return text::trim(first_text({command_key::text}).value_or(""));
}

std::string ReceivedCommand::reminder_id() const
{
    return text::trim(first_text({command_key::id, command_key::text}).value_or(""));
}

// Goes on to the next key when a value does not convert, unlike lively_seconds: {"minutes": true,
// "text": 50} gives 50. The number is returned without a range check.
double ReceivedCommand::focus_minutes() const
{
    constexpr double kDefault = 25.0;
    if (!record_.is_object()) {
        return kDefault;
    }
    for (const char* key : {command_key::minutes, command_key::text}) {
        const auto found = record_.find(key);
        if (found == record_.end() || found->is_null()) {
            continue;
        }
        if (found->is_number()) {
            return found->get<double>();
        }
        if (found->is_string()) {
            if (const auto parsed = parse_float_text(found->get<std::string>())) {
                return *parsed;
            }
        }
    }
    return kDefault;
}

// A JSON number is not accepted, so 1 gives absent while the text "1" gives true. Text is trimmed
// and lower-cased first, so " ON " also gives true.
std::optional<bool> ReceivedCommand::click_through_on() const
{
    if (!record_.is_object()) {
        return std::nullopt;
    }
    const auto found = record_.find(command_key::on);
    if (found == record_.end()) {
        return std::nullopt;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_string()) {
        const std::string word = text::lower(text::trim(found->get<std::string>()));
        if (word == "true" || word == "1" || word == "on") {
            return true;
        }
        if (word == "false" || word == "0" || word == "off") {
            return false;
        }
    }
    return std::nullopt;
}

} // namespace velquin
