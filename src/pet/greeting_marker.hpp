#pragma once
// When the start-up greeting was last said: a decimal time in the state folder, so a pet restarted within half an
// hour stays silent. Never fails: a marker that cannot be read counts as none, one that cannot be written only
// means the greeting may come again at the next start.

#include "channel/state_paths.hpp"

namespace velquin
{

class GreetingMarker
{
public:
    static constexpr double COOLDOWN_SECONDS = 1800.0;

    /// `paths` must outlive the marker; the file is looked up at each use, as the state folder is.
    explicit GreetingMarker(const StatePaths& paths)
        : paths_(&paths)
    {
    }

    /// No greeting was said in the half hour before `now`.
    bool due(double now) const;
    /// Remembers `now` as the time of the greeting.
    void mark(double now) const;

private:
    const StatePaths* paths_;
};

} // namespace velquin
