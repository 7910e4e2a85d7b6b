#pragma once
// Qt sets up accessibility when the first widget is shown, on the way to the pet's first frame. On Linux that
// means connecting to the session bus (where there is none, first trying to start one), which takes milliseconds;
// the connection can be made on another thread while the window is being built instead.

#include <future>

namespace velquin::ui
{

/// Starts what accessibility will need; call once the application object exists. The returned future ends when
/// that is done; its destructor waits for it.
std::future<void> warm_up_accessibility();

} // namespace velquin::ui
