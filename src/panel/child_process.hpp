#pragma once
// Running a helper program to its end (stop scripts, the action preview tool) with a time limit, its output kept.

#include "common/process_launch.hpp"

#include <string>

namespace velquin::panel
{

struct ProcessOutput {
    int exit_code = -1;
    /// Standard output and standard error as UTF-8 text, undecodable bytes replaced.
    std::string out;
    std::string err;
};

/// Runs `launch` with standard input from the null device and waits for it, at most `timeout_seconds`. Past that
/// the program and everything it started are killed and std::runtime_error "{program} timed out after {n}
/// seconds" is thrown; a program that cannot be started throws std::runtime_error with the reason. A program ended
/// by a signal reports exit code 128 + the signal number.
ProcessOutput run_and_wait(const ProcessLaunch& launch, double timeout_seconds);

} // namespace velquin::panel
