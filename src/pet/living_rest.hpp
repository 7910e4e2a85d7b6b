#pragma once
// Living rest: while the character rests it breathes calmly and turns its head toward a nearby pointer. The part
// decides the whole-pixel offsets from the time and the pointer samples, says when they change next (so the frame
// loop sleeps in between), and draws them over the renderer's rest picture.

#include "render/living_pose.hpp"
#include "render/renderer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{

class LivingRest
{
public:
    /// `enabled` is the `PET_IDLE_LIFE` setting; off, nothing is ever changed (the still rest). `size` is the
    /// character's size: the motion is a pixel or two at 160 and grows with it. `origin` starts the breathing.
    LivingRest(bool enabled, int size, double origin);

    bool enabled() const { return enabled_; }
    /// Whether the picture of `drawn_action` gets breathing and gaze: the calm foundation poses, while on.
    bool applies(const std::string& drawn_action) const;

    /// When the pointer should be read next for the gaze: often while it is near, seldom while it is not.
    double pointer_due() const { return pointer_due_; }
    /// A pointer sample at `now`: the gaze target, each component in [-1, 1] ((0, 0) for none nearby). The gaze
    /// eases toward it with the puppet's time constant. While the pointer is not near, the next read comes after
    /// a quarter second, or at `far_due` when given (infinite: only when the caller reads it anyway).
    void aim(double now, double x, double y, std::optional<double> far_due = std::nullopt);

    /// The offsets at `now` in logical pixels.
    render::LivingOffsets offsets(double now) const;
    /// The first moment after `now` at which the offsets differ, or the pointer is due (slightly early rather than
    /// late, which the frame loop allows).
    double next_change(double now) const;

    /// `frame` with the offsets at `now` drawn in. The same picture and offsets give the very same image object,
    /// so the windows recognise an unchanged frame without comparing bytes.
    render::RendererFrame apply(const render::RendererFrame& frame, double now);

private:
    /// One eased axis of the gaze: value(t) = target + (from − target)·e^(−k(t − since)).
    struct Axis {
        double from = 0.0;
        double target = 0.0;
        double since = 0.0;
        double value(double t) const;
        void aim(double now, double new_target);
        /// The first moment after `now` at which round(value × levels) changes, if ever.
        std::optional<double> next_step(double now, int levels) const;
    };
    int breath_level(double now) const;
    double next_breath_step(double now) const;

    bool enabled_;
    int amplitude_;
    double origin_;
    Axis gaze_x_;
    Axis gaze_y_;
    double pointer_due_ = 0.0;

    struct Kept {
        std::uint64_t generation = 0;
        render::LivingOffsets offsets;
        render::RendererFrame frame;
        /// The last call that was given this pose.
        std::uint64_t seen = 0;
    };
    /// The few recent living pictures (one breath up and down, a gaze step or two) of poses given in the last
    /// few calls, newest last.
    std::vector<Kept> kept_;
    std::uint64_t applies_ = 0;
    /// The figure rows of the last rest picture seen.
    std::uint64_t rows_generation_ = 0;
    render::FigureRows rows_;
};

} // namespace velquin
