/*
 * Writes the pet's status snapshots and reads the panel's commands, telling by file identity
 * whether a command file it has already read is still lying there.
 */
#include "pet/status_channel.hpp"

#include <system_error>

namespace velquin
{

StatusChannel::StatusChannel(const StatePaths& paths)
    : command_file_(paths._command_file())
    , status_file_(paths._status_file())
    , status_writer_(status_file_, std::filesystem::path(status_file_).replace_extension(".tmp").filename().string())
{
}

void StatusChannel::write_status(double now, const RuntimeStatus& status)
{
    last_status_write_ = now;
    command_check_due_ = true;
    try {
        status_writer_.write(runtime_status_json(status));
    } catch (const std::exception&) {
        // The panel judges liveness by age; the next attempt comes a second later.
    }
}

std::optional<ReceivedCommand> StatusChannel::take_command(double now)
{
    command_check_due_ = false;
    const std::filesystem::path path = command_file_;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return std::nullopt;
    }
    // Taken before the read, so that the comparison afterwards shows whether the same file
    // survived it.
    const auto before = file_identity(path);
    if (undeletable_command_ && before == undeletable_command_) {
        return std::nullopt;
    }
    undeletable_command_.reset();
    auto command = _read_pet_command(path, now);
    // Without an identity nothing is remembered, and the next call reads the path again if it
    // still exists.
    if (before && file_identity(path) == before) {
        undeletable_command_ = before;
    }
    return command;
}

} // namespace velquin
