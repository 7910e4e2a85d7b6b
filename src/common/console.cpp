#include "common/console.hpp"

#include "common/text.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velquin::console
{

namespace
{

std::atomic<bool> g_debug{false};

std::mutex& output_mutex()
{
    static std::mutex mutex;
    return mutex;
}

LineSink& line_sink()
{
    static LineSink sink;
    return sink;
}

void write_line(std::FILE* stream, std::string_view prefix, std::string_view line)
{
    // Bad bytes are replaced before output so a terminal never receives broken UTF-8.
    std::string text(prefix);
    text += text::sanitize_utf8(line);
    const std::lock_guard lock(output_mutex());
    if (const LineSink& sink = line_sink()) {
        sink(text);
    }
    text.push_back('\n');
    // Output is best effort: a closed or full stream must never stop the program.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    std::clearerr(stream);
}

} // namespace

void init_utf8()
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#else
    // Started from a terminal that has since closed, or with output piped to a reader that quit, a write would
    // raise SIGPIPE and end the whole program; a failed write is harmless instead.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void set_debug(bool enabled)
{
    g_debug.store(enabled);
}

bool debug_enabled()
{
    return g_debug.load();
}

void set_line_sink(LineSink sink)
{
    const std::lock_guard lock(output_mutex());
    line_sink() = std::move(sink);
}

void info(std::string_view line)
{
    write_line(stdout, {}, line);
}

void error(std::string_view line)
{
    write_line(stderr, {}, line);
}

void debug(std::string_view message)
{
    if (debug_enabled()) {
        write_line(stdout, "[DEBUG] ", message);
    }
}

} // namespace velquin::console
