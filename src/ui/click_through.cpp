#include "ui/click_through.hpp"

#include <algorithm>
#include <vector>

namespace velquin::ui
{

void ClickThrough::set(bool on)
{
    if (on == on_) {
        return;
    }
    on_ = on;
    // Copied first: a listener may forget itself (a window that goes) while it is told.
    std::vector<Listener> told;
    for (const auto& [id, listener] : listeners_) {
        told.push_back(listener);
    }
    for (const Listener& listener : told) {
        listener(on);
    }
}

int ClickThrough::listen(Listener listener)
{
    const int id = next_id_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

double ClickThrough::dimmed(double opacity)
{
    return std::clamp(opacity * 0.5, 0.25, 0.5);
}

} // namespace velquin::ui
