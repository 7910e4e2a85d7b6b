// Windows and macOS: no fullscreen watch yet, so the pet never steps aside for a fullscreen window there.

#include "ui/fullscreen_watch.hpp"

#include <utility>

namespace velquin::ui
{

FullscreenWatch::FullscreenWatch(std::function<QRect()> pet_monitor, std::function<void(bool)> changed)
    : pet_monitor_(std::move(pet_monitor))
    , changed_(std::move(changed))
{
}

FullscreenWatch::~FullscreenWatch() = default;

void FullscreenWatch::reevaluate() { }

bool FullscreenWatch::nativeEventFilter(const QByteArray& /*type*/, void* /*message*/, qintptr* /*result*/)
{
    return false;
}

} // namespace velquin::ui
