#pragma once
// Where the character's window stands and how it is being moved: its top-left corner and size in global logical
// pixels, the monitors it may stand on, a running edge peek and a press of the left button. The rules of where the
// window may go are ScreenLayout's; this part keeps the state they work on. Toolkit-free.

#include "pet/screen_layout.hpp"

#include <optional>
#include <tuple>
#include <utility>

namespace velquin
{

/// A running edge peek: the window glides to `target`, waits, then glides back `home`.
struct EdgePeek {
    std::pair<double, double> home;
    std::pair<double, double> target;
    double return_at = 0.0;
};

/// A press of the left button: a click until the pointer moves more than a few pixels, a drag after that.
struct LeftPress {
    /// The global pointer position at the press.
    Position pointer;
    /// The window's corner at the press.
    Position window_origin;
    bool dragging = false;
    /// The drag pose was held once for this drag.
    bool drag_pose_held = false;
};

class Placement
{
public:
    /// A window of `width` x `height` at (0, 0) on one 1280 x 800 screen, until the shell reports its monitors.
    Placement(int width, int height, ScreensMode mode);

    double x() const { return x_; }
    double y() const { return y_; }
    Position position() const { return {x_, y_}; }
    int width() const { return width_; }
    int height() const { return height_; }
    Footprint footprint() const { return {x_, y_, width_, height_}; }

    void move_to(Position corner) { std::tie(x_, y_) = corner; }
    /// Moves `rate` of the way toward `target` (the glide of an edge peek).
    void glide_toward(Position target, double rate);
    /// Each new frame's size, never below 60 on a side.
    void resize_to_frame(int width, int height);

    /// The monitors under `PET_SCREENS`, and the primary screen's size as the shell reports it.
    const ScreenLayout& screens() const { return screens_; }
    ScreensMode screens_mode() const { return mode_; }
    int screen_width() const { return screen_w_; }
    int screen_height() const { return screen_h_; }
    /// What the shell reports now; an absent part keeps what was known (a single screen of the last known size
    /// when no monitor can be read).
    void set_screens(const std::optional<ScreenLayout>& monitors, const std::optional<std::pair<int, int>>& screen);

    const std::optional<EdgePeek>& edge_peek() const { return peek_; }
    void start_edge_peek(const EdgePeek& peek) { peek_ = peek; }
    void end_edge_peek() { peek_.reset(); }
    /// Where the character belongs: the peek's home while it peeks (a peek hangs off its monitor on purpose).
    Footprint resting() const;
    /// The area of the monitor the character belongs on: the "screen" of the edge peek and the bubble.
    ScreenRect home_area() const { return screens_.monitor_of(resting()).available; }

    const std::optional<LeftPress>& press() const { return press_; }
    bool dragging() const { return press_ && press_->dragging; }
    void pressed(Position pointer) { press_ = LeftPress{pointer, position()}; }
    /// The pointer moved more than the click threshold: the press became a drag.
    void drag_begun() { press_->dragging = true; }
    /// True the first time a drag asks, so the drag pose is held once per drag.
    bool take_drag_pose();
    void released() { press_.reset(); }

private:
    double x_ = 0.0;
    double y_ = 0.0;
    int width_;
    int height_;
    ScreensMode mode_;
    int screen_w_ = 1280;
    int screen_h_ = 800;
    ScreenLayout screens_ = ScreenLayout::single(1280, 800);
    std::optional<EdgePeek> peek_;
    std::optional<LeftPress> press_;
};

} // namespace velquin
