// The controller's side of the control channel: the status snapshot and the commands from the panel.

#include "channel/command_record.hpp"
#include "chat/chat_motions.hpp"
#include "chat/conversation_memory.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"
#include "pet/pet_controller.hpp"

#include <filesystem>
#include <functional>
#include <set>

namespace velquin
{

void PetController::_write_runtime_status(double now_time)
{
    if (!status_channel_.status_due(now_time)) {
        return;
    }
    RuntimeStatus status;
    status.pid = current_process_id();
    status.updated_at = now_time;
    status.renderer = renderer.name.empty() ? "unknown" : renderer.name;
    // The window can change during the run (a compositor that comes and goes).
    status.window_engine = shell_ ? shell_->window_engine() : _window_engine;
    const ActivitySettings& activity = schedule_.activity();
    status.action = schedule_.action();
    status.mode = activity.mode;
    status.motion_detail = activity.motion_detail;
    status.auto_big_actions = activity.big_actions;
    status.idle_breathe = activity.idle_breathe;
    status.queue_count = static_cast<long long>(schedule_.queue().size());
    status.sequence_label = schedule_.sequence_label();
    status.sequence_caption = schedule_.sequence_caption();
    status.chat_visible = bubble_.visible();
    status.ai_busy = ai_worker_running();
    status.x = place_.x();
    status.y = place_.y();
    status.size = size;
    status_channel_.write_status(now_time, status);
}

void PetController::_poll_external_command()
{
    if (ai_worker_running() || !status_channel_.command_check_due()) {
        return;
    }
    if (const auto command = status_channel_.take_command(now())) {
        run_command(command->record());
    }
}

void PetController::_open_control_panel()
{
    try {
        const ProcessLaunch launch = control_panel_launch(paths_.platform());
        if (start_process_) {
            start_process_(launch);
        } else {
            start_detached(launch);
        }
        _show_chat("控制面板打开啦。", 1800);
    } catch (const std::exception& error) {
        _show_chat(std::string("控制面板打不开：") + error.what(), 4500);
    }
}

void PetController::run_command(const json_io::Json& record)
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
        CommandName::SetRuntimeMode};
    if (shows_the_pet.count(*name) > 0) {
        end_step_aside();
    }
    if (name == CommandName::Chat) {
        const std::string message = command.message();
        if (!message.empty()) {
            _submit_user_text(message);
        }
    } else if (name == CommandName::OpenChat) {
        _manual_chat();
    } else if (name == CommandName::PlayAction) {
        _play_command_action(command.action());
    } else if (name == CommandName::PlaySequence) {
        _play_command_sequence(command.sequence());
    } else if (name == CommandName::PlayReplyMotion) {
        _play_reply_motion(Reaction{command.reaction(), std::nullopt}, command.reply());
    } else if (name == CommandName::PlayWaitMotion) {
        const std::string reaction = command.reaction();
        place_.end_edge_peek();
        schedule_.start_sequence(_wait_motion_steps_for_reaction(reaction), _wait_motion_label(reaction));
        _settle_after_interaction(8.0);
        _advance_action_queue();
    } else if (name == CommandName::ResetPosition) {
        _bring_back_to_screen();
    } else if (name == CommandName::Quit) {
        _quit();
    } else if (name == CommandName::ClearMemory) {
        _clear_memory();
    } else if (name == CommandName::ReloadMemory) {
        if (_memory) {
            _memory->reload();
            _show_chat("记忆已更新。", 1800);
        }
    } else if (name == CommandName::SetRuntimeMode) {
        const auto mode = command.runtime_mode();
        if (mode == RuntimeMode::Quiet) {
            _quiet_mode();
        } else if (mode == RuntimeMode::Normal) {
            _normal_mode();
        } else if (mode == RuntimeMode::Lively) {
            _lively_mode(command.lively_seconds());
        } else if (mode == RuntimeMode::Stand) {
            _stand_still();
        }
    }
}

} // namespace velquin
