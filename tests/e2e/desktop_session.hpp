#pragma once
// What the tests of the pet as a citizen of a real desktop share beyond x11_session: openbox and picom started
// and awaited through their X selections, the pet's windows told apart by colour depth, and window properties read with
// xprop.

#include "x11_session.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velquin::testing::x11
{

/// Whether the selection `name` (WM_S0, _NET_WM_CM_S0) has an owner on the display.
bool selection_owned(const std::string& name);
bool wait_for_selection(const std::string& name, bool owned, double seconds);

/// openbox, once it holds WM_S0; absent when it did not come up.
std::unique_ptr<BackgroundProcess> start_openbox(const TempDir& folder);
/// picom (xrender backend, no configuration), once it holds _NET_WM_CM_S0.
std::unique_ptr<BackgroundProcess> start_picom(const TempDir& folder);

/// The colour depth of a window: 32 for the Qt window's per-pixel alpha, 24 for the plain window.
int window_depth(const std::string& id);
/// The one visible pet window ("Velquin") of depth `depth`, once there is exactly one.
std::optional<std::string> wait_for_pet_window(int depth, double seconds);
/// The window's _NET_WM_WINDOW_OPACITY as a fraction (1 when the property is not set).
double window_opacity(const std::string& id);

/// A JSON value of the pet's status file in `folder` as text ("" when absent).
std::string status_value(const TempDir& folder, const std::string& key);

} // namespace velquin::testing::x11
