// Windows and macOS: the desktop always composites there and nothing needs watching.

#include "ui/compositor.hpp"

namespace velquin::ui
{

struct CompositorWatch::X11 {
};

bool compositor_running()
{
    return false;
}

CompositorWatch::CompositorWatch(std::function<void(bool)> changed)
    : changed_(std::move(changed))
{
}

CompositorWatch::~CompositorWatch() = default;

bool CompositorWatch::active() const
{
    return false;
}

void CompositorWatch::read_events() { }

} // namespace velquin::ui
