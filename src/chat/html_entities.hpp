#pragma once
// HTML character references (named, decimal, hexadecimal) replaced by their characters, following the HTML5
// rules for text outside attributes: the full named set, names without ";" where HTML allows them, the longest
// known prefix of an unknown name, and the browsers' remapping of broken numeric references.

#include <string>
#include <string_view>

namespace velquin
{

/// Replaces every character reference in UTF-8 text. Text without "&" comes back unchanged.
std::string unescape_html(std::string_view text);

} // namespace velquin
