// Whole-process figures of one chat-log import, as start-up runs it: wall time, peak resident memory (VmHWM) and the
// resident memory left once the import is over. One import per process, so the peak is this import's own; run it
// several times for medians. Inputs: bench/make_chat_inputs.py.
//
// Usage: velquin_chat_import_figures LOG_PATH
// Prints: "seconds=<s> peak_mb=<MiB> steady_mb=<MiB> messages=<n> partner_lines=<n>"

#include "chat/chat_history.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace
{

/// A "VmHWM:" or "VmRSS:" figure of /proc/self/status in MiB.
double status_mb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(key.size())) / 1024.0;
        }
    }
    return 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOG_PATH\n", argv[0]);
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const velquin::ChatHistory history{std::string(argv[1])};
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("seconds=%.2f peak_mb=%.0f steady_mb=%.0f messages=%zu partner_lines=%zu\n",
            took.count(),
            status_mb("VmHWM:"),
            status_mb("VmRSS:"),
            history.messages().size(),
            history.partner_line_count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
