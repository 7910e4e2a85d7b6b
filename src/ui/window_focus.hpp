#pragma once
// Keeping the pet out of the user's way on X11: its windows never take the keyboard focus and stay out of the
// task bar, the pager and Alt+Tab. Only the entry box takes the focus while the user types, and gives it back
// to the window it came from. Elsewhere (other platforms, the offscreen plugin) these calls do nothing.

#include <QWidget>
#include <cstdint>
#include <optional>

namespace velquin::ui
{

/// Marks a top-level window as a helper: no task-bar or pager entry (set before its first show, so the window
/// manager sees it when the window is mapped).
void keep_out_of_taskbar(QWidget& window);

/// The window manager's active window (_NET_ACTIVE_WINDOW), or absent.
std::optional<std::uint32_t> active_window();

/// Asks the window manager to activate `window` again, as a pager would.
void activate_window(std::uint32_t window);

} // namespace velquin::ui
