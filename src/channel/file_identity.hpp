#pragma once
// What the channel's readers learn about a file without reading it: its modification time (the age of a record that
// carries no time of its own) and its identity (to tell a rewritten file from the one seen before).

#include <filesystem>
#include <optional>

namespace velquin
{

/// Wall-clock seconds of the file's last modification. Throws std::filesystem::filesystem_error.
double modification_time(const std::filesystem::path& path);

/// What tells one file at a path from another: a new file or a rewrite differs in one of these.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// The identity of what stands at `path` (a link itself, not its target), or absent when nothing does.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

} // namespace velquin
