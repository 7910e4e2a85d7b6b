/*
 * Builds the launch for the pet, starts it detached, and afterwards learns about it only from
 * files: the status file, the two logs, the PID file and the lock. A start runs from start_pet
 * through logged_start_launch to start_launch; watch_start then polls for a fresh status or for
 * the exit line, and relies on start_pet having emptied the logs. A stop goes either to a script,
 * judged by its exit code, or to a "quit" command, judged by the PID file. Process calls and
 * sleeps go through the hooks, so the polling loops can run without real waiting.
 */
#include "panel/pet_process.hpp"

#include "channel/command_file.hpp"
#include "channel/instance_lock.hpp"
#include "channel/status_record.hpp"
#include "common/atomic_file.hpp"
#include "common/json_io.hpp"
#include "common/number_text.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"
#include "panel/launch_arguments.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

constexpr double kStopScriptSeconds = 20.0;
// 30 checks 0.1 s apart make the wait for the PID file about 3 s at most.
constexpr int kPidChecks = 30;
constexpr double kPidCheckInterval = 0.1;

// The overload with an error code keeps a failed look from throwing; such a path counts as absent.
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

// Paths and clock are kept as references and must outlive this object; the hooks are moved in and
// owned.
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
        return {program, pet_renderer_arguments(paths_.state()), paths_.ROOT()};
    }
    if (paths_.IS_WINDOWS()) {
        // The script host is preferred when its file is there; otherwise the batch file runs
        // through cmd.exe, where "/c" ends the command window's process with the script.
        if (exists((root / "启动Velquin.vbs").string())) {
            return {"wscript.exe", {(root / "启动Velquin.vbs").string()}, paths_.ROOT()};
        }
        return {"cmd.exe", {"/c", (root / "start_desktop_pet.bat").string()}, paths_.ROOT()};
    }
    if (paths_.IS_MAC()) {
        return {"/bin/bash", {(root / "点我启动Velquin.command").string()}, paths_.ROOT()};
    }
    return {(root / "launch_pet").string(), pet_renderer_arguments(paths_.state()), paths_.ROOT()};
}

ProcessLaunch PetProcessControl::logged_start_launch() const
{
    ProcessLaunch launch = start_launch();
    if (paths_.IS_WINDOWS() || (paths_.IS_MAC() && !paths_.IS_FROZEN())) {
        return launch; // the platform's start script decides where output goes
    }
    // The shell stays beside the pet only to note how it ended; the panel itself still holds no handle.
    ProcessLaunch wrapped{"/bin/sh",
        {"-c",
            std::string(
                "log=$1; err=$2; shift 2; \"$@\" >\"$log\" 2>\"$err\" </dev/null; code=$?; printf '\\n%s%s\\n' '")
                + kPetExitMarker + "' \"$code\" >>\"$log\"",
            "velquin-start",
            paths_.LOG_PATH(),
            paths_.ERR_PATH(),
            launch.program},
        launch.working_folder};
    // The arguments must come last and in order: $1 and $2 are the two logs, and after "shift 2"
    // the program and its arguments are what "$@" runs. Handing them over as separate parameters
    // means spaces or quotes in a path need no escaping. Only the exit marker is pasted into the
    // script itself, inside single quotes, so it must not contain one.
    wrapped.arguments.insert(wrapped.arguments.end(), launch.arguments.begin(), launch.arguments.end());
    return wrapped;
}

void PetProcessControl::start_pet() const
{
    const ProcessLaunch launch = logged_start_launch();
    // A wrapped launch is told by its program: the platform scripts run under bash, cmd.exe or
    // wscript.exe, and for those the logs are left alone.
    if (launch.program == "/bin/sh") {
        // Emptied now, so the watch never reads the end of an earlier run.
        for (const std::string& log : {paths_.LOG_PATH(), paths_.ERR_PATH()}) {
            try {
                write_file_bytes(log, "");
            } catch (const std::exception&) {
                // The shell reports an unwritable log itself, in its own way: the pet then does not start.
            }
        }
    }
    hooks_.start_detached(launch);
}

namespace
{

std::string read_or_empty(const std::string& path)
{
    try {
        // Only the last lines are shown; a log that is not a plain file or has grown huge shows nothing.
        return read_regular_file(path, std::size_t{4} << 20);
    } catch (const std::exception&) {
        return "";
    }
}

// Blank lines and the shell's exit line are dropped before counting, so they take no place among
// the `count` lines. With count 3 and five lines left, the first two are erased.
std::string last_lines(const std::string& text, std::size_t count)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed ends at the text's size; `start` then becomes size + 1
        // and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text::trim(text.substr(start, end - start));
        if (!line.empty() && line.rfind(kPetExitMarker, 0) != 0) {
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    if (lines.size() > count) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    }
    return text::join(lines, "\n");
}

} // namespace

// The status is looked at before the log, so a fresh status wins even when the log already has an
// exit line. When neither appears, the outcome keeps its default kind, Unknown.
PetProcessControl::StartOutcome PetProcessControl::watch_start(double started_at, int checks) const
{
    StartOutcome outcome;
    for (int check = 0; check < checks; ++check) {
        const StatusReading status = read_runtime_status(paths_.pet_status_file());
        // One second of leeway: for a start at 100.0, a status from 99.2 counts as this run and
        // one from 98.9 as an older one.
        if (status.outcome == StatusReading::Outcome::Read && status.updated_at >= started_at - 1.0) {
            outcome.kind = StartOutcome::Kind::Running;
            outcome.pid = status.pid;
            return outcome;
        }
        const std::string log = read_or_empty(paths_.LOG_PATH());
        // The search runs from the end, so the last marker counts if the pet's own output contains
        // the same words.
        if (const std::size_t at = log.rfind(kPetExitMarker); at != std::string::npos) {
            outcome.kind = StartOutcome::Kind::Ended;
            // The text after the marker is trimmed and read as a number: "127" with its line feed
            // gives 127, and anything that is not a number gives -1.
            outcome.exit_code =
                parse_int_text(text::trim(log.substr(at + std::string(kPetExitMarker).size()))).value_or(-1);
            const std::string errors = last_lines(read_or_empty(paths_.ERR_PATH()), 3);
            outcome.last_lines = errors.empty() ? last_lines(log, 3) : errors;
            return outcome;
        }
        // The pause also follows the last check, so 50 checks without a result take about 5 s.
        hooks_.sleep(0.1);
    }
    return outcome;
}

std::string start_outcome_text(const PetProcessControl::StartOutcome& outcome, int waited_seconds)
{
    using Kind = PetProcessControl::StartOutcome::Kind;
    if (outcome.kind == Kind::Running) {
        return outcome.pid.empty() ? "Velquin已启动。" : "Velquin已启动（PID " + outcome.pid + "）。";
    }
    if (outcome.kind == Kind::Ended) {
        std::string text = "Velquin没有启动起来，已经退出（退出码 " + std::to_string(outcome.exit_code) + "）。";
        if (!outcome.last_lines.empty()) {
            text += "它最后输出：\n" + outcome.last_lines + "\n";
        }
        return text + "点“打开日志”可以看完整的启动日志。";
    }
    return "已发送启动命令，但 " + std::to_string(waited_seconds)
        + " 秒内还没有看到Velquin在运行。稍等一下看运行状态，或点“打开日志”看看原因。";
}

bool PetProcessControl::pet_running() const
{
    // The lock is asked, not the PID file, so a PID file left behind does not count as a running
    // pet.
    return InstanceLock::held_elsewhere(paths_.state()._state_path({kPetLockName}));
}

bool PetProcessControl::stops_by_command() const
{
    // True for a packaged build on any platform, and for a development run outside Windows and
    // macOS.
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

// Sends "quit" and takes the PID file's absence as proof that the pet ended. Without a PID file at
// the start, the first check already succeeds and no time is spent waiting.
bool PetProcessControl::stop_by_command() const
{
    // Taken once and used twice: the same value is written into the command and later identifies
    // it for the withdrawal.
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
        // The loop ends on a pause, so one more look catches a file that went away during it.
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
        // The order matters: the members are looked up only once the record is known to be an
        // object, and the time is read only once it is there and a number. The times are compared
        // exactly, because a newer "quit" from another moment must stay.
        if (!record.is_object() || record.value("action", json_io::Json()) != action || !record.contains("created_at")
            || !record["created_at"].is_number() || record["created_at"].get<double>() != created_at) {
            return false;
        }
        std::error_code ec;
        return fs::remove(command_file, ec);
    } catch (...) {
        // Nothing may leave a noexcept function, or the program would be terminated; a missing or
        // malformed file simply means nothing was withdrawn.
        return false;
    }
}

} // namespace velquin::panel
