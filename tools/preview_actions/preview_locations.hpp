#pragma once
// Where the tool finds the character and puts its files: the same folders the control panel uses.

#include "common/platform.hpp"

#include <string>

namespace velquin::preview
{

/// The detected platform with the program folder corrected to the parent of `tools/`, where this executable lives.
Platform tool_platform();

/// `tavi` in the program folder.
std::string default_tavi_dir(const Platform& platform);

/// The control panel's preview folder: `.tmp/动作预览` in the program folder for a run from the build tree, the
/// state folder's `动作预览` for a packaged build.
std::string default_preview_dir(const Platform& platform);

} // namespace velquin::preview
