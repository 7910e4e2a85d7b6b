#pragma once
// The system message of the panel's reply test: the panel's own wording, not the pet's persona prompt.

#include <string>
#include <string_view>

namespace velquin::panel
{

/// Four lines joined by LF: the opening rule, the style's line (the `warm` line for an unknown style), the
/// length's line (the `short` line for an unknown length) and the closing rule.
std::string reply_instruction(std::string_view style, std::string_view length);

} // namespace velquin::panel
