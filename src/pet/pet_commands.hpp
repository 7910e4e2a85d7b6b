#pragma once
// What a command from the control panel can ask of the pet, and the one function that reads a command record and
// asks it. The controller implements the interface; the dispatch knows the command names and argument keys and
// nothing of the pet.

#include "common/json_io.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velquin
{

class PetCommands
{
public:
    virtual ~PetCommands() = default;

    /// A command that makes the pet act or speak asks to see it: it comes back from stepping aside first.
    virtual void show_pet() = 0;
    /// A message as if typed (already trimmed, never empty).
    virtual void chat(const std::string& message) = 0;
    virtual void open_chat() = 0;
    virtual void play_action(const std::string& name) = 0;
    virtual void play_sequence(const std::string& name) = 0;
    /// `reaction` trimmed and lower-case ("neutral" when none was given).
    virtual void play_reply_motion(const std::string& reaction, const std::string& reply) = 0;
    virtual void play_wait_motion(const std::string& reaction) = 0;
    virtual void reset_position() = 0;
    virtual void quit() = 0;
    virtual void clear_memory() = 0;
    virtual void reload_memory() = 0;
    virtual void quiet_mode() = 0;
    virtual void normal_mode() = 0;
    /// `seconds` as given (120 when absent or unreadable; the schedule keeps it within its bounds).
    virtual void lively_mode(double seconds) = 0;
    virtual void stand_still() = 0;
    /// "apply_settings": the panel saved `keys`; take over what can change while running. `created_at` is the
    /// command's time, echoed in the status so the panel knows which save the answer belongs to.
    virtual void apply_settings(const std::vector<std::string>& keys, std::optional<double> created_at) = 0;
    /// "add_reminder": `when` as a message says it, with the reminder's `text`; without `when`, `text` is a whole
    /// request such as "十分钟后提醒我喝水". The pet answers in its bubble (also when it did not understand).
    virtual void add_reminder(const std::optional<std::string>& when, const std::string& text) = 0;
    virtual void delete_reminder(const std::string& id) = 0;
    virtual void list_reminders() = 0;
    /// `minutes` as given (25 when absent or unreadable; the pet keeps it within 1..240).
    virtual void start_focus(double minutes) = 0;
    virtual void stop_focus() = 0;
    /// The run's "鼠标穿透" switch.
    virtual void set_click_through(bool on) = 0;
};

/// Runs one command record from the panel (`pet_command.json`): its trimmed, case-sensitive `action` names the
/// operation. A record without a text `action`, or with an unknown one, does nothing.
void dispatch_command(const json_io::Json& command, PetCommands& pet);

} // namespace velquin
