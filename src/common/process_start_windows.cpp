// Starting processes on Windows: detached (no console window, not waited for) or as a child waited for.

#include "common/process_launch.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <windows.h>

namespace velquin
{

namespace
{

// Building the path from char8_t makes the library read the bytes as UTF-8 instead of the system's
// narrow code page.
std::wstring wide(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

/// One argument quoted so that CommandLineToArgvW (and the C runtime) read it back unchanged.
std::wstring quoted(const std::wstring& argument)
{
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    // The loop has no end condition of its own: the check after the backslash run leaves it, so a
    // run at the very end is still written.
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            // Twice the run plus one: the pairs read back as the backslashes themselves and the
            // odd one escapes the quote, so one backslash before a quote becomes three.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

// The program comes first and is quoted like the arguments, since CreateProcessW gets no separate
// application name and takes the program from this line.
std::wstring command_line_of(const ProcessLaunch& launch)
{
    std::wstring line = quoted(wide(launch.program));
    for (const std::string& argument : launch.arguments) {
        line += L' ';
        line += quoted(wide(argument));
    }
    return line;
}

std::string system_message(DWORD code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr,
            code,
            0,
            reinterpret_cast<char*>(&text),
            0,
            nullptr);
    // When the system has no text for the code, the number itself is reported; the buffer pointer
    // is then still null, which LocalFree accepts.
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

/// Starts `launch`; the caller closes the handles it is given.
PROCESS_INFORMATION create_process(const ProcessLaunch& launch, BOOL inherit_handles, DWORD flags)
{
    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring command_line = command_line_of(launch);
    // An empty folder is handed over as null below, which starts the child in this process's
    // current folder.
    const std::wstring folder = wide(launch.working_folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr,
            command_line.data(),
            nullptr,
            nullptr,
            inherit_handles,
            flags,
            nullptr,
            folder.empty() ? nullptr : folder.c_str(),
            &startup,
            &process)) {
        throw std::runtime_error("cannot start " + launch.program + ": " + system_message(GetLastError()));
    }
    return process;
}

} // namespace

void start_detached(const ProcessLaunch& launch)
{
    const PROCESS_INFORMATION process = create_process(launch, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP);
    // Closing the handles does not end the new process; it only gives up this process's hold on
    // it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

int run_in_place(const ProcessLaunch& launch)
{
    // Inherits the console and standard handles: the program's lines reach whoever started this one.
    const PROCESS_INFORMATION process = create_process(launch, TRUE, 0);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    // Stays 1 when the exit code cannot be read, so that case counts as a failure.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace velquin
