#pragma once
// The PID file of a running pet (`pet_process.pid`): written just before the event loop starts, removed at a
// normal exit, but only while it still names this process, so a newer pet's file is never deleted.

#include <string>

namespace velquin
{

/// Writes `pid` in decimal, UTF-8, without a line end, creating the folder first. Throws std::runtime_error
/// with the system's reason on failure.
void write_pid_file(const std::string& path, long long pid);

/// Deletes the file when its trimmed content equals `pid`. Never throws: every error is ignored.
/// Returns whether the file was deleted.
bool remove_pid_file_if_ours(const std::string& path, long long pid) noexcept;

/// Writes the PID file on construction (a failure prints "[PID] write failed: {error}" and is not fatal) and
/// removes it on destruction by the rule above, so every way out of the run after the write cleans up.
class PidFileGuard
{
public:
    PidFileGuard(std::string path, long long pid);
    ~PidFileGuard();
    PidFileGuard(const PidFileGuard&) = delete;
    PidFileGuard& operator=(const PidFileGuard&) = delete;

    bool written() const { return written_; }

private:
    std::string path_;
    long long pid_;
    bool written_ = false;
};

} // namespace velquin
