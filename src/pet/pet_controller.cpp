#include "pet/pet_controller.hpp"

#include "chat/ai_client.hpp"
#include "chat/chat_history.hpp"
#include "chat/conversation_memory.hpp"
#include "common/console.hpp"
#include "common/numbers.hpp"
#include "pet/live_settings.hpp"
#include "pet/motions.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace velquin
{

PetController::PetController(
    render::PetRenderer& renderer, const ControllerOptions& options, StatePaths paths, Clock& clock, Random& random)
    : PetController(
        renderer, options, std::move(paths), std::shared_ptr<Clock>(std::shared_ptr<Clock>(), &clock), random)
{
}

PetController::PetController(render::PetRenderer& renderer,
    const ControllerOptions& options,
    StatePaths paths,
    std::shared_ptr<Clock> clock,
    Random& random)
    : renderer_(renderer)
    , size_(options.size)
    , force_visible_(options.force_visible)
    , last_time_(clock->now())
    , visual_("look", clock->now())
    , chat_history_(options.chat_history)
    , paths_(std::move(paths))
    , clock_owner_(std::move(clock))
    , clock_(*clock_owner_)
    , random_(random)
    , blink_(clock_.now(), random)
    , schedule_({}, clock_.now())
    , motion_(shell_,
          random,
          Placement(std::max(60, static_cast<int>(truncate(options.size * 0.6))), options.size + 6, ScreensMode::all),
          PositionStore(paths_._state_path(
              {paths_.platform().os == OsKind::MacOS ? "pet_position_mac.txt" : "pet_position.txt"})))
    , bubble_(
          shell_,
          motion_.place(),
          [this](int milliseconds, std::function<void()> callback) {
              return start_timer(milliseconds, std::move(callback));
          },
          [this] { _after_chat_hidden(); })
    , status_channel_(paths_)
    , chat_(shell_,
          *this,
          schedule_,
          clock_,
          random,
          [this](int milliseconds, std::function<void()> callback) {
              return start_timer(milliseconds, std::move(callback));
          })
    , start_position_(options.start_position)
    , origin_(clock_.now())
    , pacer_(
          clock_, clamp(options.refresh_ms, 8, 100), [this](int milliseconds) { shell_.arm_frame_timer(milliseconds); })
    , reminders_(paths_.reminders_file())
{
    // The configuration is read once; a running pet learns about changes only through commands.
    config_ = PetConfig::load(paths_);
    topmost_ = config_.boolean("PET_TOPMOST", true);
    window_alpha_ = _opacity_from_config(config_);
    step_aside_ = StepAside(config_.boolean("PET_HIDE_IN_FULLSCREEN", true));
    motion_.set_screens_mode(_screens_mode_from_config(config_));
    living_ = LivingRest(_idle_life_from_config(config_), size_, origin_);

    ActivitySettings activity = activity_from_config(config_);
    const int low = activity.talk_min;
    const int high = activity.talk_max;
    const double started = schedule_.idle_talk_since();
    schedule_ = ActionSchedule(std::move(activity), started);
    schedule_.restart_idle_talk(started, random_int(low, high));

    if (config_.boolean("MEMORY_ENABLED", true)) {
        chat_.set_memory(_open_memory(config_));
    }
    // Reminders and the focus timer are answered by the pet itself, never by the AI service.
    chat_.set_local_answer([this](const std::string& text) { return _answer_reminder_request(text); });
}

std::shared_ptr<ConversationMemory> PetController::_open_memory(const PetConfig& config) const
{
    const long long recent = config.integer("MEMORY_RECENT_TURNS", 16);
    return std::make_shared<ConversationMemory>(paths_.memory_path(config.text("MEMORY_PATH", "")),
        static_cast<int>(clamp<long long>(recent, -1'000'000, 1'000'000)),
        clock_owner_);
}

void PetController::start(PetShell& shell)
{
    shell_.attach(shell);
    capabilities_ = shell_.capabilities();
    bubble_.set_capabilities(capabilities_);
    motion_.place_at_start(start_position_, size_);
    shell_.watch_screens([this] {
        _on_screens_changed();
        wake();
    });
    _set_desktop_life(_free_roam_from_config(config_));

    chat_.set_capabilities(capabilities_);
    std::shared_ptr<AIChatClient> ai =
        PetChat::default_ai_client(config_, paths_.platform(), chat_.memory(), chat_history_);
    // The report shows the configuration; the start-up switch that turns the AI off applies after it.
    print_startup_report(ai.get());
    chat_.set_ai_client(std::move(ai));
    // The start-up switches hold from the first tick on, which may already run a chat command.
    if (auto_talk_disabled_) {
        schedule_.stop_idle_talk();
    }

    shell_.set_frame_tick([this] { _tick(); });
    if (capabilities_.periodic_frame_timer) {
        // The first tick comes a frame after the first picture, as with a timer that repeats by itself.
        _draw_frame(0.0);
        pacer_.start(now());
    } else {
        _tick();
    }
    start_timer(800, [this] { _startup_hello(); });
    voice_.configure(_voice_from_config(config_));
    start_timer(1200, [this] { voice_.check(); }); // after the first frames: a slow engine holds up nothing
    _start_reminders();
}

void PetController::print_startup_report(const AIChatClient* ai) const
{
    console::info("[启动信息] " + (ai ? ai->startup_line() : std::string("AI：未配置，使用本地简易回复")));
    if (const std::shared_ptr<ConversationMemory>& memory = chat_.memory()) {
        console::info("[启动信息] 本地记忆：已开启 (" + memory->path() + ")");
    } else {
        console::info("[启动信息] 本地记忆：未开启");
    }
    const ActivitySettings& activity = schedule_.activity();
    // As configured: the start-up switch that turns idle talk off is not part of the report.
    const bool idle_talk = config_.boolean("AUTO_CHAT_ENABLED", true);
    console::info(std::string("[启动信息] 主动说话：") + (idle_talk ? "已开启" : "已关闭"));
    const long long percent = static_cast<long long>(round_half_even(window_alpha_ * 100.0));
    console::info("[启动信息] 外观动作：透明度=" + std::to_string(percent) + "% 置顶=" + (topmost_ ? "开" : "关")
        + " 模式=" + activity.mode + " 细腻度=" + activity.motion_detail
        + " 自动大动作=" + (activity.big_actions ? "开" : "关"));
}

void PetController::_tick()
{
    if (quit_requested_) {
        return;
    }
    pacer_.fired();
    const double now_time = now();
    try {
        const double delta = now_time - last_time_;
        last_time_ = now_time;
        elapsed_ = now_time - origin_;

        chat_.hand_off();
        _check_lively_timeout(now_time);
        if (now_time >= schedule_.action_end() && !_advance_action_queue()) {
            _set_next_action();
        }
        _update_movement();
        _update_blink(now_time);
        voice_.update(voice_muted());
        _draw_frame(delta);
        _check_reminders(now_time);
        _write_runtime_status(now_time);
        if (!ai_worker_running()) {
            _poll_external_command();
        }
        if (!quit_requested_ && !ai_worker_running()) {
            _idle_chat_tick();
        }
    } catch (const std::exception& error) {
        console::error(std::string("[状态信息] 本帧出错: ") + error.what());
    }
    if (quit_requested_) {
        return;
    }
    // A steady pace plans from the tick's start; otherwise from its end, so a slow tick delays the next one.
    const double anchor = capabilities_.periodic_frame_timer ? now_time : now();
    double next_change = anchor;
    try {
        next_change = FramePacer::next_change_at(anchor, pace_facts(anchor));
    } catch (const std::exception& error) {
        console::error(std::string("[状态信息] 本帧出错: ") + error.what());
    }
    pacer_.plan(anchor, next_change);
}

PaceFacts PetController::pace_facts(double now_time) const
{
    // Every frame while something moves: a reply on its way (its wait motions), a drag, an edge peek, drifting,
    // a cross-fade between actions, a blink, the pointer read for the gaze or the lively pointer watch, or a
    // fall or a walk of the desktop life.
    const ActivitySettings& activity = schedule_.activity();
    const bool drifting = activity.movement.drift_x_chance > 0.0 || activity.movement.drift_y_chance > 0.0;
    const bool pointer_read = schedule_.pointer_watch_possible();
    PaceFacts facts;
    const Placement& place = motion_.place();
    facts.changes_every_frame = chat_.pending() || place.dragging() || place.edge_peek() || drifting || pointer_read
        || render::transition_running(visual_) || blink_.active(now_time) || life_.wants_frames();
    if (facts.changes_every_frame) {
        return facts;
    }
    facts.status_due = status_channel_.next_status_at();
    facts.action_end = schedule_.action_end();
    facts.next_blink = blink_.next_at();
    if (activity.mode == "lively" && activity.lively_until != 0.0) {
        facts.lively_until = activity.lively_until;
    }
    if (activity.idle_talk && !bubble_.visible()) {
        const double talk_at = schedule_.idle_talk_since() + static_cast<double>(schedule_.idle_talk_wait());
        facts.idle_talk_at = std::max(schedule_.calm_until(), talk_at);
    }
    // The picture itself: a new action starts its cross-fade at the next frame; otherwise the next frame of the
    // action's sequence, if it has one.
    const std::string render_action = drawn_action();
    facts.picture_switching = render_action != render::visual_action(visual_);
    facts.picture_change = [this, render_action, now_time]() -> std::optional<double> {
        const double action_time = std::max(0.0, (now_time - origin_) - schedule_.action_started_elapsed());
        std::optional<double> at;
        if (const std::optional<double> change = renderer_.next_change(render_action, action_time)) {
            at = now_time + (*change - action_time);
        }
        // The gaze: a renderer that follows the pointer gets a fresh sample when it is due.
        const std::optional<double> living = living_drawn() ? std::optional(living_.next_change(now_time))
            : renderer_.follows_pointer()                   ? std::optional(living_.pointer_due())
                                                            : std::nullopt;
        if (living) {
            at = at ? std::min(*at, *living) : *living;
        }
        return at;
    };
    return facts;
}

void PetController::wake()
{
    if (!quit_requested_) {
        pacer_.wake();
    }
}

PetShell::TimerId PetController::start_timer(int milliseconds, std::function<void()> callback)
{
    return shell_.start_timer(milliseconds, [this, callback = std::move(callback)] {
        callback();
        if (!quit_requested_) {
            pacer_.replan();
        }
    });
}

bool PetController::_idle_breathe_active() const
{
    return schedule_.idle_breathe_allowed() && !place().dragging() && !bubble_.visible() && !place().edge_peek()
        && !ai_worker_running();
}

std::string PetController::drawn_action() const
{
    if (place().dragging()) {
        return "drag";
    }
    // While the voice speaks, a calm pose gives way to the talking motion (a played motion keeps its own).
    if (voice_.talking() && PetVoice::talks_over(schedule_.action()) && !manual_play_running()) {
        return "talk";
    }
    // Idle breathing is drawn in place of a calm `rest`; the logical action stays `rest`.
    return schedule_.action() == "rest" && _idle_breathe_active() ? "breathe" : schedule_.action();
}

void PetController::_draw_frame(double delta)
{
    elapsed_ = now() - origin_;
    std::string render_action = drawn_action();
    std::optional<double> override_time;
    if (!place().dragging() && blink_.active(now())) {
        render_action = "blink";
        override_time = blink_.phase(elapsed_);
    }
    // Drawn at the device pixel ratio of the monitor the character stands on; the footprint stays logical.
    renderer_.set_pixel_ratio(place().screens().monitor_of(place().footprint()).device_pixel_ratio);
    const bool living = living_drawn();
    const render::RenderCall call = [this, living, render_action](const std::string& name, double t, double d) {
        render::RendererFrame drawn = renderer_.render(name, t, d);
        return living && name == render_action ? living_.apply(drawn, now()) : drawn;
    };
    render::RendererFrame frame = render::_render_with_transition(
        visual_, call, render_action, delta, override_time, elapsed_ - schedule_.action_started_elapsed(), now());
    render::keep_drawn_frame(visual_, frame);
    shell_.show_frame(frame);
    // The window took the frame's size: the footprint the bubble and the screen edges use.
    if (const auto shown = shell_.window_size()) {
        const Position before = place().position();
        motion_.resize_to_frame(shown->first, shown->second);
        if (life_.on()) {
            // The feet stay on their ground through a new size; a start placement redone for the frame's size
            // stands on the ground below its place.
            const FreeRoam::Change resized = life_.resize(shown->first, shown->second);
            if (place().position() != before) {
                _stand_where_placed();
            } else {
                _show_roam(resized);
            }
        }
    }
}

bool PetController::living_drawn() const
{
    // Renderers that follow the pointer breathe and look by themselves.
    return !renderer_.follows_pointer() && !place().dragging() && living_.applies(drawn_action());
}

void PetController::_update_blink(double now_time)
{
    const std::string& action = schedule_.action();
    const bool calm_pose = action == "look" || action == "rest" || action == "glance" || action == "mouse_watch";
    blink_.update(now_time, elapsed_, calm_pose, place().dragging() || bubble_.visible(), random_);
}

void PetController::disable_auto_talk()
{
    schedule_.stop_idle_talk();
    auto_talk_disabled_ = true;
}

void PetController::_quit()
{
    if (quit_requested_) {
        return;
    }
    quit_requested_ = true;
    if (capabilities_.saves_position_at_quit) {
        motion_.save_position();
    }
    shell_.quit();
}

void PetController::restart_idle_talk(long long low, long long high)
{
    const double now_time = now();
    schedule_.restart_idle_talk(now_time, random_int(low, high));
}

} // namespace velquin
