#pragma once
// SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C) as an ordinary event: the handler only writes a byte into a
// pipe, and the program's event loop watches the pipe's other end and ends the way its own "quit" does.

namespace velquin
{

/// Installs the handlers once and returns the file descriptor that becomes readable when one of the signals came
/// (-1 when the pipe cannot be made; the signals then keep their default effect).
int termination_signal_fd();

/// Empties the pipe once its signals were seen, so the watch does not fire again for them.
void drain_termination_signals();
/// The number of the signal that arrived last (0 before any), for the console line.
int last_termination_signal();

} // namespace velquin
