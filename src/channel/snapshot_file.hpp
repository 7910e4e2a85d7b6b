#pragma once
// A record rewritten every second (the pet's status) published the way every state file is, through a temporary
// file in the same folder that is then swapped into place, without making and deleting a file each time: the
// writer keeps the two files it made open and takes turns with them. The one not in place waits under the
// temporary name and is rewritten there, so a reader of the record never sees a write in progress.

#include <string>
#include <string_view>

namespace velquin
{

class SnapshotFile
{
public:
    /// Publishes to `path` through `tmp_name` in the same folder.
    SnapshotFile(std::string path, const std::string& tmp_name);
    /// Removes the waiting copy (the record itself stays, for readers judging its age).
    ~SnapshotFile();
    SnapshotFile(const SnapshotFile&) = delete;
    SnapshotFile& operator=(const SnapshotFile&) = delete;

    const std::string& path() const { return path_; }
    /// Puts `bytes` in place as the whole record. Throws std::runtime_error with the failing step; the record in
    /// place is untouched on failure.
    void write(std::string_view bytes);

private:
    struct Kept {
        int fd = -1;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        std::size_t size = 0;
    };
    /// Whether `kept` is the file under the temporary name now, so that rewriting it touches nothing a reader sees.
    bool waiting_under_tmp(const Kept& kept) const;
    static void forget(Kept& kept);

    std::string path_;
    std::string tmp_;
    /// Ours, believed in place as the record.
    Kept live_;
    /// Ours, believed under the temporary name.
    Kept spare_;
};

} // namespace velquin
