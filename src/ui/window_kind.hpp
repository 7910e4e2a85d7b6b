#pragma once
// The two pet windows start-up chooses between and the compositor shell swaps.

namespace velquin::ui
{

/// The per-pixel translucent Qt window, or the colour-keyed plain window that needs no compositor.
enum class WindowKind { Qt, Fallback };

} // namespace velquin::ui
