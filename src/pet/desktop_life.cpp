/*
 * Wraps an optional free-roam motion so that callers need not ask whether it is on: without one,
 * calls return an empty change or false. Turning on sets size, monitors and windows before
 * choosing where to stand. Because the window list may arrive later, the requested corner and the
 * resulting position are kept, and the first list after turning on may repeat the placement. A
 * hold, a drop or a started walk cancels that repeat.
 */
#include "pet/desktop_life.hpp"

#include "common/random.hpp"

namespace velquin
{

namespace
{

/// The share of idle picks that become a walk: calm in normal mode, busier in lively mode.
constexpr double kNormalWalkChance = 0.18;
constexpr double kLivelyWalkChance = 0.4;
constexpr double kShortestWalk = 30.0;
constexpr double kLongestWalk = 80.0;

} // namespace

DesktopLife::Change DesktopLife::turn_on(const Footprint& footprint, std::vector<Monitor> monitors, double now)
{
    if (!roam_) {
        roam_.emplace(footprint.width, footprint.height);
    } else {
        roam_->resize(footprint.width, footprint.height);
    }
    roam_->set_monitors(std::move(monitors), now);
    // Uses the last list received, which set_windows stores even while off. The changes from these
    // setup calls are dropped because stand_at reports the final placement.
    roam_->set_windows(windows_, now);
    awaiting_windows_ = true;
    return stand_at({footprint.x, footprint.y}, now);
}

DesktopLife::Change DesktopLife::stand_at(Position corner, double now)
{
    // Needs an existing roam_, which both the public callers and turn_on ensure. stood_at_ is read
    // after the placement, so it holds where the character really ended up.
    asked_corner_ = corner;
    Change change = roam_->stand_below(corner, now);
    stood_at_ = roam_->position();
    return change;
}

DesktopLife::Change DesktopLife::set_windows(const DesktopWindowList& windows, double now)
{
    windows_ = windows;
    if (!roam_) {
        return {};
    }
    Change change = roam_->set_windows(windows, now);
    // The flag is cleared first, so just one list can trigger this. If the corner was asked at y
    // 400 and the character stood at 900, the search starts again from 400 and can find a window
    // between them. A character that has moved or is no longer standing keeps the change computed
    // above.
    if (awaiting_windows_) {
        awaiting_windows_ = false;
        if (roam_->mode() == FreeRoam::Mode::standing && roam_->position() == stood_at_) {
            return stand_at(asked_corner_, now);
        }
    }
    return change;
}

DesktopLife::Change DesktopLife::set_monitors(std::vector<Monitor> monitors, double now)
{
    return roam_ ? roam_->set_monitors(std::move(monitors), now) : Change{};
}

DesktopLife::Change DesktopLife::resize(int width, int height)
{
    if (!roam_) {
        return {};
    }
    const Footprint now = roam_->footprint();
    // An unchanged size returns early, so repeated calls do not disturb the motion.
    if (now.width == width && now.height == height) {
        return {};
    }
    return roam_->resize(width, height);
}

DesktopLife::Change DesktopLife::stand_below(Position corner, double now)
{
    return roam_ ? stand_at(corner, now) : Change{};
}

DesktopLife::Change DesktopLife::drop_at(Position corner, double now)
{
    // The user has picked a new place, so a late first window list must not pull the character
    // back to the old corner.
    awaiting_windows_ = false;
    return roam_ ? roam_->drop_at(corner, now) : Change{};
}

void DesktopLife::hold(Position corner, double now)
{
    awaiting_windows_ = false;
    if (roam_) {
        roam_->hold(corner, now);
    }
}

DesktopLife::Change DesktopLife::release(double now)
{
    return roam_ ? roam_->release(now) : Change{};
}

DesktopLife::Change DesktopLife::advance(double now)
{
    return roam_ ? roam_->advance(now) : Change{};
}

bool DesktopLife::stop_walking()
{
    if (!walking()) {
        return false;
    }
    roam_->stop_walking();
    return true;
}

bool DesktopLife::maybe_walk(Random& random, std::string_view mode, double now)
{
    if (!roam_ || roam_->mode() != FreeRoam::Mode::standing || (mode != "normal" && mode != "lively")) {
        return false;
    }
    // A draw of 0.25 starts no walk in normal mode but passes in lively mode, where the limit is
    // 0.4.
    if (random.unit() >= (mode == "lively" ? kLivelyWalkChance : kNormalWalkChance)) {
        return false;
    }
    return walk_a_little(random, now);
}

bool DesktopLife::walk_a_little(Random& random, double now)
{
    if (!roam_ || roam_->mode() != FreeRoam::Mode::standing) {
        return false;
    }
    // A ground no wider than the character refuses the walk: the pick stays what the schedule chose.
    const double length = random.uniform(kShortestWalk, kLongestWalk);
    // The second draw picks the direction: a length of 50 with a draw of 0.3 asks for a walk of
    // -50.
    const bool walking = roam_->walk(random.unit() < 0.5 ? -length : length, now);
    // A refused walk leaves the character in place, so the pending placement stays valid; a
    // started one ends it.
    awaiting_windows_ = awaiting_windows_ && !walking;
    return walking;
}

} // namespace velquin
