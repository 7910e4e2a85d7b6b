// The controller's side of the control channel: the status snapshot and the commands from the panel.

#include "chat/chat_motions.hpp"
#include "chat/conversation_memory.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"
#include "pet/control_channel.hpp"
#include "pet/pet_controller.hpp"

#include <filesystem>
#include <functional>
#include <set>

namespace velquin
{

namespace
{

/// The value of the first key that holds something (as text), or absent.
std::optional<std::string> first_text(const json_io::Json& command, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority, and null or empty values pass the turn on:
    // {"reaction": "", "text": "happy"} gives "happy". Values that are not strings become their
    // JSON text, so 5 gives "5".
    for (const char* key : keys) {
        if (!command.contains(key)) {
            continue;
        }
        const auto& value = command[key];
        if (value.is_null()) {
            continue;
        }
        std::string text = value.is_string() ? value.get<std::string>()
                                             : json_io::dump(value, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
        if (!text.empty()) {
            return text;
        }
    }
    return std::nullopt;
}

// The first key that is present and not null decides alone. {"duration": null, "seconds": "45"}
// gives 45, but {"duration": "abc", "seconds": 30} gives 120, because an unreadable duration ends
// the search.
double lively_seconds(const json_io::Json& command)
{
    for (const char* key : {"duration", "seconds"}) {
        if (command.contains(key) && !command[key].is_null()) {
            const auto& value = command[key];
            if (value.is_number()) {
                return value.get<double>();
            }
            if (value.is_string()) {
                if (const auto parsed = parse_float_text(value.get<std::string>())) {
                    return *parsed;
                }
            }
            return 120.0;
        }
    }
    return 120.0;
}

std::string reaction_argument(const json_io::Json& command)
{
    const std::string name = text::lower(text::trim(first_text(command, {"reaction", "text"}).value_or("neutral")));
    // The default above covers missing keys; this one covers text of spaces only, which first_text
    // accepts and trimming empties.
    return name.empty() ? "neutral" : name;
}

} // namespace

void PetController::_write_runtime_status(double now_time)
{
    // Checked first, so the snapshot is put together only when a write is due and not on each
    // call.
    if (!status_channel_.status_due(now_time)) {
        return;
    }
    RuntimeStatus status;
    status.pid = current_process_id();
    status.updated_at = now_time;
    // An empty renderer name is reported as "unknown", so the field holds some text either way.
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
    // While a worker runs, the channel is not even asked whether a check is due, so a command sent
    // during an AI call is not taken before that call ends.
    if (ai_worker_running() || !status_channel_.command_check_due()) {
        return;
    }
    if (const auto command = status_channel_.take_command(now())) {
        run_command(*command);
    }
}

void PetController::_open_control_panel()
{
    // Working out the launch and starting it are both inside the try, so a failure of either
    // becomes a bubble with the reason, and the success text appears only after the start has
    // returned.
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

// Runs one command by its "action" text. A missing or non-string action and an unknown name are
// ignored without a message. Many branches take their argument from a specific key first and from
// "text" as the second choice.
void PetController::run_command(const json_io::Json& command)
{
    if (!command.contains("action") || !command["action"].is_string()) {
        return;
    }
    // Only outer spaces are forgiven: " chat " matches, while "Chat" does not. Reaction and mode
    // arguments, in contrast, are lowercased.
    const std::string name = text::trim(command["action"].get<std::string>());
    // A command that makes the pet act or speak is a request to see it, also during a fullscreen window.
    static const std::set<std::string, std::less<>> shows_the_pet = {"chat",
        "open_chat",
        "play_action",
        "play_sequence",
        "play_reply_motion",
        "play_wait_motion",
        "reset_position",
        "reload_memory",
        "set_runtime_mode"};
    // This comes before the branches so that the pet is back before it acts or speaks. "quit" and
    // "clear_memory" are not in the set, so they leave the pet stepped aside. A new command that
    // should be seen has to be added there as well as below.
    if (shows_the_pet.count(name) > 0) {
        end_step_aside();
    }
    if (name == "chat") {
        const std::string message = text::trim(first_text(command, {"text"}).value_or(""));
        // A blank message sends nothing, although the step aside has already ended by now.
        if (!message.empty()) {
            _submit_user_text(message);
        }
    } else if (name == "open_chat") {
        _manual_chat();
    } else if (name == "play_action") {
        _play_command_action(first_text(command, {"pet_action", "text"}).value_or(""));
    } else if (name == "play_sequence") {
        _play_command_sequence(first_text(command, {"sequence", "text"}).value_or(""));
    } else if (name == "play_reply_motion") {
        // The reaction carries no hint, and a missing reply text is replaced by "我在。", so the
        // command works with no arguments at all.
        _play_reply_motion(
            Reaction{reaction_argument(command), std::nullopt}, first_text(command, {"reply"}).value_or("我在。"));
    } else if (name == "play_wait_motion") {
        const std::string reaction = reaction_argument(command);
        // An edge peek ends before the sequence starts, and the queue is advanced only once the
        // sequence has been handed to the schedule.
        place_.end_edge_peek();
        schedule_.start_sequence(_wait_motion_steps_for_reaction(reaction), _wait_motion_label(reaction));
        _settle_after_interaction(8.0);
        _advance_action_queue();
    } else if (name == "reset_position") {
        _bring_back_to_screen();
    } else if (name == "quit") {
        _quit();
    } else if (name == "clear_memory") {
        _clear_memory();
    } else if (name == "reload_memory") {
        // Without a memory there is nothing to reload, and no success message is shown.
        if (_memory) {
            _memory->reload();
            _show_chat("记忆已更新。", 1800);
        }
    } else if (name == "set_runtime_mode") {
        // An unknown or empty mode changes nothing here, unlike activity_mode_from_text, which
        // turns such text into "normal". The duration is read only for "active" and "lively".
        const std::string mode = text::lower(text::trim(first_text(command, {"mode", "text"}).value_or("")));
        if (mode == "quiet") {
            _quiet_mode();
        } else if (mode == "normal" || mode == "companion") {
            _normal_mode();
        } else if (mode == "active" || mode == "lively") {
            _lively_mode(lively_seconds(command));
        } else if (mode == "stand" || mode == "still" || mode == "stable") {
            _stand_still();
        }
    }
}

} // namespace velquin
