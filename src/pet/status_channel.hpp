#pragma once
// The pet's end of the control channel: it writes the status snapshot at most once a second and takes the panel's
// commands one at a time from the command file. Owns both paths and what it remembers between ticks.

#include "channel/command_file.hpp"
#include "channel/file_identity.hpp"
#include "channel/snapshot_file.hpp"
#include "channel/state_paths.hpp"
#include "channel/status_record.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace velquin
{

class StatusChannel
{
public:
    explicit StatusChannel(const StatePaths& paths);

    /// At least a second passed since the last write (or none happened yet).
    bool status_due(double now) const { return now - last_status_write_ >= 1.0; }
    /// When the next snapshot is due.
    double next_status_at() const { return last_status_write_ + 1.0; }
    /// Writes the snapshot and counts it as the last write even when it fails: failures are silent, the panel
    /// judges liveness by age and the next attempt comes a second later.
    void write_status(double now, const RuntimeStatus& status);

    /// The shell watches the command file's folder and reports each change (`command_may_have_arrived`). The
    /// command file is then looked at after a report and with every status write (for a change the watch missed),
    /// instead of on every tick; unwatched, on every tick.
    void set_folder_watched(bool watched) { folder_watched_ = watched; }
    void command_may_have_arrived() { command_check_due_ = true; }
    bool command_check_due() const { return !folder_watched_ || command_check_due_; }

    /// The next command record, or absent. One existence test when nothing is pending. A command file that could
    /// not be deleted (a read-only folder, a folder in its place) is read once, not on every tick; a new or
    /// rewritten file is read again.
    std::optional<ReceivedCommand> take_command(double now);

    const std::string& command_file() const { return command_file_; }
    const std::string& status_file() const { return status_file_; }

private:
    std::string command_file_;
    std::string status_file_;
    /// Kept for the pet's life so each second reuses its two files; its waiting copy goes when the pet ends.
    SnapshotFile status_writer_;
    double last_status_write_ = 0.0;
    bool folder_watched_ = false;
    bool command_check_due_ = true;
    /// The command file that could not be deleted, left alone until it changes.
    std::optional<FileIdentity> undeletable_command_;
};

} // namespace velquin
