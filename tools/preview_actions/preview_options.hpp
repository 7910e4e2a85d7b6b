#pragma once
// The command line of preview_actions. Parsing is separate from running so that a bad argument is reported before
// anything is rendered or written.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velquin::preview
{

inline constexpr int MIN_PREVIEW_SIZE = 100;
inline constexpr int MAX_PREVIEW_SIZE = 320;
inline constexpr int DEFAULT_PREVIEW_SIZE = 155;

struct PreviewOptions {
    int size = DEFAULT_PREVIEW_SIZE;
    std::string renderer = "tavi";
    bool check = false;
    bool fail_on_unstable = false;
    std::optional<std::string> tavi_dir; ///< absent: the program folder's `tavi`
    std::optional<std::string> output_dir; ///< absent: the preview folder the control panel opens
    bool help = false;
};

/// A message for standard error; the caller exits non-zero.
struct UsageError {
    std::string message;
};

/// Reads the arguments after the program name. `--fail-on-unstable` implies `--check`: failing on unsteady motion
/// needs the measurement.
std::variant<PreviewOptions, UsageError> parse_preview_arguments(const std::vector<std::string>& args);

std::string preview_usage();

} // namespace velquin::preview
