#include "panel/pet_process.hpp"

#include "channel/command_file.hpp"
#include "channel/instance_lock.hpp"
#include "common/atomic_file.hpp"
#include "common/json_io.hpp"
#include "common/regular_file.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

constexpr double kStopScriptSeconds = 20.0;
constexpr int kPidChecks = 30;
constexpr double kPidCheckInterval = 0.1;

bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace

ProcessHooks system_process_hooks()
{
    ProcessHooks hooks;
    hooks.start_detached = [](const ProcessLaunch& launch) { velquin::start_detached(launch); };
    hooks.run_and_wait = [](const ProcessLaunch& launch, double timeout) { return run_and_wait(launch, timeout); };
    hooks.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    return hooks;
}

PetProcessControl::PetProcessControl(const PanelPaths& paths, const Clock& clock, ProcessHooks hooks)
    : paths_(paths)
    , clock_(clock)
    , hooks_(std::move(hooks))
{
}

ProcessLaunch PetProcessControl::start_launch() const
{
    const fs::path root(paths_.ROOT());
    if (paths_.IS_FROZEN()) {
        // The installed panel is a program of its own beside the pet; a single-program install is the pet itself.
        const fs::path pet = root / (paths_.IS_WINDOWS() ? "launch_pet.exe" : "launch_pet");
        const std::string program = exists(pet.string()) ? pet.string() : paths_.platform().executable_path;
        return {program, {"--renderer", "tavi"}, paths_.ROOT()};
    }
    if (paths_.IS_WINDOWS()) {
        if (exists((root / "启动Velquin.vbs").string())) {
            return {"wscript.exe", {(root / "启动Velquin.vbs").string()}, paths_.ROOT()};
        }
        return {"cmd.exe", {"/c", (root / "start_desktop_pet.bat").string()}, paths_.ROOT()};
    }
    if (paths_.IS_MAC()) {
        return {"/bin/bash", {(root / "点我启动Velquin.command").string()}, paths_.ROOT()};
    }
    return {(root / "launch_pet").string(), {"--renderer", "tavi"}, paths_.ROOT()};
}

void PetProcessControl::start_pet() const
{
    hooks_.start_detached(start_launch());
}

bool PetProcessControl::pet_running() const
{
    return InstanceLock::held_elsewhere(paths_.state()._state_path({kPetLockName}));
}

bool PetProcessControl::stops_by_command() const
{
    return paths_.IS_FROZEN() || (!paths_.IS_WINDOWS() && !paths_.IS_MAC());
}

bool PetProcessControl::_run_stop_command() const
{
    if (stops_by_command()) {
        return stop_by_command();
    }
    const fs::path root(paths_.ROOT());
    ProcessLaunch script;
    if (paths_.IS_WINDOWS()) {
        script = exists((root / "stop_desktop_pet.bat").string())
            ? ProcessLaunch{"cmd.exe", {"/c", (root / "stop_desktop_pet.bat").string()}, paths_.ROOT()}
            : ProcessLaunch{"wscript.exe", {(root / "停止Velquin.vbs").string()}, paths_.ROOT()};
    } else {
        script = {"/bin/bash", {(root / "停止Velquin.command").string()}, paths_.ROOT()};
    }
    return hooks_.run_and_wait(script, kStopScriptSeconds).exit_code == 0;
}

bool PetProcessControl::stop_by_command() const
{
    const double created_at = clock_.now();
    _write_pet_command(paths_.state(), pet_commands::quit(), created_at);
    const std::string pid_file = paths_.pid_file();
    bool gone = false;
    for (int check = 0; check < kPidChecks; ++check) {
        if (!exists(pid_file)) {
            gone = true;
            break;
        }
        hooks_.sleep(kPidCheckInterval);
    }
    if (!gone) {
        gone = !exists(pid_file);
    }
    // A "quit" left lying in the file would end the next pet the user starts within five minutes.
    withdraw_unconsumed_command(paths_.pet_command_file(), "quit", created_at);
    return gone;
}

bool withdraw_unconsumed_command(const std::string& command_file, const std::string& action, double created_at) noexcept
{
    try {
        const json_io::Json record = json_io::parse(read_regular_file(command_file, file_limit::STATUS));
        if (!record.is_object() || record.value("action", json_io::Json()) != action || !record.contains("created_at")
            || !record["created_at"].is_number() || record["created_at"].get<double>() != created_at) {
            return false;
        }
        std::error_code ec;
        return fs::remove(command_file, ec);
    } catch (...) {
        return false;
    }
}

} // namespace velquin::panel
