// Commands from the panel: the names, their arguments and the operation each one asks of the pet.

#include "channel/command_record.hpp"
#include "pet/pet_commands.hpp"

#include <set>

namespace velquin
{

// Turns one received record into at most one operation, after showing the pet where the command
// calls for it. A record without a recognised name is ignored before the pet is touched. Arguments
// are read through `ReceivedCommand`, and a command whose required argument is absent is dropped
// silently.
void dispatch_command(const json_io::Json& record, PetCommands& pet)
{
    const ReceivedCommand command(record);
    const auto name = command.name();
    if (!name) {
        return;
    }
    // A command that makes the pet act or speak is a request to see it, also during a fullscreen window.
    static const std::set<CommandName> shows_the_pet = {CommandName::Chat,
        CommandName::OpenChat,
        CommandName::PlayAction,
        CommandName::PlaySequence,
        CommandName::PlayReplyMotion,
        CommandName::PlayWaitMotion,
        CommandName::ResetPosition,
        CommandName::ReloadMemory,
        CommandName::SetRuntimeMode,
        CommandName::AddReminder,
        CommandName::DeleteReminder,
        CommandName::ListReminders,
        CommandName::StartFocus,
        CommandName::StopFocus};
    // Runs before the command itself, so the pet is already in view when it acts. It depends on
    // the name alone: a chat command with an empty message still brings the pet out, though
    // nothing is said. Quit, ClearMemory, ApplySettings and SetClickThrough are left out and do
    // not show it.
    if (shows_the_pet.count(*name) > 0) {
        pet.show_pet();
    }
    if (name == CommandName::Chat) {
        const std::string message = command.message();
        if (!message.empty()) {
            pet.chat(message);
        }
    } else if (name == CommandName::OpenChat) {
        pet.open_chat();
    } else if (name == CommandName::PlayAction) {
        pet.play_action(command.action());
    } else if (name == CommandName::PlaySequence) {
        pet.play_sequence(command.sequence());
    } else if (name == CommandName::PlayReplyMotion) {
        pet.play_reply_motion(command.reaction(), command.reply());
    } else if (name == CommandName::PlayWaitMotion) {
        pet.play_wait_motion(command.reaction());
    } else if (name == CommandName::ResetPosition) {
        pet.reset_position();
    } else if (name == CommandName::Quit) {
        pet.quit();
    } else if (name == CommandName::ClearMemory) {
        pet.clear_memory();
    } else if (name == CommandName::ReloadMemory) {
        pet.reload_memory();
    } else if (name == CommandName::ApplySettings) {
        // The creation time goes along with the keys, so the pet can tell when the change was
        // asked for, not only when it arrived.
        pet.apply_settings(command.settings_keys(), command.created_at());
    } else if (name == CommandName::AddReminder) {
        pet.add_reminder(command.reminder_when(), command.reminder_text());
    } else if (name == CommandName::DeleteReminder) {
        const std::string id = command.reminder_id();
        // Without an id there is nothing to pick a reminder by, so the list stays as it is.
        if (!id.empty()) {
            pet.delete_reminder(id);
        }
    } else if (name == CommandName::ListReminders) {
        pet.list_reminders();
    } else if (name == CommandName::StartFocus) {
        pet.start_focus(command.focus_minutes());
    } else if (name == CommandName::StopFocus) {
        pet.stop_focus();
    } else if (name == CommandName::SetClickThrough) {
        // Tests whether the record holds a value, not whether that value is true: an explicit off
        // still reaches the pet, while a missing value leaves the present state alone.
        if (const auto on = command.click_through_on()) {
            pet.set_click_through(*on);
        }
    } else if (name == CommandName::SetRuntimeMode) {
        // A mode that matches none of the branches changes nothing, although the pet has been
        // shown by then. Only the lively mode takes a duration.
        const auto mode = command.runtime_mode();
        if (mode == RuntimeMode::Quiet) {
            pet.quiet_mode();
        } else if (mode == RuntimeMode::Normal) {
            pet.normal_mode();
        } else if (mode == RuntimeMode::Lively) {
            pet.lively_mode(command.lively_seconds());
        } else if (mode == RuntimeMode::Stand) {
            pet.stand_still();
        }
    }
}

} // namespace velquin
