#include "pet/control_panel_launcher.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

bool is_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

ProcessLaunch control_panel_launch(const Platform& platform)
{
    const fs::path folder(platform.program_folder);
    if (platform.packaged) {
        return {platform.executable_path, {"--control-panel"}, platform.program_folder};
    }
    if (platform.os == OsKind::Windows) {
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
    std::string name = platform.os == OsKind::Windows ? "control_panel.exe" : "control_panel";
    if (platform.os == OsKind::Windows && is_file(folder / "control_panelw.exe")) {
        name = "control_panelw.exe"; // the console-less form, when it sits beside the pet
    }
    const fs::path program = folder / name;
    if (!is_file(program)) {
        throw std::runtime_error(name + " not found: " + program.string());
    }
    return {program.string(), {}, platform.program_folder};
}

void start_detached(const ProcessLaunch& launch)
{
    // Report exec failures back through a close-on-exec pipe; a double fork leaves no zombie behind.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot start ") + launch.program + ": " + std::strerror(errno));
    }
    const pid_t first = ::fork();
    if (first < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw std::runtime_error(std::string("cannot start ") + launch.program + ": " + std::strerror(error));
    }
    if (first == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t second = ::fork();
        if (second != 0) {
            ::_exit(second < 0 ? 1 : 0);
        }
        if (::chdir(launch.working_folder.c_str()) != 0) {
            const int error = errno;
            [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(launch.program.c_str()));
        for (const auto& argument : launch.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(launch.program.c_str(), argv.data());
        const int error = errno;
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    ::waitpid(first, &status, 0);
    int child_error = 0;
    const ssize_t got = ::read(report[0], &child_error, sizeof child_error);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        throw std::runtime_error(std::string("cannot start ") + launch.program + ": " + std::strerror(child_error));
    }
}

} // namespace velquin
