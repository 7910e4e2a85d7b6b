// The controller's side of the schedule: each play, pat and mode switch with its bubble and the edge peek it
// starts or stops. The rules of what comes next are the schedule's own (action_schedule.cpp).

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

// The size is written out: raising it without adding a line would leave a null pointer that the
// random pick in _pet_head() could turn into bubble text.
constexpr std::array<const char*, 4> kHeadPatLines{"嘿嘿。", "嗯嗯，在呢。", "摸摸头收到。", "好乖地待着。"};
// Names the pat's step sequence for the schedule; the bubble text is drawn from the lines above
// instead.
constexpr const char* kHeadPatLabel = "摸摸头收到。";

} // namespace

void PetController::_hold_action(const std::string& name, double seconds)
{
    // The clock is read once, so the absolute time and the time since origin_ describe the same
    // instant.
    const double now_time = now();
    schedule_.hold(name, seconds, now_time, now_time - origin_);
}

void PetController::_settle_after_interaction(double seconds, bool reset_idle_talk)
{
    schedule_.settle(now(), seconds);
    if (reset_idle_talk) {
        const ActivitySettings& activity = schedule_.activity();
        // Pushes idle talk back by more than its usual range: talk_min 60 and talk_max 120 would
        // pass 150 and 300.
        restart_idle_talk(activity.talk_min + 90LL, activity.talk_max + 180LL);
    }
}

void PetController::_set_next_action()
{
    const double now_time = now();
    // The choice is made first, knowing whether a bubble shows; only then does a peek end and a
    // walk get its chance to start.
    schedule_.pick_next(random_, now_time, now_time - origin_, bubble_.visible());
    motion_.end_edge_peek();
    _start_idle_walk();
}

// Takes one step of the running sequence and plays it; false means no step was left and nothing
// was changed here.
bool PetController::_advance_action_queue()
{
    const std::optional<Step> step = schedule_.take_step();
    if (!step) {
        return false;
    }
    const std::string caption = schedule_.sequence_caption();
    if (!caption.empty()) {
        // The caption lasts 700 ms per second of the step, kept within 900 to 1600 ms: 1 s gives
        // 900, 2 s gives 1400 and 3 s gives 1600.
        const long long ms = std::max<long long>(900, std::min<long long>(1600, truncate(step->seconds * 700)));
        _show_chat("巡检：" + caption, static_cast<double>(ms));
    }
    if (step->action == "edge_peek") {
        set_action(step->action);
        // A peek gets its end time directly instead of through _hold_action(), and lasts at least
        // 0.5 s even when the step asks for less.
        schedule_.set_action_end(now() + std::max(0.5, step->seconds));
        _start_edge_peek();
    } else {
        motion_.end_edge_peek();
        _hold_action(step->action, step->seconds);
    }
    return true;
}

void PetController::_play_command_action(const std::string& name)
{
    // Waiting steps are dropped before the name is looked up, whatever the lookup then finds.
    schedule_.clear_queue();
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
        motion_.end_edge_peek();
        schedule_.start_sequence(_sequence_steps(*spec), spec->label);
        _settle_after_interaction(8.0);
        _show_chat(spec->label, DIRECT_PLAY_BUBBLE_MS);
        // Plays the first step at once. The return below keeps a sequence away from
        // mark_direct_play() and the row's own bubble, which are for peeks and single actions.
        _advance_action_queue();
        return;
    }
    if (row->kind == DirectPlayKind::edge_peek) {
        set_action(key);
        schedule_.set_action_end(now() + row->seconds);
        _start_edge_peek();
    } else {
        motion_.end_edge_peek();
        _hold_action(key, row->seconds);
        // With the desktop life on, "走两步" really takes a few steps along the ground (not in quiet mode).
        if (key == "walk" && schedule_.activity().mode != "quiet") {
            life_.walk_a_little(random_, now());
        }
    }
    schedule_.mark_direct_play();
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
    // Summed before the steps are moved into the schedule. Steps of 6 s in total settle the pet
    // for 11 s, so the quiet outlasts the sequence by 5 s.
    const double total = total_seconds(steps);
    motion_.end_edge_peek();
    schedule_.start_sequence(std::move(steps), spec->label);
    _settle_after_interaction(total + 5.0);
    _show_chat(spec->label, 2200);
    _advance_action_queue();
}

void PetController::_pet_head()
{
    if (!schedule_.take_head_pat(now())) {
        // A pat the schedule turns down gets only a short look: no bubble, and the idle talk timer
        // keeps running.
        _settle_after_interaction(6.0, false);
        _hold_action("look", 1.2);
        return;
    }
    motion_.end_edge_peek();
    schedule_.start_sequence(_head_pat_steps(), kHeadPatLabel);
    _settle_after_interaction(8.0);
    const std::size_t line = random_.choice_index(kHeadPatLines.size());
    _show_chat(kHeadPatLines[line], 3200);
    _advance_action_queue();
}

void PetController::_start_edge_peek()
{
    motion_.start_edge_peek(now());
}

void PetController::_quiet_mode()
{
    schedule_.quiet();
    _stop_idle_walk();
    _show_chat("好，我安静陪你。", 3000);
    _hold_action("look", 2.0);
}

void PetController::_normal_mode()
{
    schedule_.normal();
    _show_chat("好，我陪着你。", 2600);
    _hold_action("look", 2.8);
}

void PetController::_lively_mode(double duration)
{
    schedule_.lively(now(), duration);
    _show_chat("好，我活泼一会儿。", 2600);
    _hold_action("wave", 2.8);
}

void PetController::_stand_still()
{
    // The schedule changes first, then walk and peek are stopped, so the resting pose starts with
    // neither under way.
    schedule_.stand_still();
    _stop_idle_walk();
    motion_.end_edge_peek();
    _show_chat("好，我站好。", 1800);
    _hold_action("rest", 3.5);
}

void PetController::_restore_companion_after_lively()
{
    schedule_.restore_after_lively();
    motion_.end_edge_peek();
    console::info("[状态信息] 临时活泼结束，已恢复陪伴模式");
    _show_chat("我安静回来啦。", 2200);
    _hold_action("rest", 2.6);
}

// Compares against the caller's time rather than reading the clock; the restore it triggers also
// shows a bubble and a resting pose.
void PetController::_check_lively_timeout(double now_time)
{
    if (schedule_.lively_over(now_time)) {
        _restore_companion_after_lively();
    }
}

} // namespace velquin
