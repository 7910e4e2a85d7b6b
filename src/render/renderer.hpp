#pragma once
// What every character renderer offers: one stage picture per call for an action and the time spent in it.

#include "render/image.hpp"

#include <string>

namespace velquin::render
{

/// One rendered frame. The offsets are informational: the displacement is already drawn into `image`.
/// The image is never written again once returned, so holders may keep it (transitions do).
struct RendererFrame {
    Image image;
    int offset_y = 0;
    int offset_x = 0;
};

class Renderer
{
public:
    virtual ~Renderer() = default;
    /// The frame of `action` at `t` seconds since the action began (`delta` since the previous frame).
    /// Unknown action names give the renderer's default pose; they never fail.
    virtual RendererFrame render(const std::string& action, double t, double delta = 0.0) = 0;
    /// Whether the renderer follows the pointer (only some do).
    virtual bool follows_pointer() const { return false; }
    /// Where the pointer lies relative to the head, each component in [-1, 1]; 0, 0 means no pointer nearby.
    virtual void set_pointer_direction(double /*x*/, double /*y*/) { }
};

} // namespace velquin::render
