#pragma once
// The one QApplication of the pet process.

#include <QApplication>

namespace velquin::ui
{

/// The existing application object, or a new one built from the program's name alone (no further
/// command-line arguments reach Qt). Quits when its last window closes; application name "Velquin".
QApplication& ensure_application();

/// Runs the application's event loop unless `already_quit` (a quit that came before the loop started), prints
/// `exit_line` and returns the loop's result.
int run_event_loop(bool already_quit, const char* exit_line);

} // namespace velquin::ui
