#pragma once
// The character living on the desktop: it stands on the ground (ground.hpp), rides along when the window under it
// moves, falls when that ground goes, can be thrown and bounces off the monitors' edges, and walks a little along
// its ground. Toolkit-free and stepped by the caller's clock, so a test runs a whole fall in microseconds.
//
// Positions are the window's top-left corner in global logical pixels, as in ScreenLayout; the character's feet
// are the middle of the footprint's bottom edge.

#include "pet/desktop_windows.hpp"
#include "pet/ground.hpp"
#include "pet/screen_layout.hpp"

#include <deque>
#include <optional>
#include <vector>

namespace velquin
{

struct FreeRoamTuning {
    /// Pixels per second squared: at desktop scale 2500 looks like a small thing dropping.
    double gravity = 2500.0;
    /// The share of its speed the character keeps when it bounces off a monitor's edge.
    double bounce = 0.55;
    /// The end of a drag this long is what the throw's speed is measured over.
    double throw_window = 0.1;
    /// No throw is faster than this (a flick of a fast mouse would otherwise cross three monitors in a frame).
    double max_throw_speed = 3500.0;
    /// A calm walk, pixels per second.
    double walk_speed = 36.0;
    /// The longest step the motion integrates at once, seconds; short enough that no edge is jumped over.
    double substep = 1.0 / 240.0;
};

class FreeRoam
{
public:
    enum class Mode {
        /// On its ground, still: needs no frames.
        standing,
        /// In the air, thrown or dropped.
        falling,
        /// Walking along its ground.
        walking,
        /// Being dragged: only follows the drag.
        held
    };

    /// What one call did, for the caller to show.
    struct Change {
        /// The window moved: move it to `position`.
        bool moved = false;
        /// The character came down on its ground in this call: time for a landing motion.
        bool landed = false;
        /// Its downward speed at the landing, pixels per second.
        double landing_speed = 0.0;
        /// It hit a monitor's edge and bounced off.
        bool bounced = false;
        /// A walk turned round at an end of its ground.
        bool turned = false;
        /// A walk came to its end (or was cut short by losing its ground).
        bool walk_ended = false;
        /// The character lost its ground and began to fall.
        bool started_falling = false;
        Position position;
    };

    /// A character of `width` x `height` standing at (0, 0) until it is placed.
    FreeRoam(int width, int height, FreeRoamTuning tuning = {});

    Mode mode() const { return mode_; }
    Position position() const { return {x_, y_}; }
    Footprint footprint() const { return {x_, y_, width_, height_}; }
    /// Where it stands, while standing or walking.
    const std::optional<Ground>& ground() const { return ground_; }
    /// Pixels per second, while falling.
    Position velocity() const { return {vx_, vy_}; }
    /// Whether it moves by itself and so needs a frame per refresh; false while it stands or is held.
    bool wants_frames() const { return mode_ == Mode::falling || mode_ == Mode::walking; }

    /// The monitors changed. It then stands, falls or is brought back onto a monitor as its ground says.
    Change set_monitors(std::vector<Monitor> monitors, double now);
    /// A new window list (bottom first). Standing or walking on a window that moved, it moves along; on a window
    /// that closed, was minimised, got covered at its feet or moved away from under it, it begins to fall.
    Change set_windows(DesktopWindowList windows, double now);
    /// A new frame size; the feet stay where they are.
    Change resize(int width, int height);

    /// Stands at once on the ground below `corner` (the start position, the saved position): no fall is shown.
    Change stand_below(Position corner, double now);
    /// Lets go at `corner` with no speed: it falls to the ground below from there.
    Change drop_at(Position corner, double now);

    /// A drag moved the window to `corner` at `now`: it follows, and remembers the sample for the throw.
    void hold(Position corner, double now);
    /// The drag ended at `now`: the character flies off with the speed of the drag's last `throw_window` seconds
    /// (none when the pointer rested at the end) and falls.
    Change release(double now);

    /// Starts walking `distance` pixels along its ground (negative: to the left), turning at the ground's ends.
    /// False, doing nothing, unless it stands on a ground wider than itself.
    bool walk(double distance, double now);
    /// Ends a walk where it is.
    void stop_walking();

    /// Moves on to `now`: falls, bounces, lands or walks. Standing or held it does nothing.
    Change advance(double now);

private:
    struct Sample {
        double t;
        double x;
        double y;
    };

    double feet_x() const { return x_ + width_ / 2.0; }
    double feet_y() const { return y_ + height_; }
    std::optional<Ground> ground_at(double feet_x, double feet_y) const;
    /// Puts the footprint back inside the available area of the monitor nearest to its centre.
    void bring_onto_monitor();
    /// Stands on the ground under the feet, or starts falling when there is none right under them.
    void settle(Change& change);
    void start_falling(double vx, double vy, Change& change);
    void land(const Ground& ground, Change& change);
    void fall_for(double dt, Change& change);
    void walk_for(double dt, Change& change);
    void keep_inside_monitors();
    const Monitor* monitor_holding(double px, double py) const;
    /// The frame of the window the character stands on, as last seen.
    std::optional<ScreenRect> frame_of(std::uint64_t id) const;

    FreeRoamTuning tuning_;
    int width_;
    int height_;
    double x_ = 0.0;
    double y_ = 0.0;
    double vx_ = 0.0;
    double vy_ = 0.0;
    Mode mode_ = Mode::standing;
    std::optional<Ground> ground_;
    std::optional<ScreenRect> ground_frame_;
    double walk_left_ = 0.0;
    int walk_direction_ = 1;
    bool bounced_ = false;
    double last_ = 0.0;
    std::vector<Monitor> monitors_;
    DesktopWindowList windows_;
    std::deque<Sample> samples_;
};

} // namespace velquin
