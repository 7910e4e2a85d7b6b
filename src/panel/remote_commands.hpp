#pragma once
// The panel's commands to the running pet: what each button writes into the command file and what the panel says
// once the file is written (the pet may not even run: the command then waits for it).

#include "channel/command_record.hpp"
#include "common/clock.hpp"
#include "panel/panel_paths.hpp"

#include <string>

namespace velquin::panel
{

struct RemoteCommand {
    PetCommand command;
    /// Status card text after a successful write.
    std::string success_text;
    /// Title of the error box when the write fails.
    std::string error_title;
};

RemoteCommand chat_command(const std::string& trimmed_text);
RemoteCommand open_chat_command();
/// "quiet", "normal", "lively" or "stand"; any mode is sent as given.
RemoteCommand runtime_mode_command(const std::string& mode);
RemoteCommand action_command(const std::string& action);
RemoteCommand sequence_command(const std::string& sequence);
RemoteCommand wait_motion_command(const std::string& reaction);
/// Sent with the reaction's sample reply ("我在。" for an unlisted one).
RemoteCommand reply_motion_command(const std::string& reaction);
/// Turns "鼠标穿透" off, so the character takes clicks again (the switch is only turned on from the pet itself).
RemoteCommand click_through_off_command();

/// Writes the command. Throws std::runtime_error with the reason when the file cannot be written.
void send_remote_command(const PanelPaths& paths, const Clock& clock, const RemoteCommand& command);

} // namespace velquin::panel
