#pragma once
// The monitors the pet can live on and the rules for where its window may stand on them. No toolkit here: the
// shells describe their monitors, the controller asks these rules, and tests drive them over any layout.
//
// All coordinates are global logical pixels, as the toolkit reports window positions: x grows to the right, y
// downward, and a monitor left of or above the primary one has negative coordinates.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin
{

/// A rectangle; its right and bottom edges lie outside it.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(double px, double py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    /// Distance from the point to the nearest point of the rectangle (0 inside or on an edge).
    double distance_to(double px, double py) const;
    bool operator==(const ScreenRect&) const = default;
};

struct Monitor {
    /// The whole monitor.
    ScreenRect geometry;
    /// The part the pet may use (without task bars). A shell that places the pet on whole screens reports the
    /// geometry here.
    ScreenRect available;
    bool primary = false;
    /// Device pixels per logical pixel (2.0 on a "200 %" screen).
    double device_pixel_ratio = 1.0;
    bool operator==(const Monitor&) const = default;
};

/// `PET_SCREENS`: the pet lives on every monitor (`all`, the default) or only on the primary one (`primary`).
enum class ScreensMode { all, primary };

/// "all" or "primary" (trimmed, any case); anything else, the empty text included, gives `all`.
ScreensMode screens_mode_from_text(std::string_view value);

/// The character's window: its top-left corner and its size.
struct Footprint {
    double x = 0.0;
    double y = 0.0;
    int width = 0;
    int height = 0;

    double centre_x() const { return x + width / 2.0; }
    double centre_y() const { return y + height / 2.0; }
};

using Position = std::pair<double, double>;

/// Keeps a footprint inside `area`; the top-left corner wins when the area is smaller than the footprint (the
/// `_clamp_to_screen` rule, per monitor).
Position clamp_into(const ScreenRect& area, const Footprint& footprint);

/// The monitors and the placement rules over them. With `ScreensMode::primary` it holds the primary monitor
/// only and every answer is the single-screen one: kept fully inside that monitor's available area, also while
/// dragging, and never moved when the monitors change.
class ScreenLayout
{
public:
    /// Monitors with an empty geometry are dropped (a switched-off output); absent when none remains. The first
    /// monitor marked primary stays primary; without one the first monitor is. An empty available area is taken
    /// to be the whole monitor.
    static std::optional<ScreenLayout> from(std::vector<Monitor> monitors, ScreensMode mode = ScreensMode::all);
    /// One primary monitor of `width` x `height` at (0, 0): the screen of a shell that knows only its size.
    static ScreenLayout single(int width, int height);

    /// The same monitors seen under `mode` (`primary` keeps the primary monitor only).
    ScreenLayout for_mode(ScreensMode mode) const;

    ScreensMode mode() const { return mode_; }
    /// Primary first, then the others in the order they were given.
    const std::vector<Monitor>& monitors() const { return monitors_; }
    const Monitor& primary() const { return monitors_.front(); }

    /// The monitor that holds the point; when none does, the one nearest to it. Overlapping monitors (mirrors)
    /// and equal distances go to the primary monitor first, then by order.
    const Monitor& monitor_at(double px, double py) const;
    /// The monitor that holds the footprint's centre (nearest to it when none does): the "screen" of the edge
    /// peeks, the bubble and the drift.
    const Monitor& monitor_of(const Footprint& footprint) const
    {
        return monitor_at(footprint.centre_x(), footprint.centre_y());
    }

    /// Wholly inside the available area of one monitor.
    bool fully_visible(const Footprint& footprint) const;
    /// Overlaps some monitor by at least part of a pixel.
    bool touches(const Footprint& footprint) const;
    /// Where the window may rest: fully visible on some monitor; while dragging, touching one is enough.
    bool valid(const Footprint& footprint, bool dragging) const;

    /// Kept inside the available area of the monitor that holds the centre.
    Position clamp_to_monitor(const Footprint& footprint) const;
    /// Where a start position, a saved position or the end of a drag is put: unchanged when it is fully visible;
    /// onto the monitor that holds its centre when it overlaps a monitor; onto the primary monitor when it lies
    /// on none (a monitor unplugged since it was saved).
    Position place(const Footprint& footprint) const;
    /// Where the window goes while it is dragged: unchanged while it touches a monitor, so it can cross from one
    /// to the next; else moved the least way back until it touches the monitor nearest its centre.
    Position drag(const Footprint& footprint) const;
    /// After monitors were added, removed or resized: absent while the footprint is still fully visible, else
    /// the position on the monitor that holds (or is nearest to) its centre. A window that hangs off on purpose
    /// (an edge peek) or is being dragged should be checked at its resting place instead.
    std::optional<Position> rescue(const Footprint& footprint) const;
    /// The lower-right resting corner on the primary monitor: `margin_width` + 60 px from the right edge and
    /// `margin_height` + 120 px from the bottom of the available area (never left of or above it), then kept
    /// inside the area with the footprint's size. The start uses the figure size for both margins, the way back
    /// onto the screen uses the footprint.
    Position home(int margin_width, int margin_height, const Footprint& footprint) const;

private:
    ScreenLayout(std::vector<Monitor> monitors, ScreensMode mode)
        : monitors_(std::move(monitors))
        , mode_(mode)
    {
    }

    std::vector<Monitor> monitors_;
    ScreensMode mode_ = ScreensMode::all;
};

} // namespace velquin
