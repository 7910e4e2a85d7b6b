#pragma once
// Facts about the machine and this build, detected once at start-up and passed in, so the Windows and
// macOS rules can be exercised on Linux.

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velquin
{

enum class OsKind { Windows, MacOS, Other };

struct Platform {
    OsKind os = OsKind::Other;
    /// Installed, self-contained program (true) or a run from the build tree (false).
    bool packaged = false;
    /// The user's home folder.
    std::string home;
    /// The folder that holds the executables and the asset folders.
    std::string program_folder;
    /// Path of the running executable.
    std::string executable_path;
    /// Environment lookup; absent when the variable does not exist (an empty value is present).
    std::function<std::optional<std::string>(const std::string&)> getenv;

    std::optional<std::string> env(const std::string& name) const { return getenv ? getenv(name) : std::nullopt; }

    /// The real machine: OS from the compiler, packaged from the build option, environment from the process.
    static Platform detect();
    /// Environment lookup backed by a fixed map (tests).
    static std::function<std::optional<std::string>(const std::string&)> env_from(
        std::map<std::string, std::string> values);
};

/// Expands a leading "~" (alone or followed by "/" or "\\") to `home`; the program's one expansion rule. An empty
/// `home` leaves the path as it is.
std::string expand_user(const std::string& path, const std::string& home);

/// The per-user folder for files that can be made again (prepared character frames): `$XDG_CACHE_HOME/velquin`
/// (default `~/.cache/velquin`), `~/Library/Caches/velquin` on macOS, `%LOCALAPPDATA%\velquin` on Windows. Empty
/// when neither the variable nor the home folder is known.
std::string user_cache_folder(const Platform& platform);

/// This process's id.
long long current_process_id();

/// Hands freed heap memory back to the system where the allocator keeps it (glibc); elsewhere nothing.
void release_free_memory();

/// The process environment.
std::optional<std::string> process_env(const std::string& name);

/// Absolute path of the running executable (empty when the system cannot tell).
std::string current_executable_path();

} // namespace velquin
