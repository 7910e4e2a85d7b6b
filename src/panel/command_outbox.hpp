#pragma once
// The panel's side of the single command slot: a command is written only when the pet has taken the previous
// one. Otherwise it waits here (one at a time) until the slot is free, or until the wait is given up and the user
// is told; a command is never replaced unseen.

#include "channel/command_record.hpp"
#include "common/clock.hpp"
#include "panel/panel_paths.hpp"

#include <optional>
#include <string>

namespace velquin::panel
{

class CommandOutbox
{
public:
    /// Seconds a command waits for the slot before the panel gives it up and says so.
    static constexpr double kWaitSeconds = 15.0;

    CommandOutbox(const PanelPaths& paths, const Clock& clock);

    enum class Submitted {
        Written, ///< the slot was free: the command is in the file
        Queued, ///< the pet has not taken the previous command: this one waits for it
        Busy, ///< another command already waits: this one was not taken
    };
    /// Throws std::runtime_error when the file cannot be written (nothing queued then).
    Submitted submit(const PetCommand& command);

    enum class Progress { Idle, Waiting, Written, GaveUp };
    /// Writes the waiting command once the slot is free; gives it up after kWaitSeconds. Throws
    /// std::runtime_error when the write fails (the command is dropped: the caller reports it).
    Progress poll();

    bool waiting() const { return queued_.has_value(); }
    /// The command waiting, or the one last written or given up by poll.
    const PetCommand* last() const { return last_ ? &*last_ : nullptr; }
    /// `created_at` of the command last written.
    double written_at() const { return written_at_; }
    /// Whether the pet has not taken the command in the file yet.
    bool slot_taken() const;

private:
    void write(const PetCommand& command);

    const PanelPaths& paths_;
    const Clock& clock_;
    std::optional<PetCommand> queued_;
    std::optional<PetCommand> last_;
    double queued_at_ = 0.0;
    double written_at_ = 0.0;
};

} // namespace velquin::panel
