// The controller's side of the desktop life: where the character's own moves reach the window and the bubble,
// which motion shows a fall or a walk, and the moments a walk may start or must end. The motion itself is the
// desktop life's own (desktop_life.cpp, free_roam.cpp).

#include "pet/pet_controller.hpp"

namespace velquin
{

namespace
{

/// How long the flailing pose may last while the character falls; the landing replaces it.
constexpr double kFallPoseSeconds = 3.0;
constexpr double kLandingSeconds = 0.6;
/// A walk's own end comes from the motion; this only bounds the `walk` action should that never come.
constexpr double kWalkActionSeconds = 8.0;
constexpr double kRestAfterWalkSeconds = 6.0;

} // namespace

void PetController::_set_desktop_life(bool on)
{
    if (on == life_.on()) {
        return;
    }
    if (!on) {
        life_.turn_off();
        shell_.stop_desktop_windows();
        return;
    }
    _show_roam(life_.turn_on(place().footprint(), screens().monitors(), now()));
    shell_.watch_desktop_windows([this](const DesktopWindowList& windows) {
        const FreeRoam::Change change = life_.set_windows(windows, now());
        // A peek or a drag places the window itself; the peek's return stands it on the ground again.
        if (!place().edge_peek()) {
            _show_roam(change);
        }
        // A list that changed nothing of the character's costs no frame.
        if (change.moved || change.started_falling || life_.wants_frames()) {
            wake();
        }
    });
}

void PetController::_show_roam(const FreeRoam::Change& change)
{
    if (change.moved && !place().dragging()) {
        motion_.place_at(change.position);
        bubble_.follow();
    }
    if (change.started_falling && !place().dragging()) {
        _hold_action("drag", kFallPoseSeconds);
    }
    if (change.landed) {
        _hold_action("nod", kLandingSeconds);
        motion_.save_position();
    }
    if (change.walk_ended) {
        if (schedule_.action() == "walk" && !change.started_falling) {
            _hold_action("rest", kRestAfterWalkSeconds);
        }
        motion_.save_position();
    }
}

void PetController::_advance_desktop_life(double now_time)
{
    if (!life_.on() || place().dragging() || place().edge_peek()) {
        return;
    }
    // Another action took over (a click, a command): the walk ends with it.
    if (life_.walking() && schedule_.action() != "walk") {
        life_.stop_walking();
        motion_.save_position();
    }
    _show_roam(life_.advance(now_time));
}

bool PetController::_start_idle_walk()
{
    const double now_time = now();
    if (!life_.on() || now_time < schedule_.calm_until() || bubble_.visible() || chat_.pending() || place().dragging()
        || place().edge_peek() || step_aside_.hidden() || shell_.conversation_area()) {
        return false;
    }
    if (!life_.maybe_walk(random_, schedule_.activity().mode, now_time)) {
        return false;
    }
    set_action("walk");
    schedule_.set_action_end(now_time + kWalkActionSeconds);
    return true;
}

void PetController::_stop_idle_walk()
{
    if (!life_.stop_walking()) {
        return;
    }
    motion_.save_position();
    if (schedule_.action() == "walk") {
        _hold_action("rest", kRestAfterWalkSeconds);
    }
}

void PetController::_stand_where_placed()
{
    if (life_.on() && !place().dragging() && !place().edge_peek()) {
        _show_roam(life_.stand_below(place().position(), now()));
    }
}

} // namespace velquin
