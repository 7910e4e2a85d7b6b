#pragma once

#include <string>

namespace velquin
{

/// A random version-4 UUID in its canonical 36-character text form.
std::string uuid4_text();

/// Identifier of memory items, turns and messages: the first 12 hex characters of a random v4 UUID.
std::string short_id();

} // namespace velquin
