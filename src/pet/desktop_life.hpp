#pragma once
// The character's life on the desktop while the free-roam switch is on: the FreeRoam motion it owns, the last
// window list the desktop reported, and when an idle moment becomes a short walk. Off, it holds nothing and every
// call does nothing, so the pet stays exactly where the user put it.

#include "pet/desktop_windows.hpp"
#include "pet/free_roam.hpp"
#include "pet/screen_layout.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace velquin
{

class Random;

class DesktopLife
{
public:
    using Change = FreeRoam::Change;

    bool on() const { return roam_.has_value(); }
    /// Switches the life on for a character of `footprint` on `monitors`: it stands on the ground below its
    /// corner at once (no fall is shown). Already on, it only stands again there.
    Change turn_on(const Footprint& footprint, std::vector<Monitor> monitors, double now);
    /// Switches it off: the character stays where it is.
    void turn_off()
    {
        roam_.reset();
        awaiting_windows_ = false;
    }

    /// The motion, while on.
    const FreeRoam* roam() const { return roam_ ? &*roam_ : nullptr; }
    /// Falling or walking: a frame per refresh.
    bool wants_frames() const { return roam_ && roam_->wants_frames(); }
    bool walking() const { return roam_ && roam_->mode() == FreeRoam::Mode::walking; }
    bool falling() const { return roam_ && roam_->mode() == FreeRoam::Mode::falling; }

    // The motion's own calls; each returns an empty change while off.
    Change set_windows(const DesktopWindowList& windows, double now);
    Change set_monitors(std::vector<Monitor> monitors, double now);
    /// A frame of another size: the feet stay where they stand (nothing for the size it has).
    Change resize(int width, int height);
    Change stand_below(Position corner, double now);
    Change drop_at(Position corner, double now);
    void hold(Position corner, double now);
    Change release(double now);
    Change advance(double now);
    /// Ends a walk; true when one was under way.
    bool stop_walking();

    /// An idle pick may become a walk of 30 to 80 px either way: sometimes in normal mode, more often in lively
    /// mode, never in any other. True when a walk started. Draws from `random` only while on and in those modes.
    bool maybe_walk(Random& random, std::string_view mode, double now);
    /// A walk of 30 to 80 px either way now (the `walk` action played on request); true when one started.
    bool walk_a_little(Random& random, double now);

private:
    /// Stands at `corner` and remembers it while the first window list is awaited.
    Change stand_at(Position corner, double now);

    std::optional<FreeRoam> roam_;
    DesktopWindowList windows_;
    /// Switched on before the desktop's windows were known, the character stood on the floor below its place; the
    /// first list stands it again on whatever is below that place, unless it moved since.
    bool awaiting_windows_ = false;
    Position asked_corner_;
    Position stood_at_;
};

} // namespace velquin
