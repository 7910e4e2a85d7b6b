// Where the window sits and how it moves: the saved position, the edge-peek glide, pointer sampling for the gaze
// and the pointer watch, left-button clicks and drags, and the way back onto the screen.

#include "chat/reactions.hpp"
#include "common/atomic_file.hpp"
#include "common/number_text.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pet/motions.hpp"
#include "pet/pet_controller.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace velquin
{

namespace
{

constexpr double kPointerSampleSeconds = 0.028;
constexpr double kPointerWatchCheckSeconds = 0.35;
constexpr double kDragThresholdPixels = 3.0;

} // namespace

std::optional<std::pair<int, int>> PetController::_load_position() const
{
    return positions_.load();
}

void PetController::_save_position() const
{
    positions_.save(place_.x(), place_.y());
}

void PetController::_move_toward(double target_x, double target_y, double rate)
{
    place_.glide_toward({target_x, target_y}, rate);
}

void PetController::_update_movement()
{
    _track_mouse();
    if (place_.dragging()) {
        return;
    }
    if (place_.edge_peek()) {
        const double now_time = now();
        const EdgePeek peek = *place_.edge_peek();
        if (now_time < peek.return_at) {
            _move_toward(peek.target.first, peek.target.second, 0.05);
        } else {
            _move_toward(peek.home.first, peek.home.second, 0.045);
            if (std::abs(place_.x() - peek.home.first) < 3.0 && std::abs(place_.y() - peek.home.second) < 3.0) {
                place_.end_edge_peek();
                set_action("look");
                schedule_.set_action_end(now_time + random_real(1.0, 2.0));
            }
        }
        // Up to 40 % of the character may hang past either side of its monitor while it peeks.
        const ScreenRect area = place_.home_area();
        const double min_x = area.x - static_cast<double>(truncate(place_.width() * 0.4));
        const double max_x = area.right() - static_cast<double>(truncate(place_.width() * 0.6));
        place_.move_to({std::max(min_x, std::min(max_x, place_.x())),
            std::max(static_cast<double>(area.y),
                std::min(static_cast<double>(area.bottom() - place_.height()), place_.y()))});
        move_window_rounded(false);
        bubble_.follow();
        return;
    }
    const MovementProfile& drift = schedule_.activity().movement;
    if (drift.drift_x_chance <= 0.0 && drift.drift_y_chance <= 0.0) {
        return;
    }
    Position drifted = place_.position();
    if (random_.unit() < drift.drift_x_chance) {
        drifted.first += random_real(-drift.max_step_x, drift.max_step_x);
    }
    if (random_.unit() < drift.drift_y_chance) {
        drifted.second += random_real(-drift.max_step_y, drift.max_step_y);
    }
    place_.move_to(drifted);
    place_.move_to(place_.screens().clamp_to_monitor(place_.footprint()));
    move_window_rounded(false);
    bubble_.follow();
}

void PetController::_track_mouse()
{
    const double now_time = now();
    if (now_time - _last_pointer_track < kPointerSampleSeconds) {
        return;
    }
    _last_pointer_track = now_time;
    // Reading the pointer is a round trip to the display server: skip it when neither the renderer's gaze nor
    // the pointer watch of lively mode would use it.
    const bool watch_possible = schedule_.pointer_watch_possible();
    if (!renderer.follows_pointer() && !watch_possible) {
        return;
    }
    const std::optional<std::pair<double, double>> pointer = shell_.pointer_position();
    if (!pointer) {
        renderer.set_pointer_direction(0.0, 0.0);
        return;
    }
    const int pet_w = place_.width();
    const int pet_h = place_.height();
    const double dx = pointer->first - (place_.x() + pet_w / 2.0);
    const double dy = pointer->second - (place_.y() + pet_h * 0.3);
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance > std::max(420.0, pet_h * 2.4)) {
        renderer.set_pointer_direction(0.0, 0.0);
        return;
    }
    renderer.set_pointer_direction(
        clamp(dx / std::max(160.0, pet_w * 1.35), -1.0, 1.0), clamp(dy / std::max(160.0, pet_h * 0.95), -1.0, 1.0));

    const bool watch_allowed = watch_possible && schedule_.pointer_watch_ready(now_time)
        && now_time - _last_mouse_track >= kPointerWatchCheckSeconds;
    if (!watch_allowed) {
        return;
    }
    _last_mouse_track = now_time;
    if (distance <= 220.0) {
        schedule_.watch_pointer(random_, now_time, now_time - origin_);
    }
}

void PetController::_bring_back_to_screen()
{
    end_step_aside();
    schedule_.clear_queue();
    refresh_layout();
    place_.move_to(place_.screens().home(place_.width(), place_.height(), place_.footprint()));
    place_.end_edge_peek();
    move_window_rounded(true);
    _save_position();
    bubble_.follow();
    _settle_after_interaction(8.0);
    _show_chat("我回来啦。", 2200);
    _hold_action("look", 2.4);
}

void PetController::on_left_press(double pointer_x, double pointer_y)
{
    place_.pressed({pointer_x, pointer_y});
    bubble_.drag_started();
    wake();
}

void PetController::on_left_move(double pointer_x, double pointer_y)
{
    if (!place_.press()) {
        return;
    }
    const LeftPress press = *place_.press();
    const double moved_x = pointer_x - press.pointer.first;
    const double moved_y = pointer_y - press.pointer.second;
    if (std::abs(moved_x) > kDragThresholdPixels || std::abs(moved_y) > kDragThresholdPixels) {
        place_.drag_begun();
    }
    if (!place_.dragging()) {
        return;
    }
    wake();
    // While dragged the window may cross from one monitor to the next; it lands wholly on one at the release.
    place_.move_to(place_.screens().drag(
        {press.window_origin.first + moved_x, press.window_origin.second + moved_y, place_.width(), place_.height()}));
    if (place_.take_drag_pose()) {
        place_.end_edge_peek();
        schedule_.clear_queue();
        _hold_action("drag", 0.8);
    }
    move_window_rounded(false);
    if (bubble_.take_drag_follow(now())) {
        bubble_.place();
    }
}

void PetController::on_left_release()
{
    // A release without its press (the second release of a double click) is not a click of its own.
    if (!place_.press()) {
        return;
    }
    if (place_.dragging()) {
        const Position landed = place_.screens().place(place_.footprint());
        if (landed != place_.position()) {
            place_.move_to(landed);
            move_window_rounded(false);
        }
        bubble_.follow();
        _save_position();
    } else {
        _settle_after_interaction(8.0);
        if (!schedule_.take_click_answer(now())) {
            _hold_action("look", 1.6);
        } else {
            _show_chat(random_.choice(click_responses()), 3500);
            place_.end_edge_peek();
            schedule_.start_sequence({Step{"happy", 1.4, std::nullopt}, Step{"rest", 1.8, std::nullopt}}, "");
            _advance_action_queue();
        }
    }
    place_.released();
    wake();
}

void PetController::on_double_click()
{
    _manual_chat();
    wake();
}

void PetController::refresh_layout()
{
    const std::optional<std::pair<int, int>> screen = shell_.screen_size();
    place_.set_screens(shell_.screens(), screen);
}

void PetController::_on_screens_changed()
{
    refresh_layout();
    if (place_.dragging()) {
        return; // the release places the window on the monitors there are then
    }
    // A peek hangs off on purpose: judge the place it returns to.
    const std::optional<Position> rescued = place_.screens().rescue(place_.resting());
    if (!rescued) {
        return;
    }
    place_.end_edge_peek();
    place_.move_to(*rescued);
    move_window_rounded(true);
    _save_position();
    bubble_.follow();
}

} // namespace velquin
