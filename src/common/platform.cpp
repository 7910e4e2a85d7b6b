/*
 * Collects what the program needs to know about its surroundings: operating system, home folder,
 * executable path and environment. Platform::detect fills a Platform from the real process, while
 * user_cache_folder works from the Platform it is given, so its rules for another system can be
 * run with a made-up home and a lookup from env_from. Unknown folders and paths are reported as
 * empty strings rather than as exceptions.
 */
#include "common/platform.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <pwd.h>
#include <unistd.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef VELQUIN_PACKAGED
// A build that does not define the option counts as a run from the build tree.
#define VELQUIN_PACKAGED 0
#endif

namespace velquin
{

namespace
{

std::string home_folder()
{
#ifdef _WIN32
    if (auto profile = process_env("USERPROFILE"); profile && !profile->empty()) {
        return *profile;
    }
    return {};
#else
    // An empty HOME is treated like a missing one, and the user database is asked instead.
    if (auto home = process_env("HOME"); home && !home->empty()) {
        return *home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to suggest; the fixed size is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so found must be checked as well.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr) {
        // pw_dir points into buffer; the returned string copies it before buffer goes away.
        return found->pw_dir;
    }
    return {};
#endif
}

} // namespace

std::string expand_user(const std::string& path, const std::string& home)
{
    if (home.empty()) {
        return path;
    }
    if (path == "~") {
        return home;
    }
    // With home "/home/u", "~/notes" becomes "/home/u/notes", while "~bob/notes" stays as it is.
    // The separator is cut off too, since joining an absolute path would replace home instead of
    // extending it.
    if (path.size() >= 2 && path[0] == '~' && (path[1] == '/' || path[1] == '\\')) {
        return (std::filesystem::path(home) / path.substr(2)).string();
    }
    return path;
}

std::string user_cache_folder(const Platform& platform)
{
    namespace fs = std::filesystem;
    // Without a home folder the result is empty, so no path relative to the working directory can
    // come out.
    const auto below = [&platform](const fs::path& relative) {
        return platform.home.empty() ? std::string() : (fs::path(platform.home) / relative / "velquin").string();
    };
    if (platform.os == OsKind::Windows) {
        const auto local = platform.env("LOCALAPPDATA");
        return local && !local->empty() ? (fs::path(*local) / "velquin").string() : below("AppData/Local");
    }
    if (platform.os == OsKind::MacOS) {
        return below("Library/Caches");
    }
    // The XDG rule: a relative value is invalid and ignored.
    const auto xdg = platform.env("XDG_CACHE_HOME");
    // An empty value is not absolute either, so it also leads to the default.
    if (xdg && fs::path(*xdg).is_absolute()) {
        return (fs::path(*xdg) / "velquin").string();
    }
    return below(".cache");
}

std::optional<std::string> process_env(const std::string& name)
{
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

std::string current_executable_path()
{
#if defined(_WIN32)
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A buffer that is too small yields a truncated path and a length equal to the buffer
        // size. Hence only a smaller length means the path is complete; otherwise the buffer
        // doubles, 260 to 520 and so on, and the call is repeated.
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            const auto utf8 = std::filesystem::path(buffer).u8string();
            return std::string(utf8.begin(), utf8.end());
        }
        buffer.resize(buffer.size() * 2);
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    // This call fails on purpose: with a size of 0 it stores the size needed.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return {};
    }
    // The size counted the terminating zero, which must not remain in the string.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(buffer, ec);
    // If links cannot be resolved, the path as reported by the system is still returned.
    return ec ? buffer : resolved.string();
#else
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
#endif
}

long long current_process_id()
{
#if defined(_WIN32)
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(::getpid());
#endif
}

void release_free_memory()
{
#if defined(__GLIBC__)
    // glibc keeps freed heap pages for reuse; other allocators hand large blocks back by themselves.
    ::malloc_trim(0);
#endif
}

Platform Platform::detect()
{
    Platform platform;
#if defined(_WIN32)
    platform.os = OsKind::Windows;
#elif defined(__APPLE__)
    platform.os = OsKind::MacOS;
#else
    platform.os = OsKind::Other;
#endif
    platform.packaged = VELQUIN_PACKAGED != 0;
    platform.home = home_folder();
    platform.executable_path = current_executable_path();
    // Derived from executable_path, which must be set first; an empty path gives an empty folder.
    platform.program_folder = std::filesystem::path(platform.executable_path).parent_path().string();
    platform.getenv = process_env;
    return platform;
}

std::function<std::optional<std::string>(const std::string&)> Platform::env_from(
    std::map<std::string, std::string> values)
{
    // The lookup owns the map, so it can outlive the caller's data.
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

} // namespace velquin
