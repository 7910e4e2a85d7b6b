#include "pet/living_rest.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velquin
{

namespace
{

/// A calm breath, a little slower than a resting adult's.
constexpr double kBreathSeconds = 3.6;
/// The gaze's ease rate per second (as the puppet's head follows the pointer).
constexpr double kGazeRate = 7.2;
/// The head moves up to twice as far sideways as up and down.
constexpr int kGazeSideways = 2;
/// How often the pointer is read while it is near (the gaze may move) and while it is not.
constexpr double kPointerNearSeconds = 0.1;
constexpr double kPointerFarSeconds = 0.25;
/// Answers come this much early: rounding must never make the frame loop wake after a change.
constexpr double kEarly = 1e-6;
constexpr std::size_t kKeptPictures = 8;

int level_of(double value, int levels)
{
    return static_cast<int>(std::floor(value * levels + 0.5));
}

} // namespace

LivingRest::LivingRest(bool enabled, int size, double origin)
    : enabled_(enabled)
    , amplitude_(std::max(1, static_cast<int>(std::lround(size / 160.0))))
    , origin_(origin)
{
    gaze_x_.since = origin;
    gaze_y_.since = origin;
}

bool LivingRest::applies(const std::string& drawn_action) const
{
    return enabled_
        && (drawn_action == "rest" || drawn_action == "look" || drawn_action == "breathe" || drawn_action == "glance");
}

double LivingRest::Axis::value(double t) const
{
    return target + (from - target) * std::exp(-kGazeRate * std::max(0.0, t - since));
}

void LivingRest::Axis::aim(double now, double new_target)
{
    if (new_target == target) {
        return;
    }
    from = value(now);
    since = now;
    target = new_target;
}

std::optional<double> LivingRest::Axis::next_step(double now, int levels) const
{
    const double current = value(now);
    const int level = level_of(current, levels);
    if (level == level_of(target, levels)) {
        return std::nullopt; // the value stays between here and the target: no step left
    }
    // The boundary toward the target: value × levels + 0.5 reaches the next whole number.
    const double boundary = target > current ? (level + 0.5) / levels : (level - 0.5) / levels;
    const double share = (boundary - target) / (from - target);
    if (!(share > 0.0) || share >= 1.0) {
        return now;
    }
    return std::max(now, since - std::log(share) / kGazeRate);
}

void LivingRest::aim(double now, double x, double y, std::optional<double> far_due)
{
    gaze_x_.aim(now, std::clamp(x, -1.0, 1.0));
    gaze_y_.aim(now, std::clamp(y, -1.0, 1.0));
    const bool near = x != 0.0 || y != 0.0;
    if (near) {
        pointer_due_ = now + kPointerNearSeconds;
    } else {
        pointer_due_ = far_due && *far_due > now ? *far_due : now + kPointerFarSeconds;
    }
}

int LivingRest::breath_level(double now) const
{
    const double phase = 2.0 * std::numbers::pi * (now - origin_) / kBreathSeconds;
    const double rise = amplitude_ * (0.5 - 0.5 * std::cos(phase));
    return std::clamp(level_of(rise / amplitude_, amplitude_), 0, amplitude_);
}

double LivingRest::next_breath_step(double now) const
{
    // rise(θ) = A(1 − cos θ)/2 crosses k + ½ where cos θ = 1 − (2k + 1)/A, once rising and once falling.
    const double cycle = (now - origin_) / kBreathSeconds;
    const double turn = std::floor(cycle);
    const double within = (cycle - turn) * 2.0 * std::numbers::pi;
    double best = 2.0 * std::numbers::pi + std::acos(std::clamp(1.0 - 1.0 / amplitude_, -1.0, 1.0));
    for (int k = 0; k < amplitude_; ++k) {
        const double angle = std::acos(std::clamp(1.0 - (2.0 * k + 1.0) / amplitude_, -1.0, 1.0));
        for (const double crossing : {angle, 2.0 * std::numbers::pi - angle}) {
            // A crossing a rounding error behind is still due: the level there may not have turned yet.
            if (crossing > within - 1e-7) {
                best = std::min(best, crossing);
            }
        }
    }
    return origin_ + (turn + best / (2.0 * std::numbers::pi)) * kBreathSeconds;
}

render::LivingOffsets LivingRest::offsets(double now) const
{
    if (!enabled_) {
        return {};
    }
    return {breath_level(now),
        level_of(gaze_x_.value(now), kGazeSideways * amplitude_),
        level_of(gaze_y_.value(now), amplitude_)};
}

double LivingRest::next_change(double now) const
{
    double next = std::min(next_breath_step(now), pointer_due_);
    if (const auto step = gaze_x_.next_step(now, kGazeSideways * amplitude_)) {
        next = std::min(next, *step);
    }
    if (const auto step = gaze_y_.next_step(now, amplitude_)) {
        next = std::min(next, *step);
    }
    return std::max(now, next - kEarly);
}

render::RendererFrame LivingRest::apply(const render::RendererFrame& frame, double now)
{
    render::LivingOffsets wanted = offsets(now);
    // A frame for a denser monitor moves by as many device pixels as it has per logical pixel.
    const int scale = std::max(1, static_cast<int>(std::lround(frame.pixel_ratio)));
    wanted = {wanted.rise * scale, wanted.head_x * scale, wanted.head_y * scale};
    const std::uint64_t generation = frame.image.generation();
    // Pictures of a pose not shown for a while go (a calm pose stays for seconds, and its pictures only are kept);
    // a blink, a glance or a rest loop of a few pictures comes back soon enough to keep its own.
    ++applies_;
    for (Kept& kept : kept_) {
        if (kept.generation == generation) {
            kept.seen = applies_;
        }
    }
    std::erase_if(kept_, [this](const Kept& kept) { return applies_ - kept.seen > kKeptPictures; });
    if (wanted.none()) {
        return frame;
    }
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->generation == generation && it->offsets == wanted) {
            std::rotate(it, it + 1, kept_.end());
            return kept_.back().frame;
        }
    }
    if (generation != rows_generation_) {
        rows_ = render::figure_rows(frame.image);
        rows_generation_ = generation;
    }
    render::RendererFrame living = frame;
    living.image = render::living_pose(frame.image, rows_, wanted);
    if (kept_.size() >= kKeptPictures) {
        kept_.erase(kept_.begin());
    }
    kept_.push_back({generation, wanted, living, applies_});
    return living;
}

} // namespace velquin
