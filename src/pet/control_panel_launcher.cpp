/*
 * Chooses the command that opens the control panel and returns it as data; starting the process is
 * left to the caller. A packaged pet names its own executable with a switch, and the handoff
 * function then finds the real panel program for that run. Otherwise launcher scripts are tried
 * before the program itself.
 */
#include "pet/control_panel_launcher.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

// The error_code form turns a lookup failure into false, so an unreadable candidate is skipped
// like a missing one.
bool is_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

/// The control panel program in `folder`; throws when it is not there.
std::string panel_program_in(const fs::path& folder, OsKind os)
{
    std::string name = os == OsKind::Windows ? "control_panel.exe" : "control_panel";
    if (os == OsKind::Windows && is_file(folder / "control_panelw.exe")) {
        name = "control_panelw.exe"; // the console-less form, when it sits beside the pet
    }
    const fs::path program = folder / name;
    if (!is_file(program)) {
        throw std::runtime_error(name + " not found: " + program.string());
    }
    return program.string();
}

} // namespace

ProcessLaunch control_panel_launch(const Platform& platform)
{
    const fs::path folder(platform.program_folder);
    if (platform.packaged) {
        return {platform.executable_path, {"--control-panel"}, platform.program_folder};
    }
    if (platform.os == OsKind::Windows) {
        // The script host is tried before the batch file, so the .vbs wins when both are present.
        if (is_file(folder / "Velquin控制面板.vbs")) {
            return {"wscript.exe", {(folder / "Velquin控制面板.vbs").string()}, platform.program_folder};
        }
        if (is_file(folder / "control_panel.bat")) {
            return {"cmd.exe", {"/c", (folder / "control_panel.bat").string()}, platform.program_folder};
        }
    }
    if (platform.os == OsKind::MacOS && is_file(folder / "Velquin控制面板.command")) {
        return {"/bin/bash", {(folder / "Velquin控制面板.command").string()}, platform.program_folder};
    }
    return {panel_program_in(folder, platform.os), {}, platform.program_folder};
}

ProcessLaunch control_panel_handoff(const Platform& platform)
{
    // The search uses the executable's own folder, while the launch still carries program_folder,
    // which may differ.
    const fs::path executable(platform.executable_path);
    return {panel_program_in(executable.parent_path(), platform.os), {}, platform.program_folder};
}

} // namespace velquin
