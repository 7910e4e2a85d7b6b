// Windows and macOS: Qt's tool-window and no-focus flags already keep the pet out of the task bar and the
// window switcher, and the entry box gets the focus back from Qt itself, so these have nothing to add.

#include "ui/window_focus.hpp"

namespace velquin::ui
{

void keep_out_of_taskbar(QWidget& /*window*/) { }

std::optional<std::uint32_t> active_window()
{
    return std::nullopt;
}

void activate_window(std::uint32_t /*window*/) { }

} // namespace velquin::ui
