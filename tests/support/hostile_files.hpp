#pragma once
// Things a careless hand or another program can leave at a state file's name instead of the file: each must cost the
// reader a failure it handles, never a hang, a flood or an abort.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace velquin::testing
{

enum class Hostile { Fifo, DevZeroLink, Folder, Oversized };

struct HostileCase {
    const char* name;
    Hostile kind;
};

inline const std::vector<HostileCase>& hostile_cases()
{
    static const std::vector<HostileCase> cases{
        {"fifo", Hostile::Fifo},
        {"dev_zero_link", Hostile::DevZeroLink},
        {"folder", Hostile::Folder},
        {"oversized", Hostile::Oversized},
    };
    return cases;
}

/// Puts `kind` at `path` (replacing what was there). An oversized file is sparse: `oversized_bytes` long, but
/// costing no disk space, so a limit of tens of megabytes can be passed cheaply.
inline void plant_hostile(Hostile kind, const std::string& path, std::uintmax_t oversized_bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(path, ec);
    switch (kind) {
    case Hostile::Fifo:
        if (::mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo " + path);
        }
        return;
    case Hostile::DevZeroLink:
        fs::create_symlink("/dev/zero", path);
        return;
    case Hostile::Folder:
        fs::create_directories(path);
        return;
    case Hostile::Oversized: {
        // Starts like a record, so only the size can make it fail.
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            throw std::runtime_error("cannot create " + path);
        }
        std::fputs("{\"version\": 3, \"notes\": [", file);
        std::fclose(file);
        fs::resize_file(path, oversized_bytes);
        return;
    }
    }
}

} // namespace velquin::testing
