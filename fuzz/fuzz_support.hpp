#pragma once
// Shared by the fuzz targets: a private scratch folder and quiet standard output (the code under test prints a
// console line for every rejected file, which would slow the runs and bury libFuzzer's own report).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace velquin::fuzz
{

/// A folder of this process, created once, below $VELQUIN_FUZZ_SCRATCH (fuzz/run points it at a RAM-backed
/// folder it removes afterwards) or /tmp.
inline const std::filesystem::path& scratch_folder()
{
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("VELQUIN_FUZZ_SCRATCH");
        std::filesystem::path path =
            std::filesystem::path(base && *base ? base : "/tmp") / ("velquin-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

inline void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void silence_stdout()
{
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace velquin::fuzz
