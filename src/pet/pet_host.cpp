// The controller's side of the door the window shells use.

#include "pet/pet_controller.hpp"

namespace velquin
{

WindowLook PetController::window_look() const
{
    return {topmost_, window_alpha_, force_visible_, step_aside_.enabled()};
}

void PetController::refresh_screen_size()
{
    motion_.refresh_layout();
}

WindowPlacement PetController::placement() const
{
    return {static_cast<int>(place().x()),
        static_cast<int>(place().y()),
        place().width(),
        place().height(),
        place().screen_width(),
        place().screen_height(),
        size_};
}

void PetController::fullscreen_in_front(bool fullscreen)
{
    // Read before the state changes, because apply_step_aside() compares the old value with the
    // new one.
    const bool was_hidden = step_aside_.hidden();
    step_aside_.fullscreen_changed(fullscreen);
    apply_step_aside(was_hidden);
    wake();
}

void PetController::end_step_aside()
{
    const bool was_hidden = step_aside_.hidden();
    step_aside_.call_back();
    apply_step_aside(was_hidden);
}

void PetController::apply_step_aside(bool was_hidden)
{
    if (was_hidden == step_aside_.hidden()) {
        return;
    }
    if (step_aside_.hidden()) {
        shell_.set_stepped_aside(true);
        return;
    }
    shell_.set_stepped_aside(false);
    if (const auto waiting = bubble_.come_back()) {
        // A reply that came while the pet was away is read now, with its full time.
        _show_chat(waiting->first, waiting->second);
    }
    // Reminders that came due while it was away are shown now.
    _check_reminders(now());
    _arm_reminder_timer();
}

} // namespace velquin
