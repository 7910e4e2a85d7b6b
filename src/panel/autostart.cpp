/*
 * Composes the login entry for the current platform, stores or removes it, and tells whether one
 * is present. entry_text takes the arguments from the saved state and passes them to
 * entry_text_with, which picks the format. set_enabled stores that text in the registry or at
 * entry_path, while upgrade_older_entry replaces a file only if it equals a text this code can
 * produce. Registry access is chosen at compile time, paths and formats at run time through
 * PanelPaths. The object holds just a reference to those paths, so they must outlive it.
 */
#include "panel/autostart.hpp"

#include "common/atomic_file.hpp"
#include "panel/launch_arguments.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

// Working byte by byte suits UTF-8, since no byte of a multi-byte character equals one of these
// ASCII signs. The input is read once, so the ampersand of an added entity is not escaped again.
std::string xml_escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

#if defined(_WIN32)
constexpr const char* kRunValueName = "Velquin";

std::wstring wide(const std::string& text)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // in the result, and empty text gives length 0 and an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

HKEY open_run_key()
{
    HKEY key = nullptr;
    // Opens the key or creates it when absent, so switching on also works for a user who has none.
    // The caller must close the returned handle.
    if (RegCreateKeyExW(HKEY_CURRENT_USER,
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
            0,
            nullptr,
            0,
            KEY_QUERY_VALUE | KEY_SET_VALUE,
            nullptr,
            &key,
            nullptr)
        != ERROR_SUCCESS) {
        throw std::runtime_error("cannot open the Run key");
    }
    return key;
}
#endif

} // namespace

// Escapes in two layers, and their order matters: first for the quoted argument, then for the
// entry's string value. "a b$" needs quotes for its blank and becomes "a b\$" inside them, then "a
// b\\$". "100%" becomes "100%%" and stays unquoted, and an empty argument becomes a pair of
// quotes, so that it still counts as one.
std::string desktop_exec_argument(const std::string& argument)
{
    std::string escaped;
    bool needs_quotes = argument.empty();
    for (const char c : argument) {
        if (c == '%') {
            escaped += "%%";
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '\'' || c == '\\' || c == '>' || c == '<' || c == '~'
            || c == '|' || c == '&' || c == ';' || c == '$' || c == '*' || c == '?' || c == '#' || c == '(' || c == ')'
            || c == '`') {
            needs_quotes = true;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    const std::string quoted = needs_quotes ? "\"" + escaped + "\"" : escaped;
    // The entry's string escapes apply before the quoting: every backslash is written twice.
    std::string value;
    for (const char c : quoted) {
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return value;
}

std::string Autostart::pet_program() const
{
    return (fs::path(paths_.ROOT()) / (paths_.IS_WINDOWS() ? "launch_pet.exe" : "launch_pet")).string();
}

std::string Autostart::entry_path() const
{
    const Platform& platform = paths_.platform();
    // Empty because the Windows entry is a registry value, not a file.
    if (paths_.IS_WINDOWS()) {
        return {};
    }
    if (paths_.IS_MAC()) {
        return (fs::path(platform.home) / "Library" / "LaunchAgents" / "org.velquin.Velquin.plist").string();
    }
    std::string config_home = platform.env("XDG_CONFIG_HOME").value_or("");
    // A relative value is treated as unset; otherwise the entry's place would depend on the
    // current folder.
    if (config_home.empty() || !fs::path(config_home).is_absolute()) {
        config_home = (fs::path(platform.home) / ".config").string();
    }
    return (fs::path(config_home) / "autostart" / "velquin.desktop").string();
}

std::string Autostart::entry_text() const
{
    // The arguments are read afresh on each call, so the text can differ from an entry written
    // under earlier settings; upgrade_older_entry looks for that difference.
    return entry_text_with(pet_renderer_arguments(paths_.state()));
}

std::string Autostart::entry_text_with(const std::vector<std::string>& arguments) const
{
    std::string plist_arguments;
    std::string command_arguments;
    for (const std::string& argument : arguments) {
        plist_arguments += "    <string>" + xml_escape(argument) + "</string>\n";
        // Each argument brings its own leading blank, so an empty list leaves the command line
        // ending right after the program.
        command_arguments += " " + desktop_exec_argument(argument);
    }
    if (paths_.IS_MAC()) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n<dict>\n"
               "  <key>Label</key>\n  <string>org.velquin.Velquin</string>\n"
               "  <key>ProgramArguments</key>\n  <array>\n"
               "    <string>"
            + xml_escape(pet_program()) + "</string>\n" + plist_arguments
            + "  </array>\n"
              "  <key>WorkingDirectory</key>\n  <string>"
            + xml_escape(paths_.ROOT())
            + "</string>\n"
              "  <key>RunAtLoad</key>\n  <true/>\n"
              "</dict>\n</plist>\n";
    }
    if (paths_.IS_WINDOWS()) {
        return "\"" + pet_program() + "\"" + command_arguments;
    }
    // An installed pet is started by the name its package puts on PATH; TryExec makes a session skip the entry
    // once the program is gone (after the package is removed) instead of failing on it, and no working folder is
    // named that could vanish with it.
    const std::string program = paths_.IS_FROZEN() ? std::string("velquin") : pet_program();
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velquin\n"
           "Comment=桌面上的陪伴小精灵\n"
           "TryExec="
        + program // a plain path: TryExec takes no quoting
        + "\n"
          "Exec="
        + (paths_.IS_FROZEN() ? program : desktop_exec_argument(program)) + command_arguments
        + "\n"
          "Icon=velquin\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n"
          "X-GNOME-Autostart-Delay=3\n";
}

// Compared byte for byte with files already on disk: a change to this text, even in spacing, would
// stop upgrade_older_entry from recognising them.
std::string Autostart::older_entry_text() const
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velquin\n"
           "Comment=桌面上的陪伴小精灵\n"
           "Exec="
        + desktop_exec_argument(pet_program())
        + " --renderer tavi\n"
          "Path="
        + paths_.ROOT()
        + "\n"
          "Icon=velquin\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

bool Autostart::upgrade_older_entry() const
{
    if (paths_.IS_WINDOWS() || paths_.IS_MAC()) {
        return false; // their entries never named a folder that could break the session
    }
    const fs::path path(entry_path());
    std::error_code ec;
    // symlink_status does not follow links, so an entry that is a symbolic link is left alone, as
    // is a missing one. The size limit of 64 KiB keeps an unrelated large file from being read
    // into memory; a failed size query also ends here.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)) || fs::file_size(path, ec) > 64 * 1024 || ec) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // A file that could not be opened has its fail bit set and stops here, so it is not mistaken
    // for an empty entry.
    if (!in.good() && !in.eof()) {
        return false;
    }
    // Ours: the older form, or the current one with the renderer arguments of another PREFERRED_RENDERER
    // setting (the entry was written before the setting changed).
    const std::string current = entry_text();
    const bool ours =
        text == older_entry_text() || text == entry_text_with({}) || text == entry_text_with({"--renderer", "tavi"});
    // An entry that is already current counts as not rewritten, so true means that the file was
    // replaced.
    if (!ours || text == current) {
        return false;
    }
    atomic_write(path.string(), current, path.filename().string() + ".tmp", 0644);
    return true;
}

bool Autostart::enabled() const
{
#if defined(_WIN32)
    // Opened for reading only and never created, so asking changes nothing. Just the value's
    // presence counts: a command for another folder's pet is reported as enabled too.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS) {
        return false;
    }
    const bool present =
        RegQueryValueExW(key, wide(kRunValueName).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
#else
    std::error_code ec;
    // Follows symbolic links, unlike the test in upgrade_older_entry, and looks at presence, not
    // content. An error counts as not enabled.
    return fs::is_regular_file(entry_path(), ec);
#endif
}

void Autostart::set_enabled(bool on) const
{
#if defined(_WIN32)
    HKEY key = open_run_key();
    LONG result = ERROR_SUCCESS;
    if (on) {
        const std::wstring command = wide(entry_text());
        // The size is in bytes and includes the terminator that REG_SZ data needs: with 2-byte
        // wchar_t a command of 30 characters is stored as 62 bytes.
        result = RegSetValueExW(key,
            wide(kRunValueName).c_str(),
            0,
            REG_SZ,
            reinterpret_cast<const BYTE*>(command.c_str()),
            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        result = RegDeleteValueW(key, wide(kRunValueName).c_str());
        // A value that is already gone is the wanted state, so switching off twice succeeds.
        if (result == ERROR_FILE_NOT_FOUND) {
            result = ERROR_SUCCESS;
        }
    }
    // Closed before the result is examined, so that the throw below does not leak the handle.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        throw std::runtime_error("cannot change the Run key");
    }
#else
    const fs::path path(entry_path());
    if (on) {
        std::error_code ec;
        // The autostart folder may not exist yet in a new home; folders already there are not an
        // error.
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("cannot create " + path.parent_path().string() + ": " + ec.message());
        }
        atomic_write(path.string(), entry_text(), path.filename().string() + ".tmp", 0644);
        return;
    }
    std::error_code ec;
    // Removing a file that does not exist sets no error, so switching off is repeatable here as
    // well.
    fs::remove(path, ec);
    if (ec) {
        throw std::runtime_error("cannot delete " + path.string() + ": " + ec.message());
    }
#endif
}

} // namespace velquin::panel
