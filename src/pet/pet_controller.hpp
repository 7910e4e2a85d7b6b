#pragma once
// The pet controller: owns everything the character is doing and runs one tick per refresh interval on the
// window toolkit's event loop. It decides; the window shell only shows, forwards input and runs timers.
// Every operation runs on the event-loop thread.

#include "channel/state_paths.hpp"
#include "chat/reactions.hpp"
#include "common/clock.hpp"
#include "common/json_io.hpp"
#include "common/motion_types.hpp"
#include "common/random.hpp"
#include "pet/action_schedule.hpp"
#include "pet/blink.hpp"
#include "pet/chat_request.hpp"
#include "pet/chat_stage.hpp"
#include "pet/config.hpp"
#include "pet/control_panel_launcher.hpp"
#include "pet/desktop_life.hpp"
#include "pet/frame_pacer.hpp"
#include "pet/greeting_marker.hpp"
#include "pet/living_rest.hpp"
#include "pet/pet_chat.hpp"
#include "pet/pet_host.hpp"
#include "pet/pet_motion.hpp"
#include "pet/pet_shell.hpp"
#include "pet/pet_voice.hpp"
#include "pet/reminder_keeper.hpp"
#include "pet/screen_layout.hpp"
#include "pet/shell_link.hpp"
#include "pet/speech_bubble.hpp"
#include "pet/status_channel.hpp"
#include "pet/step_aside.hpp"
#include "render/pet_renderer.hpp"
#include "render/transitions.hpp"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin
{

class AIChatClient;
class ChatLogImport;
class ConversationMemory;

/// The start-up choices a controller is built from.
struct ControllerOptions {
    int size = 160;
    int refresh_ms = 60;
    std::optional<std::pair<int, int>> start_position;
    bool debug = false;
    bool force_visible = false;
    std::shared_ptr<ChatLogImport> chat_history;
};

/// The conductor of the tick and the wiring between the parts. The shells reach it only through `PetHost` and talk
/// to it only between its calls into them (see PetShell); the panel's commands arrive through `PetCommands`
/// (command_dispatch.cpp reads the record). Its state lives in parts: the action schedule and activity modes
/// (`schedule()`), the window's place and moves (`motion()`), the speech bubble (`bubble()`, the only caller of the
/// shell's bubble methods), the chat (`chat()`: the reply on its way, the AI client and the memory), the frame pacer
/// (the frame timer) and the control channel (`status_channel()`). The rest of the public surface is for start-up
/// (the switches and test seams) and for the tests that still drive named operations (`_hold_action`,
/// `_show_chat`, ...) directly.
class PetController : public PetHost, private ChatStage
{
public:
    /// Phase one: stores the arguments, reads the configuration once and derives every field. Throws
    /// ConfigError when a number setting is not a number. The memory store shares `clock`, so a chat worker that
    /// outlives the controller still has it.
    PetController(render::PetRenderer& renderer,
        const ControllerOptions& options,
        StatePaths paths,
        std::shared_ptr<Clock> clock,
        Random& random);
    /// The same with a clock the caller keeps alive past every chat worker (tests that run the workers by hand).
    PetController(render::PetRenderer& renderer,
        const ControllerOptions& options,
        StatePaths paths,
        Clock& clock,
        Random& random);
    ~PetController() override = default;
    PetController(const PetController&) = delete;
    PetController& operator=(const PetController&) = delete;

    /// Phase two, after the shell has built its windows: places the window, prints the start-up report, draws the
    /// first frame and starts the frame loop and the 800 ms greeting timer.
    void start(PetShell& shell) override;

    // ---- frame loop -------------------------------------------------------------------------------------
    /// One frame: hands over a reply, advances the schedule, moves, draws, writes the status, takes a command,
    /// and arms the shell's frame timer for the next moment anything can change by itself.
    void _tick();
    /// Something from outside changed the state (input, the menu, a command file): tick as soon as the frame
    /// rate allows.
    void wake();
    Blink& blink() { return blink_; }
    void _quit();
    bool quitting() const override { return quit_requested_; }
    /// A call of the controller's into the shell is under way (no shell may call the controller back now).
    bool inside_shell_call() const { return shell_.in_call(); }

    // ---- scheduling ---------------------------------------------------------------------------------------
    void _hold_action(const std::string& name, double seconds = 2.0);
    void _settle_after_interaction(double seconds = 7.0, bool reset_idle_talk = true);
    void _set_next_action();
    void _play_command_action(const std::string& name);
    void _play_command_sequence(const std::string& name);
    void _pet_head();
    void _start_edge_peek();
    void _quiet_mode();
    void _normal_mode();
    void _lively_mode(double duration = 120.0);
    void _stand_still();
    void _restore_companion_after_lively();
    void _check_lively_timeout(double now);
    /// The panel saved `keys`: re-read the configuration and take over what can change while running (activity,
    /// living rest, idle talk, memory on or off, the AI client); the answer names what waits for a restart.
    void _apply_saved_settings(const std::vector<std::string>& keys, std::optional<double> created_at);
    /// A sequence step or a directly played action is still running (the after-bubble rest must not cut it).
    bool manual_play_running() const { return schedule_.manual_play_running(now()); }
    /// What the character does and does next, with the activity mode.
    const ActionSchedule& schedule() const { return schedule_; }

    // ---- movement and pointer ------------------------------------------------------------------------
    void _track_mouse();
    void _bring_back_to_screen();
    /// The monitors as the shell sees them now, under `PET_SCREENS`.
    const ScreenLayout& screens() const { return motion_.place().screens(); }
    /// Where the window stands, its size, the edge peek and the left button's press.
    const Placement& place() const { return motion_.place(); }
    /// The window's place and moves, the saved position and the pointer samples.
    const PetMotion& motion() const { return motion_; }
    /// Left-button input from the shell, in global screen pixels.
    void on_left_press(double pointer_x, double pointer_y) override;
    void on_left_move(double pointer_x, double pointer_y) override;
    void on_left_release() override;
    void on_double_click() override;

    // ---- desktop life (desktop_life_flow.cpp) ------------------------------------------------------------
    /// Standing on windows, falling, thrown and walking, while the free-roam switch is on.
    const DesktopLife& desktop_life() const { return life_; }

    // ---- bubble and idle talk ------------------------------------------------------------------------------
    void _show_chat(const std::string& text, double requested_ms = 4500);
    /// Hides the bubble (its hide timers go through the bubble itself).
    void _hide_chat();
    void _say_something();
    /// Opens the chat input: the shell's conversation window, or else the entry box under the bubble.
    void _manual_chat();
    /// What the bubble shows and when it goes.
    const SpeechBubble& bubble() const { return bubble_; }

    // ---- chat (pet_chat.hpp) --------------------------------------------------------------------------------
    /// The typed messages, their replies and the acting around them, the AI client and the memory.
    const PetChat& chat() const { return chat_; }
    /// Whether the AI worker of a pending request is still running.
    bool ai_worker_running() const { return chat_.worker_running(); }
    /// Disables the AI client for the whole run (the start-up option). Called before `start`, it takes effect
    /// before the first tick; the start-up report still shows the configured state.
    void disable_ai() { chat_.disable_ai(); }
    /// Idle talk off (the start-up option), with the same timing as `disable_ai`.
    void disable_auto_talk();
    const std::shared_ptr<ConversationMemory>& memory() const { return chat_.memory(); }
    const std::shared_ptr<AIChatClient>& ai_client() const { return chat_.ai_client(); }
    /// The speech engine the pet's voice speaks through, set before `start`; it outlives the controller.
    void set_voice(Voice& voice) { voice_.set_voice(voice); }
    /// Whether the voice is saying something now (the character draws its talking motion meanwhile).
    bool voice_talking() const { return voice_.talking(); }
    /// Test seam, set before `start`: how chat workers start.
    void set_worker_launcher(WorkerLauncher launcher) { chat_.set_worker_launcher(std::move(launcher)); }

    // ---- reminders and the focus timer (reminder_flow.cpp) ---------------------------------------------------
    /// The reminders kept and the focus period.
    const ReminderKeeper& reminders() const { return reminders_; }
    /// Answers a message about reminders or the focus timer in the bubble and gives the answer; absent for any
    /// other message (which then goes its usual way, perhaps to the AI service).
    std::optional<std::string> _answer_reminder_request(const std::string& text);
    /// The panel's and the scripts' commands: `when` in the same words a message uses.
    void _add_reminder(const std::string& when, const std::string& text);
    void _delete_reminder(const std::string& id);
    void _list_reminders();
    void _start_focus(double minutes);
    void _stop_focus();
    void _snooze_reminder();
    void _acknowledge_reminder();

    // ---- control channel -------------------------------------------------------------------------------
    const StatusChannel& status_channel() const { return status_channel_; }
    /// Test seam: how a process is started (default: detached from the pet).
    void set_process_starter(std::function<void(const ProcessLaunch&)> starter) { start_process_ = std::move(starter); }

    // ---- PetHost (pet_host.cpp) --------------------------------------------------------------------------
    WindowLook window_look() const override;
    void quit() override { _quit(); }
    void place_bubble() override { bubble_.place(); }
    void refresh_screen_size() override;
    WindowPlacement placement() const override;
    void entry_submitted(const std::string& text) override
    {
        after_outside_change([&] { _on_entry_submit(text); });
    }
    void entry_cancelled() override
    {
        after_outside_change([&] { _on_entry_cancel(); });
    }
    void open_chat() override
    {
        after_outside_change([&] { _manual_chat(); });
    }
    void pat_head() override
    {
        after_outside_change([&] { _pet_head(); });
    }
    void play_action(const std::string& name) override
    {
        after_outside_change([&] { _play_command_action(name); });
    }
    void play_sequence(const std::string& name) override
    {
        after_outside_change([&] { _play_command_sequence(name); });
    }
    void quiet_mode() override
    {
        after_outside_change([&] { _quiet_mode(); });
    }
    void normal_mode() override
    {
        after_outside_change([&] { _normal_mode(); });
    }
    void lively_mode() override
    {
        after_outside_change([&] { _lively_mode(); });
    }
    void stand_still() override
    {
        after_outside_change([&] { _stand_still(); });
    }
    void bring_back_to_screen() override
    {
        after_outside_change([&] { _bring_back_to_screen(); });
    }
    void fullscreen_in_front(bool fullscreen) override;
    void open_control_panel() override
    {
        after_outside_change([&] { _open_control_panel(); });
    }
    bool reminder_showing() const override { return reminders_.showing().has_value(); }
    void snooze_reminder() override
    {
        after_outside_change([&] { _snooze_reminder(); });
    }
    void acknowledge_reminder() override
    {
        after_outside_change([&] { _acknowledge_reminder(); });
    }
    bool submit_conversation_text(const std::string& text, const ConversationRequest& request) override
    {
        bool started = false;
        after_outside_change([&] { started = chat_.submit(text, /*from_conversation=*/true, request); });
        return started;
    }
    bool stop_reply() override
    {
        bool stopped = false;
        after_outside_change([&] { stopped = chat_.stop(); });
        return stopped;
    }
    json_io::Json recent_turns() const override { return chat_.recent_turns(); }
    std::string command_file() const override { return status_channel_.command_file(); }
    void command_folder_watched() override { status_channel_.set_folder_watched(true); }
    void command_file_changed() override
    {
        status_channel_.command_may_have_arrived();
        wake();
    }

private:
    /// The operations the panel's commands reach (command_dispatch.cpp reads the record).
    class Commands;

    // ---- steps of the tick and reactions only the controller's own code runs --------------------------------
    void _draw_frame(double delta);
    void _update_blink(double now);
    bool _idle_breathe_active() const;
    /// The action the picture shows: `drag` while dragged, `breathe` for an idle-breathing `rest`, else the action
    /// (a blink is drawn over it separately).
    std::string drawn_action() const;
    bool _advance_action_queue();
    /// One movement step: the pointer sample, then the motion part's glide or drift.
    void _update_movement();
    /// Monitors were added, removed or resized: a pet no longer wholly on one moves onto the nearest and is saved.
    void _on_screens_changed();
    /// What the character does once a bubble went: it settles, and rests unless something it plays still runs.
    void _after_chat_hidden();
    void _idle_chat_tick();
    void _startup_hello();
    /// The entry box: Return hands the trimmed text over, an empty text (or Escape) hides the bubble.
    void _on_entry_submit(const std::string& text);
    void _on_entry_cancel();
    /// Writes the status file when at least a second passed since the last write; failures are silent.
    void _write_runtime_status(double now_time);
    /// Reads at most one command and runs it (skipped by the tick while the AI worker runs).
    void _poll_external_command();
    /// Starts the control panel as its own process and says so in a bubble (menu entry "控制面板").
    void _open_control_panel();
    /// The pet comes back from stepping aside for the rest of the current fullscreen episode.
    void end_step_aside();
    const StepAside& step_aside() const { return step_aside_; }
    /// Reminders and the focus period: at start (missed ones), at their timer and on every tick (a clock that
    /// jumped), shown unless the pet is stepping aside, which keeps them in the file until it comes back.
    void _start_reminders();
    void _check_reminders(double now_time);
    void _show_due_reminders(const std::vector<Reminder>& due);
    /// One shell timer for the earliest of the next reminder and the focus period's end.
    void _arm_reminder_timer();
    void _end_focus();
    void _leave_focus();
    /// At the greeting's moment: the reminders that came due while the pet was not running.
    bool _show_missed_reminders();

    // ---- desktop life (desktop_life_flow.cpp) ------------------------------------------------------------
    /// Switches the desktop life on or off (the start and a saved setting): on, the character stands on the
    /// ground below it and the shell reports the desktop's windows; off, it stays where it is.
    void _set_desktop_life(bool on);
    /// Shows what one desktop-life call did: the window moves (the bubble along), a landing, a walk's end.
    void _show_roam(const FreeRoam::Change& change);
    /// The tick's step of the desktop life: falls and walks, except while dragged or peeking.
    void _advance_desktop_life(double now_time);
    /// An idle pick that may become a walk; true when one started.
    bool _start_idle_walk();
    /// Something needs the character's attention (a bubble, the chat, a quieter mode): a walk ends where it is.
    void _stop_idle_walk();
    /// The window moved by the motion part (its start placement, a rescue, a peek's return): the character
    /// stands on the ground below its new place.
    void _stand_where_placed();

    // ---- fields (the names in backticks are the ones the rest of the system knows) --------------------------
    render::PetRenderer& renderer_;
    int size_;
    bool force_visible_;
    /// `last_time`: when the last tick ran (its delta drives the picture).
    double last_time_;
    /// `elapsed`: time since the frame loop's start, as of the last tick or frame.
    double elapsed_ = 0.0;
    /// The cross-fade between actions and the frame last drawn.
    render::VisualTransitionState visual_;
    /// `_topmost` and `_window_alpha`, from the configuration.
    /// The memory store the configuration names (its file and how many turns it keeps).
    std::shared_ptr<ConversationMemory> _open_memory(const PetConfig& config) const;
    /// The last "apply_settings" run: its time and the answer, for the status record.
    double settings_applied_at_ = 0.0;
    std::string settings_answer_;
    bool topmost_;
    double window_alpha_;
    std::shared_ptr<ChatLogImport> chat_history_;

    double now() const { return clock_.now(); }
    /// Runs an outside request, then lets the frame loop see its effect at once.
    template <typename Work> void after_outside_change(Work&& work)
    {
        std::forward<Work>(work)();
        wake();
    }
    /// A one-shot shell timer; the frame loop sees its callback's effect at the next frame moment.
    PetShell::TimerId start_timer(int milliseconds, std::function<void()> callback);
    /// What the frame pacer needs to know to find the next moment the pet can change by itself.
    PaceFacts pace_facts(double now_time) const;
    /// Draws a uniform integer in [low, high] (both ends included).
    long long random_int(long long low, long long high) { return random_.uniform_int(low, high); }
    double random_real(double low, double high) { return random_.uniform(low, high); }
    /// Restarts the idle-talk wait with a fresh length in [low, high].
    void restart_idle_talk(long long low, long long high);
    /// Time since the frame loop's start.
    double elapsed_now() const { return now() - origin_; }
    void set_action(const std::string& name) { schedule_.set_action(name, elapsed_now()); }
    void print_startup_report(const AIChatClient* ai) const;

    StatePaths paths_;
    std::shared_ptr<Clock> clock_owner_;
    Clock& clock_;
    Random& random_;
    /// The shell from `start` on; before it, one that shows nothing.
    ShellLink shell_;
    Blink blink_;
    ActionSchedule schedule_;
    StepAside step_aside_{true};
    PetMotion motion_;
    SpeechBubble bubble_;
    DesktopLife life_;
    /// The chat part's acting requests (ChatStage).
    void say(const std::string& text, double requested_ms) override { _show_chat(text, requested_ms); }
    void echo(const std::string& text, double requested_ms) override
    {
        show_bubble(text, requested_ms, BubbleKind::Echo);
    }
    void say_partial(const std::string& text, double requested_ms) override
    {
        show_bubble(text, requested_ms, BubbleKind::Partial);
    }
    /// `_show_chat` for a text of `kind`, which decides what the voice says of it.
    void show_bubble(const std::string& text, double requested_ms, BubbleKind kind);
    /// The voice: silent in quiet mode and while the pet has stepped aside.
    PetVoice voice_{[this] { wake(); }};
    bool voice_muted() const { return schedule_.activity().mode == "quiet" || step_aside_.hidden(); }
    void hold_action(const std::string& name, double seconds) override { _hold_action(name, seconds); }
    void settle(double seconds) override { _settle_after_interaction(seconds); }
    void advance_queue() override { _advance_action_queue(); }
    void end_edge_peek() override { motion_.end_edge_peek(); }
    /// Hides or shows the windows to match `step_aside_`.
    void apply_step_aside(bool was_hidden);
    StatusChannel status_channel_;
    GreetingMarker greeting_{paths_};
    PetChat chat_;
    PetConfig config_;
    /// The shell's capabilities, read once at `start` (none before it).
    ShellCapabilities capabilities_;
    std::optional<std::pair<int, int>> start_position_;
    bool quit_requested_ = false;
    /// The frame loop's clock starts here: `elapsed_` is the time since.
    double origin_;
    /// The frame grid and the one frame timer.
    FramePacer pacer_;
    /// Breathing and gaze over the rest poses of renderers without motion of their own.
    LivingRest living_{false, 160, 0.0};
    /// Whether the picture drawn now is a living rest picture.
    bool living_drawn() const;
    bool auto_talk_disabled_ = false;
    ReminderKeeper reminders_;
    PetShell::TimerId reminder_timer_ = 0;
    /// When the wall-clock reminders last looked at the time zone.
    double time_zone_seen_at_ = 0.0;
    double reminders_started_at_ = 0.0;
    /// The missed reminders wait for the greeting's moment; the next ones shown are told as missed.
    bool missed_reminders_told_ = false;
    bool missed_waiting_ = false;
    /// The activity before a focus period, given back at its end.
    std::string mode_before_focus_;
    bool idle_talk_before_focus_ = true;
    std::function<void(const ProcessLaunch&)> start_process_;
};

} // namespace velquin
