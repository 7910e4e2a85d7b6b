#pragma once
// The pet program's command line: long options only, unambiguous prefixes accepted, "--opt value" and
// "--opt=value" forms, optional-value options, -h/--help.

#include <optional>
#include <string>
#include <vector>

namespace velquin
{

struct LaunchOptions {
    std::string renderer = "auto";
    /// The mode `auto` stands for when PREFERRED_RENDERER names none: lets a fixed launcher (the menu entry) start
    /// the built-in character and still honour the setting.
    std::string default_renderer = "auto";
    long long size = 0;
    std::optional<std::string> preview;
    std::string preview_action = "look";
    long long fps = 0;
    bool ultra_smooth = false;
    bool extra_smooth = false;
    bool no_chat = false;
    bool no_reminder = false;
    bool no_ai = false;
    // Optional-value options: absent when not given, "" when given without a value.
    std::optional<std::string> source_dir;
    std::optional<std::string> tavi_dir;
    std::optional<std::string> model_dir;
    std::optional<std::string> live2d_dir;
    bool debug = false;
    std::optional<std::string> chat_log;
    std::optional<std::string> chat_self;
    std::optional<std::string> chat_partner;
    std::optional<long long> x;
    std::optional<long long> y;
    bool force_visible = false;
    bool fallback_window = false;
    bool control_panel = false;
};

struct ParseOutcome {
    enum class Kind { Options, Help, UsageError };
    Kind kind = Kind::Options;
    LaunchOptions options;
    /// Help text for Help; "usage line\nprog: error: message" for UsageError.
    std::string message;
};

/// The renderer modes the command line accepts, in the order shown in the help.
const std::vector<std::string>& renderer_modes();

/// Parses the arguments after the program name. `prog` is the program's name as shown in usage lines.
ParseOutcome parse_args(const std::vector<std::string>& args, const std::string& prog = "launch_pet");

/// Every option's destination name and value, for the debug line.
std::string describe_options(const LaunchOptions& options);

} // namespace velquin
