#pragma once
// What the frame pacer is told about the pet each tick (see FramePacer::next_change_at).

#include <functional>
#include <optional>

namespace velquin
{

/// What the pet is doing now, as far as the next moment it can change by itself is concerned.
struct PaceFacts {
    /// Something changes every frame: a reply's wait motions, a drag, an edge peek, drifting, the pointer read, a
    /// cross-fade or a blink.
    bool changes_every_frame = false;
    /// The next status write, the end of the current action and the next blink.
    double status_due = 0.0;
    double action_end = 0.0;
    double next_blink = 0.0;
    /// When lively mode runs out, if it does.
    std::optional<double> lively_until;
    /// When idle talk may speak, if it can.
    std::optional<double> idle_talk_at;
    /// The drawn action is not yet the one on screen: its cross-fade starts at the next frame.
    bool picture_switching = false;
    /// When the drawn action's picture changes next (its next sequence frame), if ever; asked only when no
    /// earlier rule decided.
    std::function<std::optional<double>()> picture_change;
};

} // namespace velquin
