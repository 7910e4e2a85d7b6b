/*
 * Runs the preview tool through a caller-supplied function, turns its labelled output lines into a
 * PreviewReport and words the result for the panel. The usual path is preview_size,
 * run_preview_tool, which calls parse_preview_output, and then preview_message. Process launching
 * and file checks come in as callbacks, so the logic here touches neither directly.
 */
#include "panel/action_preview.hpp"

#include "common/number_text.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"

#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace velquin::panel
{

namespace
{

constexpr double kToolSeconds = 45.0;

} // namespace

std::string preview_tool_path(const PanelPaths& paths)
{
    return (std::filesystem::path(paths.ROOT()) / "tools" / "preview_actions").string();
}

int preview_size(const std::string& size_field, const std::optional<std::string>& configured_size)
{
    std::string text = text::trim(size_field);
    if (text.empty()) {
        text = text::trim(configured_size.value_or("155"));
    }
    const auto value = parse_float_text(text);
    long long size = 155;
    if (value && std::isfinite(*value)) {
        // The first clamp keeps huge values within integer range before truncation. "250.9" gives
        // 250, "90" ends as 100 and "1e300" as 320.
        size = truncate(clamp(*value, -1e9, 1e9));
    }
    return static_cast<int>(clamp<long long>(size, 100, 320));
}

PreviewReport parse_preview_output(const std::string& output)
{
    PreviewReport report;
    const struct {
        const char* prefix;
        std::string PreviewReport::*field;
    } labels[] = {
        {"动作预览图:", &PreviewReport::action_image},
        {"动作动态图:", &PreviewReport::animation},
        {"组合动作预览图:", &PreviewReport::sequence_image},
        {"聊天动作预览图:", &PreviewReport::chat_image},
        {"动作切换预览图:", &PreviewReport::transition_image},
        {"动作体检摘要:", &PreviewReport::summary},
    };
    for (const std::string& line : text::split(text::replace_all(output, "\r\n", "\n"), "\n")) {
        for (const auto& label : labels) {
            if (text::starts_with(line, label.prefix)) {
                // The first ':' is the one ending the label, so colons inside a path, as in
                // "C:/a.png", stay in the value.
                report.*label.field = text::trim(line.substr(line.find(':') + 1));
                break;
            }
        }
        // Stopping here keeps later lines, including the error output that run_preview_tool
        // appends, from overwriting values already read.
        if (text::starts_with(line, "动作体检摘要:")) {
            break;
        }
    }
    return report;
}

std::string preview_message(const PreviewReport& report, const std::function<bool(const std::string&)>& exists)
{
    const auto there = [&](const std::string& path) { return !path.empty() && exists(path); };
    std::string message;
    // Tested from the fullest set down: with animation, sequence and chat images but no transition
    // image, the message names only the animation. The action image itself is not checked.
    if (there(report.animation) && there(report.sequence_image) && there(report.chat_image)
        && there(report.transition_image)) {
        message = "动作预览图、组合预览、聊天预览、切换预览和动图已生成：";
    } else if (there(report.animation)) {
        message = "动作预览图和动图已生成：";
    } else if (there(report.sequence_image) && there(report.chat_image)) {
        message = "动作预览图、组合预览和聊天预览已生成：";
    } else {
        message = "动作预览图已生成：";
    }
    message += report.action_image;
    if (!report.summary.empty()) {
        message += "；" + report.summary;
    }
    return message;
}

PreviewReport run_preview_tool(
    const PanelPaths& paths, int size, const std::function<ProcessOutput(const ProcessLaunch&, double)>& run)
{
    const ProcessLaunch launch{preview_tool_path(paths),
        {"--size", std::to_string(size), "--renderer", "tavi", "--check", "--fail-on-unstable"},
        paths.ROOT()};
    const ProcessOutput result = run(launch, kToolSeconds);
    // The line break keeps the first error line from running into an unfinished last output line,
    // where its label would not be recognised.
    const std::string output = result.out + "\n" + result.err;
    const std::string trimmed = text::trim(output);
    if (result.exit_code != 0) {
        throw std::runtime_error(trimmed.empty() ? "动作预览工具运行失败。" : trimmed);
    }
    PreviewReport report = parse_preview_output(output);
    // A zero exit code is not enough: without an action image path the run counts as failed, and
    // the tool's own output becomes the message.
    if (report.action_image.empty()) {
        throw std::runtime_error(trimmed.empty() ? "没有找到生成的预览图路径。" : trimmed);
    }
    return report;
}

} // namespace velquin::panel
