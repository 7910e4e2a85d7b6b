#pragma once
// Console output: UTF-8, tagged lines, debug lines behind a gate. Never print a secret.

#include <functional>
#include <string_view>

namespace velquin::console
{

/// Makes stdout and stderr safe for UTF-8 text; characters that cannot be written are replaced.
void init_utf8();

/// Whether debug lines are printed.
void set_debug(bool enabled);
bool debug_enabled();

/// Receives every printed line too (bad bytes already replaced, no newline), called under the console's lock so
/// lines keep their order across threads. It must not print. An empty sink removes the current one.
using LineSink = std::function<void(std::string_view)>;
void set_line_sink(LineSink sink);

/// One line on standard output (flushed).
void info(std::string_view line);
/// One line on standard error (flushed).
void error(std::string_view line);
/// "[DEBUG] " + message on standard output, only when debug is on.
void debug(std::string_view message);

} // namespace velquin::console
