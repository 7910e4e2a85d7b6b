/*
 * Reads the arguments in one pass from left to right and returns the filled options or the first
 * error met. A value may follow `=` or stand as the next argument; the `value` lambda hides the
 * difference and moves the loop index past what it consumes. A repeated option overwrites the
 * earlier one. The size is checked for range here, while the renderer name and the folders only
 * have to be non-empty.
 */
#include "preview_options.hpp"

#include <charconv>
#include <system_error>

namespace velquin::preview
{

namespace
{

/// Whole decimal numbers only: the panel passes "160", and "160px" or "1e2" are typing mistakes worth reporting.
std::optional<int> parse_size(const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [last, error] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so `last != end` catches "160px",
    // while the error code catches text without a leading number and values too large for int.
    if (text.empty() || error != std::errc() || last != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string preview_usage()
{
    return "用法: preview_actions [--size 100..320] [--renderer auto|tavi|puppet|source|model_gf|live2d] [--check] "
           "[--fail-on-unstable]\n"
           "                       [--tavi-dir 角色文件夹] [--output-dir 输出文件夹]\n";
}

std::variant<PreviewOptions, UsageError> parse_preview_arguments(const std::vector<std::string>& args)
{
    PreviewOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inline_value;
        // Splits at the first `=` only, so `--tavi-dir=/a=b` keeps `/a=b` as its value.
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inline_value) {
                return inline_value;
            }
            // "--size --check" lacks the size; it does not ask for a size called "--check".
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                // Moves the index of the outer loop, so each option may call `value` only once; a
                // second call could swallow the following argument.
                return args[++i];
            }
            return std::nullopt;
        };
        if (name == "-h" || name == "--help") {
            // Parsing goes on, so a bad argument after `--help` still returns an error.
            options.help = true;
        } else if (name == "--check" || name == "--fail-on-unstable") {
            if (inline_value) {
                return UsageError{name + " 不带参数值"};
            }
            options.check = true;
            // The `||` keeps the flag set when `--check` comes after `--fail-on-unstable`.
            options.fail_on_unstable = options.fail_on_unstable || name == "--fail-on-unstable";
        } else if (name == "--size") {
            const auto text = value();
            if (!text) {
                return UsageError{"--size 缺少数值"};
            }
            const auto size = parse_size(*text);
            if (!size) {
                return UsageError{"--size 需要整数，收到 \"" + *text + "\""};
            }
            if (*size < MIN_PREVIEW_SIZE || *size > MAX_PREVIEW_SIZE) {
                return UsageError{"--size 需要在 " + std::to_string(MIN_PREVIEW_SIZE) + " 到 "
                    + std::to_string(MAX_PREVIEW_SIZE) + " 之间，收到 " + *text};
            }
            options.size = *size;
        } else if (name == "--renderer" || name == "--tavi-dir" || name == "--output-dir") {
            const auto text = value();
            // `--output-dir=` has an inline value that is present but empty, hence the second
            // test.
            if (!text || text->empty()) {
                return UsageError{name + " 缺少参数值"};
            }
            if (name == "--renderer") {
                options.renderer = *text;
            } else if (name == "--tavi-dir") {
                options.tavi_dir = *text;
            } else {
                options.output_dir = *text;
            }
        } else {
            return UsageError{"未知参数: " + args[i]};
        }
    }
    return options;
}

} // namespace velquin::preview
