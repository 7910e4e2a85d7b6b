/*
 * Keeps the pet's corner in a `Placement` and works out where it goes next: at start, when a frame
 * changes its size, while peeking or drifting, and under a drag. Most of this is arithmetic on
 * `place_`, which the monitor layout then corrects; the shell hears of a new corner only through
 * `move_window`. `update` and `drag_to` change `place_` alone, so their caller has to send the
 * window after it. `refresh_layout` must have run before corners are judged, which is why the
 * start, `go_home` and `rescue` call it first.
 */
#include "pet/pet_motion.hpp"

#include "common/numbers.hpp"
#include "common/random.hpp"

#include <algorithm>
#include <cmath>

namespace velquin
{

namespace
{

constexpr double kPointerSampleSeconds = 0.028;
constexpr double kPointerWatchCheckSeconds = 0.35;
// Compared per axis and strictly: a pointer 3 px right and 3 px down of the press is not yet a
// drag, 4 px right alone is.
constexpr double kDragThresholdPixels = 3.0;

} // namespace

PetMotion::PetMotion(PetShell& shell, Random& random, Placement place, PositionStore positions)
    : shell_(shell)
    , random_(random)
    , place_(std::move(place))
    , positions_(std::move(positions))
{
}

void PetMotion::set_screens_mode(ScreensMode mode)
{
    // Builds a fresh placement from the size and the mode alone, so position, peek, press and
    // monitors read earlier are not carried over; call it before `place_at_start`.
    place_ = Placement(place_.width(), place_.height(), mode);
}

void PetMotion::refresh_layout()
{
    const std::optional<std::pair<int, int>> screen = shell_.screen_size();
    place_.set_screens(shell_.screens(), screen);
}

void PetMotion::place_at_start(const std::optional<std::pair<int, int>>& start, int size)
{
    refresh_layout();
    StartPlacement placement{start, size};
    // A start position from the caller wins; the store is read only without one. If both are
    // absent, `start_corner` falls back to the home corner.
    if (!placement.position) {
        placement.position = load_position();
    }
    place_.move_to(start_corner(placement));
    // Remembered so that `resize_to_frame` can repeat the placing once the real frame size is
    // known.
    start_pending_ = placement;
    move_window(true);
}

Position PetMotion::start_corner(const StartPlacement& start) const
{
    if (start.position) {
        return place_.screens().place({static_cast<double>(start.position->first),
            static_cast<double>(start.position->second),
            place_.width(),
            place_.height()});
    }
    return place_.screens().home(start.size, start.size, place_.footprint());
}

void PetMotion::resize_to_frame(int width, int height)
{
    // Taken before the resize, because the old bottom centre cannot be recovered afterwards.
    const Footprint before = place_.footprint();
    place_.resize_to_frame(width, height);
    // The request survives frames of unchanged size and the pending start; the first later frame
    // that differs in size uses it up, even if a drag or peek then leaves the place alone.
    if (feet_kept_ && !start_pending_ && (place_.width() != before.width || place_.height() != before.height)) {
        feet_kept_ = false;
        resized_keeping_feet(before);
    }
    if (!start_pending_) {
        return;
    }
    const StartPlacement start = *start_pending_;
    start_pending_.reset();
    // A drag or a peek that began before the first frame keeps its own place.
    if (place_.dragging() || place_.edge_peek()) {
        return;
    }
    const Position corner = start_corner(start);
    if (corner != Position{place_.x(), place_.y()}) {
        place_.move_to(corner);
        move_window(true);
    }
}

void PetMotion::resized_keeping_feet(const Footprint& before)
{
    // A drag lands where it is released; a peek glides back to its home and is judged there.
    if (place_.dragging() || place_.edge_peek()) {
        return;
    }
    // Example: a 100x200 window at (50, 300) growing to 120x240 gets x = 50 - 10 = 40 and y = 300
    // + 200 - 240 = 260, so its bottom stays at 500 and its centre at 100.
    const Footprint grown{before.x + (before.width - place_.width()) / 2.0,
        before.y + before.height - place_.height(),
        place_.width(),
        place_.height()};
    const Position corner = place_.screens().place(grown);
    place_.move_to(corner);
    move_window(true);
    save_position();
}

void PetMotion::move_window(bool toward_zero)
{
    if (toward_zero) {
        shell_.move_window(static_cast<int>(truncate(place_.x())), static_cast<int>(truncate(place_.y())));
    } else {
        shell_.move_window(
            static_cast<int>(round_half_even(place_.x())), static_cast<int>(round_half_even(place_.y())));
    }
}

void PetMotion::go_home()
{
    refresh_layout();
    place_.move_to(place_.screens().home(place_.width(), place_.height(), place_.footprint()));
    // A peek left running would make the next `update` glide the window back toward the peek's old
    // home.
    place_.end_edge_peek();
    move_window(true);
    save_position();
}

bool PetMotion::rescue()
{
    refresh_layout();
    if (place_.dragging()) {
        return false; // the release places the window on the monitors there are then
    }
    // A peek hangs off on purpose: judge the place it returns to.
    const std::optional<Position> rescued = place_.screens().rescue(place_.resting());
    if (!rescued) {
        return false;
    }
    place_.end_edge_peek();
    place_.move_to(*rescued);
    move_window(true);
    save_position();
    return true;
}

PetMotion::Step PetMotion::update(double now, const MovementProfile& drift)
{
    Step step;
    if (place_.dragging()) {
        return step;
    }
    if (place_.edge_peek()) {
        const EdgePeek peek = *place_.edge_peek();
        if (now < peek.return_at) {
            glide_toward(peek.target.first, peek.target.second, 0.05);
        } else {
            glide_toward(peek.home.first, peek.home.second, 0.045);
            // Each step covers only a fraction of what remains, so the glide never lands exactly;
            // within 3 px on both axes counts as home.
            if (std::abs(place_.x() - peek.home.first) < 3.0 && std::abs(place_.y() - peek.home.second) < 3.0) {
                place_.end_edge_peek();
                step.peek_came_home = true;
            }
        }
        // Up to 40 % of the character may hang past either side of its monitor while it peeks.
        const ScreenRect area = place_.home_area();
        // For a 200 px wide pet on a monitor spanning 0 to 1920, x stays between -80 and 1800, so
        // at most 80 px hang off either side. Vertically nothing hangs off, and a pet taller than
        // the area is aligned to its top.
        const double min_x = area.x - static_cast<double>(truncate(place_.width() * 0.4));
        const double max_x = area.right() - static_cast<double>(truncate(place_.width() * 0.6));
        place_.move_to({std::max(min_x, std::min(max_x, place_.x())),
            std::max(static_cast<double>(area.y),
                std::min(static_cast<double>(area.bottom() - place_.height()), place_.y()))});
        step.moved = true;
        return step;
    }
    // Returns before any random draw, so a profile without drift reports no movement.
    if (drift.drift_x_chance <= 0.0 && drift.drift_y_chance <= 0.0) {
        return step;
    }
    Position drifted = place_.position();
    if (random_.unit() < drift.drift_x_chance) {
        drifted.first += random_.uniform(-drift.max_step_x, drift.max_step_x);
    }
    if (random_.unit() < drift.drift_y_chance) {
        drifted.second += random_.uniform(-drift.max_step_y, drift.max_step_y);
    }
    place_.move_to(drifted);
    // The clamp works on the footprint after the step, hence the two moves. `moved` is then set
    // even when both draws missed.
    place_.move_to(place_.screens().clamp_to_monitor(place_.footprint()));
    step.moved = true;
    return step;
}

void PetMotion::start_edge_peek(double now)
{
    // The edges of the monitor the character stands on.
    const ScreenRect area = place_.screens().monitor_of(place_.footprint()).available;
    const auto [x, y] = place_.position();
    const int pet_w = place_.width();
    const int pet_h = place_.height();
    const double left = std::max(0.0, x - area.x);
    const double right = std::max(0.0, area.right() - (x + pet_w));
    // A 60 px wide pet counts as near an edge within 120 px, a 100 px wide one within 150 px.
    const double threshold = std::max(120.0, pet_w * 1.5);
    double target_x = 0.0;
    // A tie goes to the left edge. At 200 px wide the target lies 28 px past the chosen edge,
    // leaving 172 px in view.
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
    place_.start_edge_peek(EdgePeek{{x, y}, {target_x, target_y}, now + random_.uniform(4.8, 6.4)});
}

std::optional<PetMotion::PointerSample> PetMotion::sample_pointer(
    double now, bool gaze_follows, bool watch_possible, bool watch_ready)
{
    if (now - last_pointer_sample_ < kPointerSampleSeconds) {
        return std::nullopt;
    }
    // Set before the early return below, so the interval also runs while nobody needs the pointer.
    last_pointer_sample_ = now;
    // Reading the pointer is a round trip to the display server: skip it when neither the gaze nor the pointer
    // watch would use it.
    if (!gaze_follows && !watch_possible) {
        return std::nullopt;
    }
    const std::optional<std::pair<double, double>> pointer = shell_.pointer_position();
    if (!pointer) {
        // A sample with a neutral gaze, unlike the absent result above, which means nothing was
        // sampled.
        return PointerSample{{0.0, 0.0}, false};
    }
    const int pet_w = place_.width();
    const int pet_h = place_.height();
    // The gaze starts from the middle of the width, 30 % down from the top.
    const double dx = pointer->first - (place_.x() + pet_w / 2.0);
    const double dy = pointer->second - (place_.y() + pet_h * 0.3);
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance > std::max(420.0, pet_h * 2.4)) {
        return PointerSample{{0.0, 0.0}, false};
    }
    // At 100 px wide the horizontal divisor is 160, so a pointer 80 px to the right gives 0.5 and
    // one 300 px away is capped at 1.
    PointerSample sample{
        {clamp(dx / std::max(160.0, pet_w * 1.35), -1.0, 1.0), clamp(dy / std::max(160.0, pet_h * 0.95), -1.0, 1.0)},
        false};
    if (watch_possible && watch_ready && now - last_watch_check_ >= kPointerWatchCheckSeconds) {
        // Advances on a check that finds the pointer too far as well, so the next one waits the
        // full interval.
        last_watch_check_ = now;
        sample.watch = distance <= 220.0;
    }
    return sample;
}

bool PetMotion::pointer_moved(double pointer_x, double pointer_y)
{
    if (!place_.press()) {
        return false;
    }
    const LeftPress& press = *place_.press();
    const double moved_x = pointer_x - press.pointer.first;
    const double moved_y = pointer_y - press.pointer.second;
    if (std::abs(moved_x) > kDragThresholdPixels || std::abs(moved_y) > kDragThresholdPixels) {
        place_.drag_begun();
    }
    return place_.dragging();
}

bool PetMotion::drag_to(double pointer_x, double pointer_y)
{
    // Needs a press on record, as the optional is dereferenced unchecked; `pointer_moved`
    // returning true is the gate. The corner is computed from the press, not the last move: window
    // at (100, 100), press at (130, 150), pointer at (180, 140) gives (150, 90).
    const LeftPress press = *place_.press();
    // While dragged the window may cross from one monitor to the next; it lands wholly on one at the release.
    place_.move_to(place_.screens().drag({press.window_origin.first + (pointer_x - press.pointer.first),
        press.window_origin.second + (pointer_y - press.pointer.second),
        place_.width(),
        place_.height()}));
    return place_.take_drag_pose();
}

void PetMotion::land()
{
    const Position landed = place_.screens().place(place_.footprint());
    // The shell is asked to move only if landing changed the corner. The position is not saved
    // here.
    if (landed != place_.position()) {
        place_.move_to(landed);
        move_window(false);
    }
}

} // namespace velquin
