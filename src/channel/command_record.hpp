#pragma once
// The command record of `pet_command.json`: the command names, the record's keys, what the panel sends and how the
// pet reads the arguments back. Both programs take every name and key from here, so the two sides cannot drift.

#include "common/json_io.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

/// The commands the pet runs. Their spelling in the file is `command_name`.
enum class CommandName {
    Chat,
    OpenChat,
    PlayAction,
    PlaySequence,
    PlayReplyMotion,
    PlayWaitMotion,
    ResetPosition,
    Quit,
    ClearMemory,
    ReloadMemory,
    SetRuntimeMode,
    /// Re-read the configuration and apply what can change while the pet runs.
    ApplySettings,
    /// Keep a reminder (`when` in the words a message uses, `text` what to remind of), delete one (`id`), show the
    /// list in the bubble; start a focus period (`minutes`, default 25) or end it.
    AddReminder,
    DeleteReminder,
    ListReminders,
    StartFocus,
    StopFocus,
    /// Turn the run's "鼠标穿透" switch (`on`): the panel's way to give the character back its clicks.
    SetClickThrough,
};

/// The name as written into the `action` key ("chat", "open_chat", ...).
std::string_view command_name(CommandName name);
/// The command spelled exactly `written` (case-sensitive), or absent.
std::optional<CommandName> find_command(std::string_view written);

/// Keys of the record. The panel writes `action`, `text`, `created_at` and then the command's own keys.
namespace command_key
{
inline constexpr const char* action = "action";
inline constexpr const char* text = "text";
inline constexpr const char* created_at = "created_at";
inline constexpr const char* ts = "ts";
inline constexpr const char* pet_action = "pet_action";
inline constexpr const char* sequence = "sequence";
inline constexpr const char* reaction = "reaction";
inline constexpr const char* reply = "reply";
inline constexpr const char* mode = "mode";
inline constexpr const char* duration = "duration";
inline constexpr const char* seconds = "seconds";
/// "apply_settings": the configuration keys the panel has just saved, comma-separated.
inline constexpr const char* keys = "keys";
/// "add_reminder": when it is due ("明天早上8点", "每天22:30"); without it `text` is read as a whole request
/// ("十分钟后提醒我喝水").
inline constexpr const char* when = "when";
/// "delete_reminder": the reminder's id in `pet_reminders.json`.
inline constexpr const char* id = "id";
/// "start_focus": the length in minutes.
inline constexpr const char* minutes = "minutes";
/// "set_click_through": true or false.
inline constexpr const char* on = "on";
} // namespace command_key

/// The modes of "set_runtime_mode" as the panel sends them; the pet also takes a few other words for them.
enum class RuntimeMode { Quiet, Normal, Lively, Stand };
std::string_view runtime_mode_name(RuntimeMode mode);
/// The mode a trimmed, lower-cased word names: "quiet"; "normal", "companion"; "lively", "active"; "stand",
/// "still", "stable". Absent for any other word.
std::optional<RuntimeMode> find_runtime_mode(std::string_view word);

/// A command as the panel sends it: the name, the main text ("" when the command has none) and the command's own
/// keys in the order they are written.
struct PetCommand {
    CommandName name;
    std::string text;
    json_io::Json fields = json_io::Json::object();
};

/// The commands the panel sends, with the keys the pet reads them by.
namespace pet_commands
{
PetCommand chat(const std::string& message);
PetCommand open_chat();
PetCommand play_action(const std::string& action);
PetCommand play_sequence(const std::string& sequence);
PetCommand play_wait_motion(const std::string& reaction);
PetCommand play_reply_motion(const std::string& reaction, const std::string& reply);
/// Any mode word is sent as given; the pet ignores one it does not know.
PetCommand set_runtime_mode(const std::string& mode);
PetCommand reset_position();
PetCommand quit();
PetCommand clear_memory();
PetCommand reload_memory();
/// Sent after a save: `keys` names the keys just written (upper case, comma-separated, in the order written). The
/// pet answers in its status record (`settings_applied_at`, `settings_answer`).
PetCommand apply_settings(const std::vector<std::string>& keys);
PetCommand add_reminder(const std::string& when, const std::string& text);
PetCommand delete_reminder(const std::string& id);
PetCommand list_reminders();
PetCommand start_focus(int minutes);
PetCommand set_click_through(bool on);
PetCommand stop_focus();
} // namespace pet_commands

/// The one line of JSON a command is written as: `action`, `text`, `created_at`, then `fields` in their order (a
/// field named like one of the first three overrides it), non-ASCII as itself.
std::string command_record_json(std::string_view action,
    const std::string& text,
    double created_at,
    const json_io::Json& fields = json_io::Json::object());

/// A command record as the pet reads it: which command it names and each argument by the rule "the first of its
/// keys that holds something wins" (a value that is not text counts as its JSON text).
class ReceivedCommand
{
public:
    explicit ReceivedCommand(json_io::Json record);

    const json_io::Json& record() const { return record_; }

    /// `action` trimmed and compared case-sensitively; absent when it names no command or is not text.
    std::optional<CommandName> name() const;
    /// "chat": `text`, trimmed.
    std::string message() const;
    /// "play_action": `pet_action`, else `text`.
    std::string action() const;
    /// "play_sequence": `sequence`, else `text`.
    std::string sequence() const;
    /// "play_wait_motion", "play_reply_motion": `reaction`, else `text`, trimmed and lower-cased; "neutral" when
    /// that leaves nothing.
    std::string reaction() const;
    /// "play_reply_motion": `reply`, else "我在。".
    std::string reply() const;
    /// "set_runtime_mode": the mode `mode`, else `text` names.
    std::optional<RuntimeMode> runtime_mode() const;
    /// "set_runtime_mode" to lively: `duration`, else `seconds`, else 120; a value that is not a number gives 120.
    double lively_seconds() const;
    /// "apply_settings": the keys of `keys`, else `text`, split at commas, trimmed, empty pieces dropped.
    std::vector<std::string> settings_keys() const;
    /// `created_at` when it is a number: the pet echoes it as `settings_applied_at` so the panel knows which save
    /// the answer belongs to. Absent otherwise.
    std::optional<double> created_at() const;
    /// "add_reminder": `when` (absent when the record has none) and `text`, trimmed.
    std::optional<std::string> reminder_when() const;
    std::string reminder_text() const;
    /// "delete_reminder": `id`, else `text`, trimmed.
    std::string reminder_id() const;
    /// "start_focus": `minutes`, else `text`, as a number; 25 when neither holds one.
    double focus_minutes() const;
    /// "set_click_through": `on` as a boolean, or a text "true"/"1"/"on" (else "false"/"0"/"off"); absent when
    /// it holds neither, so an unreadable record changes nothing.
    std::optional<bool> click_through_on() const;

private:
    std::optional<std::string> first_text(std::initializer_list<const char*> keys) const;
    json_io::Json record_;
};

} // namespace velquin
