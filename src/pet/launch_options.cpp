/*
 * Turns command-line tokens into LaunchOptions, driven by one static table of options that also
 * feeds the usage and help texts. The parser classifies each token, looks up its table row,
 * gathers a value as the row's kind demands and hands both to assign, which finds the field by the
 * row's dest. Lookup and assignment report bad input by throwing UsageError, which parse_args
 * catches and turns into an outcome carrying the usage text and the message. A new option needs
 * its table row and a matching branch or map entry in assign; the debug line is a separate,
 * hand-written list.
 */
#include "pet/launch_options.hpp"

#include "common/text.hpp"
#include "pet/config.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace velquin
{

namespace
{

// The kind settles how a value is gathered: Flag refuses one, Integer, Choice and Text demand one,
// OptionalText may go without, and Help ends the parse at once.
enum class Kind { Flag, Integer, Choice, Text, OptionalText, Help };

struct OptionSpec {
    std::string name; // "--renderer"
    // Links the row to its field in assign, so the spelling must match there; in upper case it is
    // also the value's placeholder in the help.
    std::string dest;
    Kind kind;
    // When empty, the help lists the option without a description.
    std::string help;
};

// The example in the platform's own path style.
#ifdef _WIN32
constexpr const char* PREVIEW_HELP = "导出一张预览图，例如 C:\\temp\\preview.png";
#else
constexpr const char* PREVIEW_HELP = "导出一张预览图，例如 /tmp/preview.png";
#endif

// The help row must stay first, because find_option returns element 0 for "-h". The order of the
// rows is the order shown in the usage and help texts. The vector is static and never changes, so
// the pointers find_option hands out stay valid.
const std::vector<OptionSpec>& option_specs()
{
    static const std::vector<OptionSpec> specs = {
        {"--help", "help", Kind::Help, "显示帮助并退出"},
        {"--renderer", "renderer", Kind::Choice, "选择角色来源"},
        {"--default-renderer", "default_renderer", Kind::Choice, "没有设置 PREFERRED_RENDERER 时使用的角色来源"},
        {"--size", "size", Kind::Integer, "角色显示高度（默认读取 pet_config.ini）"},
        {"--preview", "preview", Kind::Text, PREVIEW_HELP},
        {"--preview-action", "preview_action", Kind::Text, ""},
        {"--fps", "fps", Kind::Integer, "每秒帧率（默认60，越高越顺但越容易频繁重绘）"},
        {"--ultra-smooth", "ultra_smooth", Kind::Flag, "超丝滑 120fps"},
        {"--extra-smooth", "extra_smooth", Kind::Flag, "更丝滑 75fps"},
        {"--no-chat", "no_chat", Kind::Flag, "关闭自动提醒"},
        {"--no-reminder", "no_reminder", Kind::Flag, "关闭自动提醒"},
        {"--no-ai", "no_ai", Kind::Flag, "关闭AI回复"},
        {"--source-dir", "source_dir", Kind::OptionalText, "指定source目录"},
        {"--tavi-dir", "tavi_dir", Kind::OptionalText, "指定tavi目录"},
        {"--model-dir", "model_dir", Kind::OptionalText, "指定model_gf目录"},
        {"--live2d-dir", "live2d_dir", Kind::OptionalText, "指定Live2D模型目录"},
        {"--debug", "debug", Kind::Flag, "输出启动调试信息"},
        {"--chat-log", "chat_log", Kind::OptionalText, "导入聊天记录文件路径（txt/json/html 文件/目录/zip）"},
        {"--chat-self", "chat_self", Kind::OptionalText, "聊天记录里你自己的名字"},
        {"--chat-partner", "chat_partner", Kind::OptionalText, "聊天记录里对方名字"},
        {"--x", "x", Kind::Integer, "初始X坐标"},
        {"--y", "y", Kind::Integer, "初始Y坐标"},
        {"--force-visible", "force_visible", Kind::Flag, "禁用透明窗口，方便Mac排查显示问题"},
        {"--fallback-window", "fallback_window", Kind::Flag, "强制使用备用窗口（不用Qt透明窗口）"},
        {"--control-panel", "control_panel", Kind::Flag, "打开Velquin控制面板"},
    };
    return specs;
}

// Goes through unsigned char because std::toupper is undefined for negative char values.
std::string upper(const std::string& s)
{
    std::string out = s;
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Serves two callers: the help wants bare names joined by commas, the invalid-choice error wants
// them quoted.
std::string choices_text(const char* separator, bool quote)
{
    std::string out;
    for (const auto& mode : renderer_modes()) {
        if (!out.empty()) {
            out += separator;
        }
        out += quote ? "'" + mode + "'" : mode;
    }
    return out;
}

// The option as the help shows it: "--size SIZE" for a required value, "--chat-log [CHAT_LOG]" for
// one that may be left out, and the accepted modes in braces for a choice.
std::string invocation(const OptionSpec& spec)
{
    switch (spec.kind) {
    case Kind::Help:
        return "-h, --help";
    case Kind::Flag:
        return spec.name;
    case Kind::Choice:
        return spec.name + " {" + choices_text(",", false) + "}";
    case Kind::Integer:
    case Kind::Text:
        return spec.name + " " + upper(spec.dest);
    case Kind::OptionalText:
        return spec.name + " [" + upper(spec.dest) + "]";
    }
    return spec.name;
}

// Wraps before an item that would take the line past 100 bytes, and aligns continuation lines
// under the first item. For "launch_pet" the prefix "usage: launch_pet" is 17 long, so a new line
// starts with 17 spaces and the item's own leading space makes 18.
std::string usage_text(const std::string& prog)
{
    std::string usage = "usage: " + prog;
    const std::string indent(usage.size() + 1, ' ');
    std::size_t line_length = usage.size();
    for (const auto& spec : option_specs()) {
        std::string item = spec.kind == Kind::Help ? "[-h]" : "[" + invocation(spec) + "]";
        if (line_length + 1 + item.size() > 100) {
            usage += "\n" + indent.substr(1);
            line_length = indent.size() - 1;
        }
        usage += " " + item;
        line_length += 1 + item.size();
    }
    return usage;
}

std::string help_text(const std::string& prog)
{
    std::ostringstream os;
    os << usage_text(prog) << "\n\nVelquin启动器\n\noptions:\n";
    for (const auto& spec : option_specs()) {
        const std::string head = "  " + invocation(spec);
        // Descriptions start at column 24. A head of up to 22 bytes shares the line and keeps at
        // least two spaces of gap: "  --size SIZE" is 13 long and gets 11. "  --chat-log
        // [CHAT_LOG]" is 23 long, so its description moves to the next line.
        if (spec.help.empty()) {
            os << head << "\n";
        } else if (head.size() <= 22) {
            os << head << std::string(24 - head.size(), ' ') << spec.help << "\n";
        } else {
            os << head << "\n" << std::string(24, ' ') << spec.help << "\n";
        }
    }
    return os.str();
}

// Lets "--x -5" pass a negative coordinate instead of reading "-5" as an option. Accepts "-5",
// "-1.5" and "-.5"; rejects "-", "-5." and "-1e3".
bool looks_like_negative_number(const std::string& arg)
{
    if (arg.size() < 2 || arg[0] != '-') {
        return false;
    }
    std::size_t i = 1;
    std::size_t digits = 0;
    while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) {
        ++i;
        ++digits;
    }
    if (i == arg.size()) {
        return digits > 0;
    }
    if (arg[i] != '.') {
        return false;
    }
    ++i;
    std::size_t fraction = 0;
    while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) {
        ++i;
        ++fraction;
    }
    return i == arg.size() && fraction > 0;
}

/// Whether a token is taken as an option (and so cannot be an option's value).
bool is_option_token(const std::string& arg)
{
    if (arg.size() < 2 || arg[0] != '-') {
        return false;
    }
    if (looks_like_negative_number(arg)) {
        return false;
    }
    // A single-dash token containing a space counts as plain text, so it can be a value; one
    // starting with "--" stays an option even with spaces.
    return arg.find(' ') == std::string::npos || arg.rfind("--", 0) == 0;
}

// Not derived from std::exception, so only a handler naming this type, as in parse_args, catches
// it by type.
struct UsageError {
    std::string message;
};

/// Finds the option a token names: exact, then unique prefix. Throws UsageError when ambiguous.
const OptionSpec* find_option(const std::string& name)
{
    if (name == "-h") {
        return &option_specs()[0];
    }
    // The exact pass must come before the prefix pass: "--preview" is also a prefix of
    // "--preview-action" and would otherwise be ambiguous.
    for (const auto& spec : option_specs()) {
        if (spec.name == name) {
            return &spec;
        }
    }
    // Prefixes need at least one character after the dashes, since a bare "--" would match the
    // whole table.
    if (name.rfind("--", 0) != 0 || name.size() < 3) {
        return nullptr;
    }
    // "--si" matches just "--size", while "--no" matches "--no-chat", "--no-reminder" and
    // "--no-ai" and is refused.
    std::vector<const OptionSpec*> matches;
    for (const auto& spec : option_specs()) {
        if (spec.name.rfind(name, 0) == 0) {
            matches.push_back(&spec);
        }
    }
    if (matches.size() > 1) {
        std::string names;
        for (const auto* m : matches) {
            names += (names.empty() ? "" : ", ") + m->name;
        }
        throw UsageError{"ambiguous option: " + name + " could match " + names};
    }
    return matches.empty() ? nullptr : matches.front();
}

// The caller must supply a value for kinds other than Flag and OptionalText, as it is dereferenced
// unchecked. Giving an option twice keeps the later value.
void assign(LaunchOptions& options, const OptionSpec& spec, const std::optional<std::string>& value)
{
    const auto integer = [&]() -> long long {
        const auto parsed = parse_int_text(*value);
        if (!parsed) {
            throw UsageError{"argument " + spec.name + ": invalid int value: '" + *value + "'"};
        }
        return *parsed;
    };
    // Looked up with at(), so a Flag row without an entry here throws std::out_of_range, which
    // parse_args does not catch. The same holds for the OptionalText map below.
    const std::map<std::string, bool*> flags = {
        {"ultra_smooth", &options.ultra_smooth},
        {"extra_smooth", &options.extra_smooth},
        {"no_chat", &options.no_chat},
        {"no_reminder", &options.no_reminder},
        {"no_ai", &options.no_ai},
        {"debug", &options.debug},
        {"force_visible", &options.force_visible},
        {"fallback_window", &options.fallback_window},
        {"control_panel", &options.control_panel},
    };
    const std::map<std::string, std::optional<std::string>*> optional_texts = {
        {"source_dir", &options.source_dir},
        {"tavi_dir", &options.tavi_dir},
        {"model_dir", &options.model_dir},
        {"live2d_dir", &options.live2d_dir},
        {"chat_log", &options.chat_log},
        {"chat_self", &options.chat_self},
        {"chat_partner", &options.chat_partner},
    };
    if (spec.kind == Kind::Flag) {
        *flags.at(spec.dest) = true;
    } else if (spec.kind == Kind::OptionalText) {
        *optional_texts.at(spec.dest) = value.value_or("");
    } else if (spec.dest == "renderer" || spec.dest == "default_renderer") {
        // The comparison is case-sensitive: "live2d" is accepted, "Live2D" is not.
        const auto& modes = renderer_modes();
        if (std::find(modes.begin(), modes.end(), *value) == modes.end()) {
            throw UsageError{"argument " + spec.name + ": invalid choice: '" + *value + "' (choose from "
                + choices_text(", ", true) + ")"};
        }
        (spec.dest == "renderer" ? options.renderer : options.default_renderer) = *value;
    } else if (spec.dest == "size") {
        options.size = integer();
    } else if (spec.dest == "fps") {
        options.fps = integer();
    } else if (spec.dest == "x") {
        options.x = integer();
    } else if (spec.dest == "y") {
        options.y = integer();
    } else if (spec.dest == "preview") {
        options.preview = *value;
    } else if (spec.dest == "preview_action") {
        options.preview_action = *value;
    }
}

} // namespace

const std::vector<std::string>& renderer_modes()
{
    static const std::vector<std::string> modes = {"auto", "live2d", "puppet", "tavi", "source", "model_gf"};
    return modes;
}

// Read the options only when the outcome's kind is Options: after an error they hold whatever was
// assigned before it. Tokens are handled left to right, so "--size abc --help" reports the bad
// number, while "stray --help" shows the help.
ParseOutcome parse_args(const std::vector<std::string>& args, const std::string& prog)
{
    ParseOutcome outcome;
    // Collected rather than thrown at once, so one message can name them all; an error in a later
    // option is reported instead of them.
    std::vector<std::string> unrecognized;
    try {
        bool options_ended = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // There are no positional arguments: a bare token, or anything after "--", ends up as
            // unrecognized.
            if (options_ended || !is_option_token(arg)) {
                unrecognized.push_back(arg);
                continue;
            }
            if (arg == "--") {
                options_ended = true;
                continue;
            }
            std::string name = arg;
            std::optional<std::string> explicit_value;
            // The whole token is tried first, then the part before the first "=". So
            // "--chat-self=a=b" yields the value "a=b", and "--preview=" yields an empty value
            // rather than a missing one.
            const OptionSpec* spec = find_option(arg);
            if (!spec) {
                if (const auto eq = arg.find('='); eq != std::string::npos) {
                    name = arg.substr(0, eq);
                    explicit_value = arg.substr(eq + 1);
                    spec = find_option(name);
                }
            }
            if (!spec) {
                unrecognized.push_back(arg);
                continue;
            }
            if (spec->kind == Kind::Help) {
                if (explicit_value) {
                    throw UsageError{"argument -h/--help: ignored explicit argument '" + *explicit_value + "'"};
                }
                outcome.kind = ParseOutcome::Kind::Help;
                outcome.message = help_text(prog);
                return outcome;
            }
            if (spec->kind == Kind::Flag) {
                if (explicit_value) {
                    throw UsageError{
                        "argument " + spec->name + ": ignored explicit argument '" + *explicit_value + "'"};
                }
                assign(outcome.options, *spec, std::nullopt);
                continue;
            }
            std::optional<std::string> value = explicit_value;
            // Takes the next token only if it is not itself an option, and advances i so the loop
            // does not see it again. "--preview --debug" therefore leaves the preview without a
            // value and fails just below.
            if (!value && i + 1 < args.size() && !is_option_token(args[i + 1]) && args[i + 1] != "--") {
                value = args[++i];
            }
            if (!value && spec->kind != Kind::OptionalText) {
                throw UsageError{"argument " + spec->name + ": expected one argument"};
            }
            assign(outcome.options, *spec, value);
        }
        if (!unrecognized.empty()) {
            throw UsageError{"unrecognized arguments: " + text::join(unrecognized, " ")};
        }
    } catch (const UsageError& error) {
        outcome.kind = ParseOutcome::Kind::UsageError;
        outcome.message = usage_text(prog) + "\n" + prog + ": error: " + error.message;
    }
    return outcome;
}

// Text is quoted so that an option given as empty prints '' and one not given prints None.
std::string describe_options(const LaunchOptions& o)
{
    const auto text_value = [](const std::optional<std::string>& v) {
        return v ? "'" + *v + "'" : std::string("None");
    };
    const auto int_value = [](const std::optional<long long>& v) {
        return v ? std::to_string(*v) : std::string("None");
    };
    const auto flag = [](bool v) { return std::string(v ? "True" : "False"); };
    std::ostringstream os;
    os << "renderer='" << o.renderer << "', size=" << o.size << ", preview=" << text_value(o.preview)
       << ", preview_action='" << o.preview_action << "', fps=" << o.fps << ", ultra_smooth=" << flag(o.ultra_smooth)
       << ", extra_smooth=" << flag(o.extra_smooth) << ", no_chat=" << flag(o.no_chat)
       << ", no_reminder=" << flag(o.no_reminder) << ", no_ai=" << flag(o.no_ai)
       << ", source_dir=" << text_value(o.source_dir) << ", tavi_dir=" << text_value(o.tavi_dir)
       << ", model_dir=" << text_value(o.model_dir) << ", live2d_dir=" << text_value(o.live2d_dir)
       << ", debug=" << flag(o.debug) << ", chat_log=" << text_value(o.chat_log)
       << ", chat_self=" << text_value(o.chat_self) << ", chat_partner=" << text_value(o.chat_partner)
       << ", x=" << int_value(o.x) << ", y=" << int_value(o.y) << ", force_visible=" << flag(o.force_visible)
       << ", fallback_window=" << flag(o.fallback_window) << ", control_panel=" << flag(o.control_panel);
    return os.str();
}

} // namespace velquin
