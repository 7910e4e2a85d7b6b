// The controller's side of motion: what the character does when its window moves, peeks, is clicked or dragged,
// and what the pointer samples steer. Where the window goes is the motion part's own (pet_motion.cpp).

#include "chat/reactions.hpp"
#include "pet/pet_controller.hpp"

#include <limits>

namespace velquin
{

void PetController::_update_movement()
{
    _track_mouse();
    _advance_desktop_life(now());
    const PetMotion::Step step = motion_.update(now(), schedule_.activity().movement);
    if (step.peek_came_home) {
        set_action("look");
        schedule_.set_action_end(now() + random_real(1.0, 2.0));
    }
    if (step.moved) {
        motion_.move_window(false);
        bubble_.follow();
    }
    if (step.peek_came_home) {
        _stand_where_placed();
    }
}

void PetController::_track_mouse()
{
    const double now_time = now();
    const bool watch_possible = schedule_.pointer_watch_possible();
    // The gaze reads the pointer a few times a second (the picture eases toward it in between). In quiet mode a
    // far pointer is looked for only in the tick that writes the status, a wake the pet has anyway.
    const bool quiet = schedule_.activity().mode == "quiet";
    const bool status_tick = status_channel_.next_status_at() <= now_time;
    const bool living_gaze = (living_drawn() || renderer_.follows_pointer())
        && (now_time >= living_.pointer_due() || (quiet && status_tick));
    const std::optional<PetMotion::PointerSample> sample = motion_.sample_pointer(
        now_time, living_gaze, watch_possible, watch_possible && schedule_.pointer_watch_ready(now_time));
    if (!sample) {
        return;
    }
    renderer_.set_pointer_direction(sample->gaze.first, sample->gaze.second);
    if (living_gaze) {
        living_.aim(now_time,
            sample->gaze.first,
            sample->gaze.second,
            quiet ? std::optional(std::numeric_limits<double>::infinity()) : std::nullopt);
    }
    if (sample->watch) {
        schedule_.watch_pointer(random_, now_time, now_time - origin_);
    }
}

void PetController::_bring_back_to_screen()
{
    end_step_aside();
    shell_.come_forward();
    schedule_.clear_queue();
    motion_.go_home();
    bubble_.follow();
    // With the desktop life on it comes down from there onto whatever ground is below.
    if (life_.on()) {
        _show_roam(life_.drop_at(place().position(), now()));
    }
    _settle_after_interaction(8.0);
    _show_chat("我回来啦。", 2200);
    _hold_action("look", 2.4);
}

void PetController::on_left_press(double pointer_x, double pointer_y)
{
    motion_.press(pointer_x, pointer_y);
    bubble_.drag_started();
    wake();
}

void PetController::on_left_move(double pointer_x, double pointer_y)
{
    if (!motion_.pointer_moved(pointer_x, pointer_y)) {
        return;
    }
    wake();
    if (motion_.drag_to(pointer_x, pointer_y)) {
        motion_.end_edge_peek();
        schedule_.clear_queue();
        _hold_action("drag", 0.8);
    }
    motion_.move_window(false);
    if (life_.on() && motion_.place().dragging()) {
        life_.hold(place().position(), now());
    }
    if (bubble_.take_drag_follow(now())) {
        bubble_.place();
    }
}

void PetController::on_left_release()
{
    // A release without its press (the second release of a double click) is not a click of its own.
    if (!motion_.place().press()) {
        return;
    }
    if (motion_.place().dragging() && life_.on()) {
        // Let go, it falls or flies with the drag's last speed; its landing saves the place.
        motion_.release();
        _show_roam(life_.release(now()));
        wake();
        return;
    }
    if (motion_.place().dragging()) {
        motion_.land();
        bubble_.follow();
        motion_.save_position();
    } else {
        _settle_after_interaction(8.0);
        if (!schedule_.take_click_answer(now())) {
            _hold_action("look", 1.6);
        } else {
            _show_chat(random_.choice(click_responses()), 3500);
            motion_.end_edge_peek();
            schedule_.start_sequence({Step{"happy", 1.4, std::nullopt}, Step{"rest", 1.8, std::nullopt}}, "");
            _advance_action_queue();
        }
    }
    motion_.release();
    wake();
}

void PetController::on_double_click()
{
    _manual_chat();
    wake();
}

void PetController::_on_screens_changed()
{
    const bool rescued = motion_.rescue();
    if (rescued) {
        bubble_.follow();
    }
    if (life_.on()) {
        _show_roam(life_.set_monitors(screens().monitors(), now()));
        if (rescued) {
            _stand_where_placed();
        }
    }
}

} // namespace velquin
