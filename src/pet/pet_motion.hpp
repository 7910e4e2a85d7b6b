#pragma once
// The motion part of the pet: where the window stands and how it gets somewhere. It owns the placement (position,
// size, monitors, the edge peek, the left button's press), the saved position, the pointer samples and the
// window moves it asks the shell for. It decides no action: the controller hears what happened and acts.

#include "pet/action_schedule.hpp"
#include "pet/pet_shell.hpp"
#include "pet/placement.hpp"
#include "pet/position_store.hpp"

#include <optional>
#include <utility>

namespace velquin
{

class Random;

class PetMotion
{
public:
    /// Moves the window through `shell` and reads the pointer and the monitors from it; both outlive this.
    PetMotion(PetShell& shell, Random& random, Placement place, PositionStore positions);

    const Placement& place() const { return place_; }
    const PositionStore& positions() const { return positions_; }

    // ---- the window's place --------------------------------------------------------------------------------
    /// Which monitors the character may stand on (before start, from the configuration).
    void set_screens_mode(ScreensMode mode);
    /// Reads the monitors (and the primary screen's size) from the shell again.
    void refresh_layout();
    /// Where the window starts: `start`, else the saved position, pulled onto a monitor; else the home corner of a
    /// `size` square. Moves the window there.
    void place_at_start(const std::optional<std::pair<int, int>>& start, int size);
    /// `_load_position` and `_save_position`.
    std::optional<std::pair<int, int>> load_position() const { return positions_.load(); }
    void save_position() const { positions_.save(place_.x(), place_.y()); }
    /// `move_window_rounded`: asks the shell to move the window to the corner, truncated or rounded half to even.
    void move_window(bool toward_zero);
    /// The window took a frame of this size. The first frame after the start placement redoes it with the
    /// frame's own size, so the whole character starts on a monitor whatever size the first guess had.
    void resize_to_frame(int width, int height);
    /// The character is about to be drawn at another size: the first frame of a new size keeps the feet where
    /// they stand (the bottom centre of the window) and the whole figure on its monitor, and the place is saved.
    void keep_feet_through_resize() { feet_kept_ = true; }
    /// Puts the window's corner at `corner` (rounded to whole pixels): the desktop life's own moves.
    void place_at(Position corner)
    {
        place_.move_to(corner);
        move_window(false);
    }
    /// `_bring_back_to_screen`'s move: the home corner of the current monitors, saved; any peek ends.
    void go_home();
    /// Monitors changed: a window no longer wholly on one moves onto the nearest and is saved. True when it moved.
    /// A drag is left alone (its release lands it).
    bool rescue();

    // ---- moving by itself -----------------------------------------------------------------------------------
    /// What one movement step did.
    struct Step {
        /// The window moved (a bubble follows it).
        bool moved = false;
        /// An edge peek came home and ended this step.
        bool peek_came_home = false;
    };
    /// `_update_movement` without the pointer: the edge-peek glide and return, else a drift of `drift`.
    Step update(double now, const MovementProfile& drift);
    /// `_move_toward`: `rate` of the way toward the target.
    void glide_toward(double target_x, double target_y, double rate = 0.08)
    {
        place_.glide_toward({target_x, target_y}, rate);
    }
    /// `_start_edge_peek`'s glide: toward the nearer edge of the character's monitor when near one, else a small
    /// lean; back after 4.8 to 6.4 s.
    void start_edge_peek(double now);
    void end_edge_peek() { place_.end_edge_peek(); }

    // ---- the pointer --------------------------------------------------------------------------------------
    /// One pointer sample: the gaze toward it, and whether the pointer watch may start now.
    struct PointerSample {
        std::pair<double, double> gaze;
        bool watch = false;
    };
    /// `_track_mouse`: samples at most every 28 ms, and only when `gaze_follows` or `watch_possible`. The gaze is
    /// (0, 0) for an unreadable or far pointer; the watch is checked at most every 350 ms, when `watch_ready`, and
    /// starts for a pointer within 220 px. Absent when no sample was taken.
    std::optional<PointerSample> sample_pointer(double now, bool gaze_follows, bool watch_possible, bool watch_ready);

    // ---- the left button ------------------------------------------------------------------------------------
    void press(double pointer_x, double pointer_y) { place_.pressed({pointer_x, pointer_y}); }
    /// The pointer moved with the button down; true while it is a drag (more than 3 px from the press).
    bool pointer_moved(double pointer_x, double pointer_y);
    /// Drags the character with the pointer (it may cross between monitors); true the first time per drag, when
    /// the drag pose is due.
    bool drag_to(double pointer_x, double pointer_y);
    /// A drag ends: the window lands wholly on one monitor.
    void land();
    void release() { place_.released(); }

private:
    PetShell& shell_;
    Random& random_;
    Placement place_;
    PositionStore positions_;
    /// The start placement to redo once the first frame's size is known: the position asked for (or saved), or
    /// absent for the home corner of a figure of `start_size_`.
    struct StartPlacement {
        std::optional<std::pair<int, int>> position;
        int size = 0;
    };
    std::optional<StartPlacement> start_pending_;
    bool feet_kept_ = false;
    /// A frame of a new size arrived after `keep_feet_through_resize`, the window `before` it.
    void resized_keeping_feet(const Footprint& before);
    /// Where the start puts a footprint of the current size.
    Position start_corner(const StartPlacement& start) const;
    /// `_last_pointer_track` and `_last_mouse_track`: the last pointer sample and the last pointer-watch check.
    double last_pointer_sample_ = 0.0;
    double last_watch_check_ = 0.0;
};

} // namespace velquin
