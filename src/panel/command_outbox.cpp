/*
 * Passes commands to the pet through a single file that acts as a slot. submit writes at once when
 * that file is gone and otherwise parks the command in queued_. The caller must then keep calling
 * poll, which writes the command or gives it up.
 */
#include "panel/command_outbox.hpp"

#include "channel/command_file.hpp"

#include <filesystem>
#include <system_error>

namespace velquin::panel
{

CommandOutbox::CommandOutbox(const PanelPaths& paths, const Clock& clock)
    : paths_(paths)
    , clock_(clock)
{
}

bool CommandOutbox::slot_taken() const
{
    std::error_code ec;
    return std::filesystem::exists(paths_.pet_command_file(), ec);
}

void CommandOutbox::write(const PetCommand& command)
{
    const double now = clock_.now();
    // Goes first: if it throws, written_at_ keeps the time of the earlier write.
    _write_pet_command(paths_.state(), command, now);
    written_at_ = now;
    last_ = command;
}

CommandOutbox::Submitted CommandOutbox::submit(const PetCommand& command)
{
    if (queued_) {
        return Submitted::Busy;
    }
    if (slot_taken()) {
        queued_ = command;
        last_ = command;
        queued_at_ = clock_.now();
        return Submitted::Queued;
    }
    write(command);
    return Submitted::Written;
}

CommandOutbox::Progress CommandOutbox::poll()
{
    if (!queued_) {
        return Progress::Idle;
    }
    if (!slot_taken()) {
        PetCommand command = std::move(*queued_);
        // Emptied before the write, so a write that throws is not tried again at the next poll.
        queued_.reset();
        write(command);
        return Progress::Written;
    }
    if (clock_.now() - queued_at_ > kWaitSeconds) {
        last_ = std::move(*queued_);
        queued_.reset();
        return Progress::GaveUp;
    }
    return Progress::Waiting;
}

} // namespace velquin::panel
