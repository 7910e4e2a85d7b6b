#include "pet/free_roam.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velquin
{

namespace
{

/// A ground this close to the feet holds them (window edges are whole pixels, positions reals).
constexpr double kOnGround = 0.5;
/// A longer gap between two advances (a stalled loop, a suspended machine) is not flown through at once.
constexpr double kLongestGap = 0.5;

const ScreenRect& usable(const Monitor& monitor)
{
    return monitor.available.empty() ? monitor.geometry : monitor.available;
}

} // namespace

FreeRoam::FreeRoam(int width, int height, FreeRoamTuning tuning)
    : tuning_(tuning)
    , width_(std::max(1, width))
    , height_(std::max(1, height))
{
}

const Monitor* FreeRoam::monitor_holding(double px, double py) const
{
    for (const Monitor& monitor : monitors_) {
        if (usable(monitor).contains(px, py)) {
            return &monitor;
        }
    }
    return nullptr;
}

std::optional<Ground> FreeRoam::ground_at(double at_x, double at_y) const
{
    return ground_below(monitors_, windows_, at_x, at_y);
}

std::optional<ScreenRect> FreeRoam::frame_of(std::uint64_t id) const
{
    for (const DesktopWindow& window : windows_) {
        if (window.id == id) {
            return window.frame;
        }
    }
    return std::nullopt;
}

void FreeRoam::bring_onto_monitor()
{
    if (monitors_.empty()) {
        return;
    }
    const double cx = x_ + width_ / 2.0;
    const double cy = y_ + height_ / 2.0;
    const Monitor* nearest = &monitors_.front();
    double best = std::numeric_limits<double>::max();
    for (const Monitor& monitor : monitors_) {
        const double distance = usable(monitor).distance_to(cx, cy);
        if (distance < best) {
            best = distance;
            nearest = &monitor;
        }
    }
    std::tie(x_, y_) = clamp_into(usable(*nearest), footprint());
}

void FreeRoam::land(const Ground& ground, Change& change)
{
    change.landed = mode_ == Mode::falling;
    change.landing_speed = change.landed ? std::max(0.0, vy_) : 0.0;
    y_ = ground.y - height_;
    vx_ = 0.0;
    vy_ = 0.0;
    ground_ = ground;
    ground_frame_ = ground.window ? frame_of(*ground.window) : std::nullopt;
    if (mode_ != Mode::walking) {
        mode_ = Mode::standing;
    }
    change.moved = true;
    change.position = position();
}

void FreeRoam::start_falling(double vx, double vy, Change& change)
{
    if (mode_ == Mode::walking) {
        change.walk_ended = true;
    }
    change.started_falling = mode_ != Mode::falling;
    mode_ = Mode::falling;
    vx_ = vx;
    vy_ = vy;
    ground_.reset();
    ground_frame_.reset();
    change.position = position();
}

void FreeRoam::settle(Change& change)
{
    auto ground = ground_at(feet_x(), feet_y());
    if (!ground) {
        // Off every monitor or down in a task bar: back onto the nearest monitor, and look again from there.
        bring_onto_monitor();
        change.moved = true;
        change.position = position();
        ground = ground_at(feet_x(), feet_y());
    }
    if (ground && std::abs(ground->y - feet_y()) <= kOnGround) {
        const Mode before = mode_;
        land(*ground, change);
        change.landed = false;
        mode_ = before == Mode::walking ? Mode::walking : Mode::standing;
        return;
    }
    if (mode_ != Mode::falling) {
        start_falling(0.0, 0.0, change);
    }
}

FreeRoam::Change FreeRoam::set_monitors(std::vector<Monitor> monitors, double now)
{
    monitors_ = std::move(monitors);
    Change change;
    change.position = position();
    if (mode_ == Mode::standing || mode_ == Mode::walking) {
        last_ = now;
        settle(change);
    }
    return change;
}

FreeRoam::Change FreeRoam::set_windows(DesktopWindowList windows, double now)
{
    windows_ = std::move(windows);
    Change change;
    change.position = position();
    if (mode_ != Mode::standing && mode_ != Mode::walking) {
        return change;
    }
    last_ = now;
    if (ground_ && ground_->window) {
        const auto frame = frame_of(*ground_->window);
        if (frame && ground_frame_ && (frame->x != ground_frame_->x || frame->y != ground_frame_->y)) {
            // The window it stands on moved: ride along, then see whether the edge still carries it there. A
            // resize from the left or top edge moves the corner too, but the character keeps its place across.
            if (frame->width == ground_frame_->width) {
                x_ += frame->x - ground_frame_->x;
            }
            y_ += frame->y - ground_frame_->y;
            change.moved = true;
            change.position = position();
        }
        ground_frame_ = frame;
    }
    const auto ground = ground_at(feet_x(), feet_y());
    if (ground && std::abs(ground->y - feet_y()) <= kOnGround
        && (!ground_ || !ground_->window || ground->window == ground_->window)) {
        ground_ = ground;
        ground_frame_ = ground->window ? frame_of(*ground->window) : std::nullopt;
        return change;
    }
    if (!ground) {
        bring_onto_monitor();
        change.moved = true;
    }
    start_falling(0.0, 0.0, change);
    change.position = position();
    return change;
}

FreeRoam::Change FreeRoam::resize(int width, int height)
{
    const double fx = feet_x();
    const double fy = feet_y();
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    x_ = fx - width_ / 2.0;
    y_ = fy - height_;
    Change change;
    change.moved = true;
    change.position = position();
    return change;
}

FreeRoam::Change FreeRoam::stand_below(Position corner, double now)
{
    std::tie(x_, y_) = corner;
    samples_.clear();
    vx_ = vy_ = 0.0;
    mode_ = Mode::standing;
    last_ = now;
    Change change;
    auto ground = ground_at(feet_x(), feet_y());
    if (!ground) {
        bring_onto_monitor();
        ground = ground_at(feet_x(), feet_y());
    }
    if (ground) {
        land(*ground, change);
    }
    change.moved = true;
    change.position = position();
    return change;
}

FreeRoam::Change FreeRoam::drop_at(Position corner, double now)
{
    std::tie(x_, y_) = corner;
    samples_.clear();
    mode_ = Mode::standing;
    last_ = now;
    Change change;
    change.position = position();
    start_falling(0.0, 0.0, change);
    return change;
}

void FreeRoam::hold(Position corner, double now)
{
    if (mode_ != Mode::held) {
        samples_.clear();
        ground_.reset();
        ground_frame_.reset();
    }
    mode_ = Mode::held;
    std::tie(x_, y_) = corner;
    samples_.push_back({now, x_, y_});
    // One sample from before the measured stretch stays, to tell where the window was when it began.
    while (samples_.size() > 2 && samples_[1].t <= now - tuning_.throw_window) {
        samples_.pop_front();
    }
}

FreeRoam::Change FreeRoam::release(double now)
{
    // The speed is the way the window went in the last `throw_window` seconds before the release, divided by that
    // time (or by the whole drag when it was shorter). The pointer sends no samples while it rests, so the window
    // stands at the last sample until the release: a pointer that rested before letting go throws less, or not.
    double vx = 0.0;
    double vy = 0.0;
    if (!samples_.empty()) {
        const double since = std::max(now - tuning_.throw_window, samples_.front().t);
        Position then{samples_.front().x, samples_.front().y};
        for (std::size_t i = 1; i < samples_.size(); ++i) {
            const Sample& a = samples_[i - 1];
            const Sample& b = samples_[i];
            if (b.t <= since) {
                then = {b.x, b.y};
                continue;
            }
            const double share = b.t > a.t ? std::clamp((since - a.t) / (b.t - a.t), 0.0, 1.0) : 1.0;
            then = {a.x + (b.x - a.x) * share, a.y + (b.y - a.y) * share};
            break;
        }
        const double span = now - since;
        if (span > 1e-3) {
            vx = (samples_.back().x - then.first) / span;
            vy = (samples_.back().y - then.second) / span;
        }
    }
    const double speed = std::hypot(vx, vy);
    if (speed > tuning_.max_throw_speed) {
        vx *= tuning_.max_throw_speed / speed;
        vy *= tuning_.max_throw_speed / speed;
    }
    samples_.clear();
    last_ = now;
    mode_ = Mode::standing;
    Change change;
    change.position = position();
    start_falling(vx, vy, change);
    return change;
}

bool FreeRoam::walk(double distance, double now)
{
    if ((mode_ != Mode::standing && mode_ != Mode::walking) || !ground_ || distance == 0.0
        || ground_->right - ground_->left < width_ + 2.0) {
        return false;
    }
    walk_left_ = std::abs(distance);
    walk_direction_ = distance < 0 ? -1 : 1;
    mode_ = Mode::walking;
    last_ = now;
    return true;
}

void FreeRoam::stop_walking()
{
    if (mode_ == Mode::walking) {
        mode_ = Mode::standing;
    }
}

void FreeRoam::keep_inside_monitors()
{
    if (monitors_.empty()) {
        return;
    }
    const double cx = x_ + width_ / 2.0;
    const double cy = y_ + height_ / 2.0;
    const Monitor* home = monitor_holding(cx, cy);
    if (!home) {
        bring_onto_monitor();
        vx_ = -vx_ * tuning_.bounce;
        return;
    }
    const ScreenRect& area = usable(*home);
    // An edge with a neighbouring monitor beyond it from the head to the feet lets the character cross; any other
    // is a wall (a shorter monitor beside a taller one is a wall down where it ends).
    const double feet = y_ + height_ - 1.0;
    const auto open_at = [&](double px) { return monitor_holding(px, cy) && monitor_holding(px, feet); };
    if (x_ < area.x && !open_at(area.x - 1.0)) {
        x_ = area.x;
        vx_ = std::abs(vx_) * tuning_.bounce;
        bounced_ = true;
    }
    if (x_ + width_ > area.right() && !open_at(area.right())) {
        x_ = area.right() - width_;
        vx_ = -std::abs(vx_) * tuning_.bounce;
        bounced_ = true;
    }
    if (y_ < area.y && !monitor_holding(cx, area.y - 1.0)) {
        y_ = area.y;
        vy_ = std::abs(vy_) * tuning_.bounce;
        bounced_ = true;
    }
}

void FreeRoam::fall_for(double dt, Change& change)
{
    const double from_x = feet_x();
    const double from_y = feet_y();
    x_ += vx_ * dt;
    y_ += vy_ * dt + 0.5 * tuning_.gravity * dt * dt;
    vy_ += tuning_.gravity * dt;
    bounced_ = false;
    keep_inside_monitors();
    change.bounced = change.bounced || bounced_;
    change.moved = true;
    if (vy_ < 0.0) {
        return; // still rising
    }
    // The highest ground at or below where the feet were, under where they were or where they are now: nothing
    // between the two is skipped.
    std::optional<Ground> ground = ground_below(monitors_, windows_, from_x, from_y);
    if (const auto here = ground_below(monitors_, windows_, feet_x(), from_y);
        here && (!ground || here->y < ground->y)) {
        ground = here;
    }
    if (!ground) {
        bring_onto_monitor();
        return;
    }
    if (feet_y() >= ground->y) {
        land(*ground, change);
    }
}

void FreeRoam::walk_for(double dt, Change& change)
{
    const double low = ground_->left + width_ / 2.0;
    const double high = ground_->right - width_ / 2.0;
    const double step = std::min(walk_left_, tuning_.walk_speed * dt);
    walk_left_ -= step;
    double cx = feet_x() + walk_direction_ * step;
    if (cx > high) {
        cx = high - (cx - high);
        walk_direction_ = -1;
        change.turned = true;
    } else if (cx < low) {
        cx = low + (low - cx);
        walk_direction_ = 1;
        change.turned = true;
    }
    x_ = std::clamp(cx, low, high) - width_ / 2.0;
    change.moved = true;
    if (walk_left_ <= 1e-9) {
        mode_ = Mode::standing;
        change.walk_ended = true;
    }
}

FreeRoam::Change FreeRoam::advance(double now)
{
    Change change;
    change.position = position();
    if (!wants_frames()) {
        last_ = now;
        return change;
    }
    double left = std::clamp(now - last_, 0.0, kLongestGap);
    last_ = now;
    if (monitors_.empty()) {
        // Nowhere to fall to: stay put rather than ask for frames for ever.
        mode_ = Mode::standing;
        return change;
    }
    while (left > 1e-12 && wants_frames()) {
        const double dt = std::min(left, tuning_.substep);
        left -= dt;
        if (mode_ == Mode::falling) {
            fall_for(dt, change);
        } else {
            walk_for(dt, change);
        }
    }
    change.position = position();
    return change;
}

} // namespace velquin
