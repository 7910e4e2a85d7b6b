// The controller's side of the control channel: the status snapshot it writes, the command it takes each tick and
// the operations the commands reach.

#include "common/platform.hpp"
#include "pet/pet_commands.hpp"
#include "pet/pet_controller.hpp"

namespace velquin
{

class PetController::Commands final : public PetCommands
{
public:
    explicit Commands(PetController& pet)
        : pet_(pet)
    {
    }
    void show_pet() override { pet_.end_step_aside(); }
    void chat(const std::string& message) override { pet_.chat_.submit(message); }
    void open_chat() override { pet_._manual_chat(); }
    void play_action(const std::string& name) override { pet_._play_command_action(name); }
    void play_sequence(const std::string& name) override { pet_._play_command_sequence(name); }
    void play_reply_motion(const std::string& reaction, const std::string& reply) override
    {
        pet_.chat_.play_reply_motion(Reaction{reaction, std::nullopt}, reply);
    }
    void play_wait_motion(const std::string& reaction) override { pet_.chat_.play_wait_motion(reaction); }
    void reset_position() override { pet_._bring_back_to_screen(); }
    void quit() override { pet_._quit(); }
    void clear_memory() override { pet_.chat_.clear_memory(); }
    void reload_memory() override { pet_.chat_.reload_memory(); }
    void quiet_mode() override { pet_._quiet_mode(); }
    void normal_mode() override { pet_._normal_mode(); }
    void lively_mode(double seconds) override { pet_._lively_mode(seconds); }
    void stand_still() override { pet_._stand_still(); }

private:
    PetController& pet_;
};

void PetController::_write_runtime_status(double now_time)
{
    if (!status_channel_.status_due(now_time)) {
        return;
    }
    RuntimeStatus status;
    status.pid = current_process_id();
    status.updated_at = now_time;
    status.renderer = renderer_.name.empty() ? "unknown" : renderer_.name;
    // `_window_engine`: asked at each write, as the window can change during the run (a compositor that comes and
    // goes).
    status.window_engine = shell_.window_engine();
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
    status.x = place().x();
    status.y = place().y();
    status.size = size_;
    status_channel_.write_status(now_time, status);
}

void PetController::_poll_external_command()
{
    if (ai_worker_running() || !status_channel_.command_check_due()) {
        return;
    }
    if (const auto command = status_channel_.take_command(now())) {
        Commands commands(*this);
        dispatch_command(command->record(), commands);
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

} // namespace velquin
