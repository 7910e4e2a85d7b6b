// What the character does next: holding an action, the calm window after interactions, idle picks, the step
// queue, direct plays, head pats, the edge peek's target and the activity modes.

#include "common/console.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pet/motions.hpp"
#include "pet/pet_controller.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace velquin
{

namespace
{

constexpr std::array<const char*, 4> kHeadPatLines{"嘿嘿。", "嗯嗯，在呢。", "摸摸头收到。", "好乖地待着。"};
constexpr const char* kHeadPatLabel = "摸摸头收到。";

} // namespace

void PetController::_hold_action(const std::string& name, double seconds)
{
    set_action(name);
    action_end = now() + std::max(0.5, seconds);
}

void PetController::_settle_after_interaction(double seconds, bool reset_idle_talk)
{
    _interaction_calm_until = std::max(_interaction_calm_until, now() + std::max(1.0, seconds));
    if (reset_idle_talk) {
        restart_idle_talk(_chat_interval_min + 90LL, _chat_interval_max + 180LL);
    }
}

void PetController::_set_next_action()
{
    const double now_time = now();
    if (now_time < _interaction_calm_until) {
        // Right after an interaction the character only stands: attentive while it speaks, resting otherwise.
        set_action(_chat_visible ? "look" : "rest");
        _edge_peek.reset();
        action_end = now_time + random_real(8.0, 14.0);
        return;
    }

    std::string chosen = "rest";
    double base_seconds = random_real(22.0, 38.0);
    for (int attempt = 0; attempt < 10; ++attempt) {
        IdlePick pick = _idle_action_for_mode(random_, _activity_mode, _motion_detail);
        if (!_auto_big_actions && is_major_idle_action(pick.action)) {
            continue;
        }
        if (pick.action == _last_idle_action && pick.action != "look" && pick.action != "rest") {
            continue;
        }
        chosen = std::move(pick.action);
        base_seconds = pick.seconds;
        break;
    }
    set_action(chosen);
    _last_idle_action = chosen;
    _edge_peek.reset();
    action_end = now_time + std::max(1.5, base_seconds * _motion_duration_scale(_motion_detail));
}

bool PetController::_advance_action_queue()
{
    if (_action_queue.empty()) {
        _active_sequence_label.clear();
        _current_sequence_caption.clear();
        return false;
    }
    const Step step = _action_queue.front();
    _action_queue.erase(_action_queue.begin());
    const std::string caption = text::trim(step.caption.value_or(""));
    _current_sequence_caption = caption;
    if (!caption.empty()) {
        const long long ms = std::max<long long>(900, std::min<long long>(1600, truncate(step.seconds * 700)));
        _show_chat("巡检：" + caption, static_cast<double>(ms));
    }
    if (step.action == "edge_peek") {
        set_action(step.action);
        action_end = now() + std::max(0.5, step.seconds);
        _start_edge_peek();
    } else {
        _edge_peek.reset();
        _hold_action(step.action, step.seconds);
    }
    return true;
}

void PetController::_play_command_action(const std::string& name)
{
    _action_queue.clear();
    const std::string key = text::trim(name);
    const std::optional<DirectPlayAction> row = direct_play_action(key);
    if (!row) {
        return;
    }
    if (row->kind == DirectPlayKind::manual_sequence) {
        const std::optional<SequenceSpec> spec = _manual_action_sequence_for_action(key);
        if (!spec) {
            return;
        }
        _edge_peek.reset();
        _action_queue = _sequence_steps(*spec);
        _active_sequence_label = spec->label;
        _current_sequence_caption.clear();
        _settle_after_interaction(8.0);
        _show_chat(spec->label, DIRECT_PLAY_BUBBLE_MS);
        _advance_action_queue();
        return;
    }
    if (row->kind == DirectPlayKind::edge_peek) {
        set_action(key);
        action_end = now() + row->seconds;
        _start_edge_peek();
    } else {
        _edge_peek.reset();
        _hold_action(key, row->seconds);
    }
    _direct_play_end = action_end;
    if (row->bubble) {
        _show_chat(std::string(*row->bubble), DIRECT_PLAY_BUBBLE_MS);
    }
}

void PetController::_play_command_sequence(const std::string& name)
{
    const std::optional<SequenceSpec> spec = _resolve_command_sequence(random_, name);
    if (!spec) {
        return; // an unknown name leaves whatever plays untouched
    }
    std::vector<Step> steps = _sequence_steps(*spec);
    const double total = total_seconds(steps);
    _edge_peek.reset();
    _action_queue = std::move(steps);
    _active_sequence_label = spec->label;
    _current_sequence_caption.clear();
    _settle_after_interaction(total + 5.0);
    _show_chat(spec->label, 2200);
    _advance_action_queue();
}

bool PetController::manual_play_running() const
{
    if (!_action_queue.empty()) {
        return true;
    }
    // The last step of a sequence keeps its label until the next advance; a direct play is known by its end time.
    const bool commanded = !_active_sequence_label.empty() || (_direct_play_end && *_direct_play_end == action_end);
    return commanded && now() < action_end;
}

void PetController::_pet_head()
{
    const double now_time = now();
    if (now_time - _last_head_pat_at < 3.0) {
        // Repeated pats in quick succession get a glance, not the whole routine again.
        _settle_after_interaction(6.0, false);
        _hold_action("look", 1.2);
        return;
    }
    _last_head_pat_at = now_time;
    _edge_peek.reset();
    _action_queue = _head_pat_steps();
    _active_sequence_label = kHeadPatLabel;
    _current_sequence_caption.clear();
    _settle_after_interaction(8.0);
    const std::size_t line = random_.choice_index(kHeadPatLines.size());
    _show_chat(kHeadPatLines[line], 3200);
    _advance_action_queue();
}

void PetController::_start_edge_peek()
{
    // The edges of the monitor the character stands on.
    const ScreenRect area = layout_.monitor_of(footprint()).available;
    const double left = std::max(0.0, x - area.x);
    const double right = std::max(0.0, area.right() - (x + pet_w));
    const double threshold = std::max(120.0, pet_w * 1.5);
    double target_x = 0.0;
    if (std::min(left, right) <= threshold) {
        target_x = left <= right ? area.x - static_cast<double>(truncate(pet_w * 0.14))
                                 : area.x + static_cast<double>(truncate(area.width - pet_w * 0.86));
    } else {
        // Far from both edges a full peek would fly across the screen; lean a little toward the nearer half.
        const double direction = x - area.x < area.width / 2.0 ? -1.0 : 1.0;
        target_x = static_cast<double>(truncate(x + direction * std::min(10.0, pet_w * 0.08)));
    }
    const double target_y =
        std::max(static_cast<double>(area.y), std::min(static_cast<double>(area.bottom() - pet_h), y));
    _edge_peek = EdgePeek{{x, y}, {target_x, target_y}, now() + random_real(4.8, 6.4)};
}

void PetController::apply_mode_bounds(const std::string& mode)
{
    // The modes use fixed idle-talk pairs, not the configured ones; quiet keeps whatever bounds it had.
    if (mode == "normal" || mode == "lively") {
        const auto [low, high] =
            mode == "lively" ? _auto_chat_bounds(mode, 180, 420) : _auto_chat_bounds(mode, 420, 900);
        _chat_interval_min = low;
        _chat_interval_max = high;
    }
    apply_movement_profile(mode);
}

void PetController::apply_movement_profile(const std::string& mode)
{
    const MovementProfile profile = _movement_profile(mode, _motion_detail);
    _move_prob_x = profile.drift_x_chance;
    _move_prob_y = profile.drift_y_chance;
    _move_amount_x = profile.max_step_x;
    _move_amount_y = profile.max_step_y;
}

void PetController::_quiet_mode()
{
    _action_queue.clear();
    _lively_until = 0.0;
    _auto_chat_enabled = false;
    _activity_mode = "quiet";
    _auto_big_actions = false;
    apply_mode_bounds(_activity_mode);
    _show_chat("好，我安静陪你。", 3000);
    _hold_action("look", 2.0);
}

void PetController::_normal_mode()
{
    _action_queue.clear();
    _lively_until = 0.0;
    _auto_chat_enabled = true;
    _activity_mode = "normal";
    _auto_big_actions = false;
    apply_mode_bounds(_activity_mode);
    _show_chat("好，我陪着你。", 2600);
    _hold_action("look", 2.8);
}

void PetController::_lively_mode(double duration)
{
    // A duration that is not a number (NaN from a hand-written command) would never end; use the default.
    const double seconds = std::isnan(duration) ? TEMP_LIVELY_SECONDS : clamp(duration, 2.0, 600.0);
    const double now_time = now();
    _action_queue.clear();
    _lively_until = now_time + seconds;
    _auto_chat_enabled = true;
    _activity_mode = "lively";
    _auto_big_actions = true;
    apply_mode_bounds(_activity_mode);
    _next_mouse_watch_allowed = now_time + 2.0 * _motion_cooldown_scale(_motion_detail);
    _show_chat("好，我活泼一会儿。", 2600);
    _hold_action("wave", 2.8);
}

void PetController::_stand_still()
{
    _action_queue.clear();
    _lively_until = 0.0;
    _activity_mode = "normal";
    _auto_big_actions = false;
    apply_mode_bounds(_activity_mode);
    _edge_peek.reset();
    _show_chat("好，我站好。", 1800);
    _hold_action("rest", 3.5);
}

void PetController::_restore_companion_after_lively()
{
    _lively_until = 0.0;
    _activity_mode = "normal";
    _auto_big_actions = false;
    apply_mode_bounds(_activity_mode);
    _edge_peek.reset();
    console::info("[状态信息] 临时活泼结束，已恢复陪伴模式");
    _show_chat("我安静回来啦。", 2200);
    _hold_action("rest", 2.6);
}

void PetController::_check_lively_timeout(double now_time)
{
    // A lively mode from the configuration has no end time and stays.
    if (_activity_mode == "lively" && _lively_until != 0.0 && now_time >= _lively_until) {
        _restore_companion_after_lively();
    }
}

} // namespace velquin
