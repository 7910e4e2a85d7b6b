// Windows has none of these signals; closing the console or logging off ends the pet the system's way.

#include "common/termination_signals.hpp"

namespace velquin
{

int termination_signal_fd()
{
    return -1;
}

void drain_termination_signals() { }

int last_termination_signal()
{
    return 0;
}

} // namespace velquin
