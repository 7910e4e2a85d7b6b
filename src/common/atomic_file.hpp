#pragma once
// Files that another process reads are replaced in one step, so a reader sees the old or the new record whole.

#include <string>
#include <string_view>

namespace velquin
{

/// Writes `bytes` to `tmp_name` in the target's folder, flushes it, then renames it over `path`.
/// `mode` gives the permission bits of the new file (0600 for personal data); 0 keeps the process default.
/// `sync_to_disk` forces the data to the disk before the rename; snapshots rewritten every second (status,
/// commands) skip it, since a lost snapshot is simply written again and a sync would stall the frame loop. Such a
/// snapshot is swapped with the record it replaces where the system can (Linux), which is then removed: no disk
/// write each time, and after a power cut the file may be empty rather than the previous record.
/// Throws std::runtime_error with the failing step and the system's reason; the target is untouched on failure
/// and the temporary file is removed.
void atomic_write(const std::string& path,
    std::string_view bytes,
    const std::string& tmp_name,
    unsigned mode = 0,
    bool sync_to_disk = true);

/// Copies the regular file `from` (links followed; a pipe, device or folder is refused without waiting) to `to` the
/// way atomic_write writes: through `tmp_name` beside `to`, flushed, renamed over it, so a link planted at `to` is
/// replaced rather than followed and a failed copy leaves `to` as it was. Streams the data; `mode` as for atomic_write.
/// Throws std::runtime_error with the failing step and the system's reason.
void atomic_copy(const std::string& from, const std::string& to, const std::string& tmp_name, unsigned mode = 0);

/// Reads a whole file as bytes. Throws std::runtime_error with the system's reason.
std::string read_file_bytes(const std::string& path);

/// Writes a whole file in place (for files nobody reads concurrently). Throws std::runtime_error.
void write_file_bytes(const std::string& path, std::string_view bytes);

} // namespace velquin
