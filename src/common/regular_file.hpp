#pragma once
// Reading the small files other programs, other users' packs or a careless hand can put in the state folder: only a
// regular file is read (a pipe would block, a device would never end), never more than a stated size, and the open
// never waits. The limits of the files the programs read are here, so they are stated once (the README repeats them).

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace velquin
{

namespace file_limit
{
/// pet_config.ini: a persona prompt of many pages still fits.
inline constexpr std::size_t CONFIG = std::size_t{1} << 20;
/// pet_memory.json: the stored lists are short, but a file grown by hand or by an older program may not be.
inline constexpr std::size_t MEMORY = std::size_t{64} << 20;
/// pet_status.json, pet_command.json: one record of a few hundred bytes.
inline constexpr std::size_t STATUS = std::size_t{1} << 20;
/// pet_process.pid, pet_position.txt, pet_startup_seen.txt: one or two numbers.
inline constexpr std::size_t SMALL_STATE = 4096;
/// animation.json of a sequence pack, model3.json of a Live2D model: descriptions, not pictures.
inline constexpr std::size_t PACK_DESCRIPTION = std::size_t{32} << 20;
} // namespace file_limit

/// Why a file was not read.
enum class FileReadProblem {
    Missing, ///< nothing at the name (or a dangling link)
    Unopenable, ///< there, but the system refused to open or read it (permissions, I/O error)
    NotRegular, ///< a folder, pipe, device or socket
    TooLarge, ///< over the reader's limit
};

class FileReadError : public std::runtime_error
{
public:
    FileReadError(FileReadProblem problem, const std::string& message)
        : std::runtime_error(message)
        , problem_(problem)
    {
    }
    FileReadProblem problem() const { return problem_; }

private:
    FileReadProblem problem_;
};

/// The whole content of the regular file at `path` (links followed), at most `max_bytes` long. The open does not
/// block on a pipe, and a file that grows while it is read still stops at the limit. Throws FileReadError naming the
/// path and the reason.
std::string read_regular_file(const std::string& path, std::size_t max_bytes);

/// As `read_regular_file`, but absent when nothing is at the name: for files that are often not there (no
/// settings saved yet, no reminders), whose absence is no error and costs no exception at every start.
std::optional<std::string> read_regular_file_if_present(const std::string& path, std::size_t max_bytes);

} // namespace velquin
