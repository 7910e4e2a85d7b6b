#pragma once
// Starting the pet with the desktop session: an XDG autostart entry on Linux, a LaunchAgent on macOS, the per-user
// Run key on Windows. Turning it off removes exactly what turning it on added.

#include "panel/panel_paths.hpp"

#include <string>
#include <vector>

namespace velquin::panel
{

class Autostart
{
public:
    explicit Autostart(const PanelPaths& paths)
        : paths_(paths)
    {
    }

    /// The file that holds the entry: `$XDG_CONFIG_HOME/autostart/velquin.desktop` (`~/.config` when that is unset
    /// or not absolute), `~/Library/LaunchAgents/org.velquin.Velquin.plist` on macOS; empty on Windows.
    std::string entry_path() const;
    /// The entry's exact content, starting the program folder's pet with `pet_renderer_arguments`
    /// (`--renderer tavi` unless PREFERRED_RENDERER is set).
    std::string entry_text() const;

    bool enabled() const;
    /// Writes or removes the entry. Throws std::runtime_error with the reason.
    void set_enabled(bool on) const;
    /// The pet's start: an XDG entry exactly as an older Velquin wrote it for this program folder (with a working
    /// folder and no TryExec, which break the session's autostart once the program is gone), or as written before
    /// PREFERRED_RENDERER was set or cleared, is rewritten as `entry_text()`. Any other entry (edited by the user, or
    /// another folder's pet) stays as it is. True when it rewrote; throws std::runtime_error when the rewrite failed.
    bool upgrade_older_entry() const;

private:
    std::string pet_program() const;
    std::string entry_text_with(const std::vector<std::string>& arguments) const;
    /// The entry the first start-at-login switch wrote.
    std::string older_entry_text() const;
    const PanelPaths& paths_;
};

/// `argument` quoted for the Exec key of a desktop entry when it needs it ("%" doubled in any case).
std::string desktop_exec_argument(const std::string& argument);

} // namespace velquin::panel
