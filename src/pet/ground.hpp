#pragma once
// Where the character can stand: the bottom of the work area of its monitor (above a task bar) or the top edge of
// an ordinary window below its feet, including the window manager's title bar, where no other window covers it.
// Toolkit-free; the window list comes from a DesktopWindowSource.

#include "pet/desktop_windows.hpp"
#include "pet/screen_layout.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace velquin
{

/// A stretch of ground the character's feet can stand on.
struct Ground {
    /// The surface: the feet stand at this y (the footprint's bottom edge).
    double y = 0.0;
    /// The uncovered stretch of that surface that holds the feet, [left, right): the ends a walk turns at.
    double left = 0.0;
    double right = 0.0;
    /// The window whose top edge this is; absent for the bottom of a work area.
    std::optional<std::uint64_t> window;
    bool operator==(const Ground&) const = default;
};

/// Whether a window can carry the character: shown, an ordinary application window or dialog, not fullscreen, not
/// one of the pet's own.
bool can_stand_on(const DesktopWindow& window);

/// The ground under the feet at (`feet_x`, `feet_y`): the highest surface at or below `feet_y` under `feet_x`.
/// Candidates are the bottom of the available area of each monitor that spans `feet_x`, and the top edge of each
/// window that `can_stand_on` where that edge lies inside some monitor's available area and no shown window above
/// it in the stacking order (the pet's own and short-lived popups such as menus and tooltips aside) covers it at
/// `feet_x`. A surface up to half a pixel above the feet still counts, so the character standing on it keeps it.
/// Absent when no monitor spans `feet_x` below the feet (the character is outside every monitor).
std::optional<Ground> ground_below(
    const std::vector<Monitor>& monitors, const DesktopWindowList& windows, double feet_x, double feet_y);

} // namespace velquin
