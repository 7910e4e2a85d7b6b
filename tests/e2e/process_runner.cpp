#include "process_runner.hpp"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velquin::testing
{

namespace
{

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::string build_dir()
{
    const char* dir = std::getenv("VELQUIN_BUILD_DIR");
    if (!dir) {
        throw std::runtime_error("VELQUIN_BUILD_DIR is not set (run the tests through ctest)");
    }
    return dir;
}

ProcessResult run_process(const std::string& program,
    const std::vector<std::string>& args,
    const std::string& working_dir,
    const std::map<std::string, std::string>& env,
    int timeout_seconds)
{
    char out_template[] = "/tmp/velquin-out-XXXXXX";
    char err_template[] = "/tmp/velquin-err-XXXXXX";
    const int out_fd = mkstemp(out_template);
    const int err_fd = mkstemp(err_template);
    if (out_fd < 0 || err_fd < 0) {
        throw std::runtime_error("cannot create capture files");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A group of its own, so a run that overstays can be ended with everything it started; and it dies with
        // this process, should a test runner kill that from outside.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        if (chdir(working_dir.c_str()) != 0) {
            _exit(126);
        }
        for (const auto& [name, value] : env) {
            if (!name.empty() && name[0] == '-') {
                unsetenv(name.c_str() + 1);
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    setpgid(pid, pid); // also from this side: the group must exist before a time-out could kill it
    close(out_fd);
    close(err_fd);
    ProcessResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            kill(-pid, SIGKILL); // what it started and left running in its group ends with it
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.out = slurp(out_template);
    result.err = slurp(err_template);
    unlink(out_template);
    unlink(err_template);
    return result;
}

} // namespace velquin::testing
