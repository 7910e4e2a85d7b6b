#pragma once
// What every character renderer offers: one stage picture per call for an action and the time spent in it.

#include "render/image.hpp"

#include <optional>
#include <string>

namespace velquin::render
{

/// One rendered frame. The offsets are informational: the displacement is already drawn into `image`.
/// The image is never written again once returned, so holders may keep it (transitions do).
struct RendererFrame {
    Image image;
    int offset_y = 0;
    int offset_x = 0;
    /// Device pixels per logical pixel: the image is this many times the character's size and is shown at
    /// image size / ratio logical pixels (crisp on a "200 %" monitor).
    double pixel_ratio = 1.0;
};

class Renderer
{
public:
    virtual ~Renderer() = default;
    /// The frame of `action` at `t` seconds since the action began (`delta` since the previous frame).
    /// Unknown action names give the renderer's default pose; they never fail.
    virtual RendererFrame render(const std::string& action, double t, double delta = 0.0) = 0;
    /// When the picture of `action` can next differ from the one at `t`: that action time, `t` itself when it may
    /// differ at any frame, or absent when it never changes. The frame loop sleeps until then, so an answer may be
    /// early but never late; the default (any frame) suits renderers with motion of their own.
    virtual std::optional<double> next_change(const std::string& /*action*/, double t) const { return t; }
    /// Lays out frames for `ratio` device pixels per logical pixel the way `logical` (a renderer of the same kind
    /// at the character's own size) lays out its frames, scaled: the character keeps its logical place, size and
    /// motion when the frames switch between monitors. Called once, before the first frame; the default suits
    /// renderers whose layout follows the size by itself.
    virtual void scale_layout_from(const Renderer& /*logical*/, double /*ratio*/) { }
    /// Whether the renderer follows the pointer (only some do).
    virtual bool follows_pointer() const { return false; }
    /// Where the pointer lies relative to the head, each component in [-1, 1]; 0, 0 means no pointer nearby.
    virtual void set_pointer_direction(double /*x*/, double /*y*/) { }
};

} // namespace velquin::render
