/*
 * Derives the panel's listening address from the state folder alone where possible, so that two
 * processes started for the same folder compute the same one without talking first. Candidates are
 * tried in a fixed order, and the first that fits is returned; nothing is created here.
 */
#include "panel/panel_instance.hpp"

#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace velquin::panel
{

namespace
{

/// FNV-1a: the same name in every build, unlike std::hash.
std::string folder_hash(const std::string& folder)
{
    std::uint64_t hash = 1469598103934665603ull;
    // The bytes must be unsigned: a negative char would be sign-extended in the XOR and change the
    // hash of non-ASCII folder names.
    for (const unsigned char c : folder) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    std::ostringstream text;
    // Zero padding keeps the hash at 16 digits, so the name's length does not vary.
    text << std::hex << std::setw(16) << std::setfill('0') << hash;
    return text.str();
}

std::string joined(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

} // namespace

std::string panel_raise_address(
    const Platform& platform, const std::string& state_folder, const std::string& temp_folder)
{
    const std::string hash = folder_hash(state_folder);
    if (platform.os == OsKind::Windows) {
        return "velquin-panel-" + hash;
    }
    // The state folder and the runtime folder are the user's own: nobody else can take the name there.
    if (const std::string beside = joined(state_folder, "control_panel.socket"); beside.size() <= kMaxSocketPath) {
        return beside;
    }
    const std::string runtime = platform.env("XDG_RUNTIME_DIR").value_or("");
    if (!runtime.empty()) {
        if (const std::string path = joined(runtime, "velquin-panel-" + hash); path.size() <= kMaxSocketPath) {
            return path;
        }
    }
#if defined(_WIN32)
    const std::string uid = "0";
#else
    const std::string uid = std::to_string(::getuid());
#endif
    return joined(temp_folder, "velquin-panel-" + uid + "-" + hash);
}

} // namespace velquin::panel
