// The controller's side of the control channel: the status snapshot it writes, the command it takes each tick and
// the operations the commands reach.

#include "chat/conversation_memory.hpp"
#include "chat/reminder_time.hpp"
#include "common/console.hpp"
#include "common/platform.hpp"
#include "pet/live_settings.hpp"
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
    void apply_settings(const std::vector<std::string>& keys, std::optional<double> created_at) override
    {
        pet_._apply_saved_settings(keys, created_at);
    }
    void add_reminder(const std::optional<std::string>& when, const std::string& text) override
    {
        if (when) {
            pet_._add_reminder(*when, text);
        } else if (!text.empty() && !pet_._answer_reminder_request(text)) {
            pet_._show_chat(REMINDER_TIME_FORMS, 9000);
        }
    }
    void delete_reminder(const std::string& id) override { pet_._delete_reminder(id); }
    void list_reminders() override { pet_._list_reminders(); }
    void start_focus(double minutes) override { pet_._start_focus(minutes); }
    void stop_focus() override { pet_._stop_focus(); }
    void set_click_through(bool on) override { pet_.shell_.set_click_through(on); }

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
    status.settings_applied_at = settings_applied_at_;
    status.settings_answer = settings_answer_;
    status.focus_until = reminders_.focus_until().value_or(0.0);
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

void PetController::_apply_saved_settings(const std::vector<std::string>& keys, std::optional<double> created_at)
{
    // The answer belongs to this save, also when its time is missing from a hand-written command.
    settings_applied_at_ = created_at.value_or(now());
    PetConfig saved;
    LiveLook look;
    try {
        saved = PetConfig::load(paths_);
        look = look_from_config(saved, size_);
    } catch (const std::exception& error) {
        settings_answer_ = std::string("配置文件有误，没有应用：") + error.what();
        console::info("[设置] " + settings_answer_);
        return;
    }
    settings_answer_ = apply_settings_answer(keys, config_, saved);
    voice_.configure(_voice_from_config(saved));

    // The windows change in place; a window made later (another compositor state) asks for the look of then.
    topmost_ = look.topmost;
    window_alpha_ = look.opacity;
    shell_.set_window_look(window_alpha_, topmost_);
    if (look.size != size_) {
        size_ = look.size;
        // Drawn at the new size once its renderer is ready; that first frame keeps the feet where they stand.
        motion_.keep_feet_through_resize();
        renderer_.set_size(size_);
    }

    ActivitySettings activity = activity_from_config(saved);
    if (auto_talk_disabled_) {
        activity.idle_talk = false; // the start-up switch holds for the whole run
    }
    const int low = activity.talk_min;
    const int high = activity.talk_max;
    schedule_.adopt_settings(std::move(activity));
    living_ = LivingRest(_idle_life_from_config(saved), size_, origin_);
    _set_desktop_life(_free_roam_from_config(saved));
    schedule_.restart_idle_talk(now(), random_int(low, high));

    const bool memory_on = saved.boolean("MEMORY_ENABLED", true);
    if (memory_on && !chat_.memory()) {
        chat_.set_memory(_open_memory(config_));
    } else if (!memory_on) {
        chat_.set_memory(nullptr);
    }
    // Style, length, persona, service, key, time-out and tokens all live in the client: build it anew.
    chat_.set_ai_client(PetChat::default_ai_client(saved, paths_.platform(), chat_.memory(), chat_history_));
    console::info("[设置] 已应用保存的设置：" + settings_answer_);
    wake();
}

} // namespace velquin
