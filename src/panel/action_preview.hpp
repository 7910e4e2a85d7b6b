#pragma once
// Running the action preview tool for the panel and reading its report.

#include "panel/child_process.hpp"
#include "panel/panel_paths.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velquin::panel
{

/// The files a preview run reported, each as given after its label.
struct PreviewReport {
    std::string action_image;
    std::string animation;
    std::string sequence_image;
    std::string chat_image;
    std::string transition_image;
    std::string summary;
};

/// `tools/preview_actions` of the program folder.
std::string preview_tool_path(const PanelPaths& paths);

/// The size the tool renders at: the size field (trimmed), or when empty the configured size text (default
/// "155"), read as a real number and truncated (155 when unusable), bounded to 100..320.
int preview_size(const std::string& size_field, const std::optional<std::string>& configured_size);

/// Reads the report lines in order; a later line with the same label wins; reading stops at the summary line.
PreviewReport parse_preview_output(const std::string& output);

/// The panel's message for a finished run; `exists` tells which reported files are there.
std::string preview_message(const PreviewReport& report, const std::function<bool(const std::string&)>& exists);

/// Runs the tool (`--size N --renderer tavi --check --fail-on-unstable`, at most 45 s, in the program folder) and
/// returns its report. Throws std::runtime_error with the message the panel shows when the run fails.
PreviewReport run_preview_tool(
    const PanelPaths& paths, int size, const std::function<ProcessOutput(const ProcessLaunch&, double)>& run);

} // namespace velquin::panel
