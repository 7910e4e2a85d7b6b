#pragma once
// Runs a real program with arguments and an environment, capturing its exit code and both output streams.

#include <map>
#include <string>
#include <vector>

namespace velquin::testing
{

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

/// Runs `program` with `args` in `working_dir`. `env` entries are added to (or, with an empty-string key prefix
/// "-NAME", removed from) the current environment. The program runs in a process group of its own, which is killed
/// when it ends (what it left running in the group goes with it) or after `timeout_seconds` (exit code -1); it is
/// killed too if this process dies first.
ProcessResult run_process(const std::string& program,
    const std::vector<std::string>& args,
    const std::string& working_dir,
    const std::map<std::string, std::string>& env = {},
    int timeout_seconds = 60);

/// Folder of the build tree (set by CTest), where the programs live.
std::string build_dir();

} // namespace velquin::testing
