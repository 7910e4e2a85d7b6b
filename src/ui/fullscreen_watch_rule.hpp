#pragma once
// When the active window counts as "fullscreen in front of the pet": a pure function of what the X server says
// about that window and of the pet's monitor, so the rule is one place and testable without a display.

#include <cstdint>
#include <vector>

namespace velquin::ui
{

/// A rectangle in the X server's root-window pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The atoms the rule looks for in a window's _NET_WM_STATE (XCB_ATOM_NONE, 0, when the server has none).
struct FullscreenAtoms {
    std::uint32_t fullscreen = 0;
    std::uint32_t hidden = 0;
};

/// What the server said about the window the window manager names as active.
struct ActiveWindowFacts {
    /// A window is named and the server still answers for it: a manager may keep naming a window that is already
    /// destroyed.
    bool exists = false;
    /// Mapped and viewable (a minimised or closing window is unmapped).
    bool viewable = false;
    /// Its _NET_WM_STATE atoms.
    std::vector<std::uint32_t> states;
    /// Where it is, in root coordinates (a reparenting manager puts it inside a frame).
    ScreenArea area;
};

/// Whether a window at `window` covers the monitor `monitor`: the middle of the monitor lies inside it and it
/// covers at least nine tenths of the monitor's area. An empty monitor is covered by nothing.
bool covers_monitor(const ScreenArea& window, const ScreenArea& monitor);

/// Whether the active window is a fullscreen window in front on `monitor`: it exists, is viewable, its state says
/// fullscreen and not hidden, and it covers the monitor (a fullscreen window on another monitor does not count).
bool fullscreen_in_front(const ActiveWindowFacts& active, const FullscreenAtoms& atoms, const ScreenArea& monitor);

} // namespace velquin::ui
