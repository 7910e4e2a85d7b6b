#include "channel/pid_file.hpp"

#include "common/atomic_file.hpp"
#include "common/console.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

namespace velquin
{

void write_pid_file(const std::string& path, long long pid)
{
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("cannot create " + target.parent_path().string() + ": " + ec.message());
        }
    }
    // Through a temporary file: a failed write (a full disk) leaves no empty PID file, and a link planted at the name
    // is replaced rather than written through.
    atomic_write(path, std::to_string(pid), target.filename().string() + ".tmp", 0, false);
}

bool remove_pid_file_if_ours(const std::string& path, long long pid) noexcept
{
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            return false;
        }
        if (text::trim(read_regular_file(path, file_limit::SMALL_STATE)) != std::to_string(pid)) {
            return false;
        }
        return std::filesystem::remove(path, ec);
    } catch (const std::exception&) {
        return false;
    }
}

namespace
{

// The file of this process, for a process exit that skips the guard's destructor (std::exit from a library,
// e.g. Qt when the display connection breaks).
std::string g_exit_path;
long long g_exit_pid = 0;

void remove_at_exit()
{
    if (!g_exit_path.empty()) {
        remove_pid_file_if_ours(g_exit_path, g_exit_pid);
    }
}

} // namespace

PidFileGuard::PidFileGuard(std::string path, long long pid)
    : path_(std::move(path))
    , pid_(pid)
{
    try {
        write_pid_file(path_, pid_);
        written_ = true;
        static const bool registered = std::atexit(remove_at_exit) == 0;
        (void)registered;
        g_exit_path = path_;
        g_exit_pid = pid_;
    } catch (const std::exception& error) {
        console::info(std::string("[PID] write failed: ") + error.what());
    }
}

PidFileGuard::~PidFileGuard()
{
    // Removal is attempted even after a failed write: a partial file holding our id is still ours.
    remove_pid_file_if_ours(path_, pid_);
    if (g_exit_path == path_) {
        g_exit_path.clear();
    }
}

} // namespace velquin
