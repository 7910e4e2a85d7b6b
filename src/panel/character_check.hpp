#pragma once
// The check the panel runs on a character folder before it becomes CHARACTER_DIR: the action preview tool's pack
// check, with its verdict in the panel's words.

#include "panel/child_process.hpp"
#include "panel/panel_paths.hpp"

#include <functional>
#include <string>

namespace velquin::panel
{

struct CharacterVerdict {
    /// The pet can draw the pack (its actions may still be unsteady); only then is the folder saved.
    bool usable = false;
    /// What the panel shows: the tool's summary, or why the pack cannot be used (the files it looked for).
    std::string message;
};

/// Runs `tools/preview_actions --renderer tavi --check --fail-on-unstable --tavi-dir FOLDER` (the sheets go to
/// `角色检查` in the preview folder, at most 45 s, in the program folder). Exit 0: usable and steady; 3: usable,
/// an action unsteady; anything else (or a run that failed): not usable.
CharacterVerdict check_character_folder(const PanelPaths& paths,
    const std::string& folder,
    const std::function<ProcessOutput(const ProcessLaunch&, double)>& run);

} // namespace velquin::panel
