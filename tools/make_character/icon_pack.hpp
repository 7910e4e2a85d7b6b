#pragma once
// The application icon: the character's head and shoulders on a soft round badge, at the usual menu sizes.

#include "pack.hpp"

#include <vector>

namespace velquin::art
{

/// <size>/velquin.png for 32, 48, 64, 128 and 256 pixels.
std::vector<PackFile> build_icon_pack();

} // namespace velquin::art
