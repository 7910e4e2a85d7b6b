/*
 * Judges a character folder by running the preview tool on it and turning exit code and output
 * into a verdict with a message. The runner is passed in, and an exception from it becomes a
 * negative verdict.
 */
#include "panel/character_check.hpp"

#include "common/text.hpp"
#include "panel/action_preview.hpp"

#include <filesystem>
#include <stdexcept>

namespace velquin::panel
{

namespace
{

constexpr double kCheckSeconds = 45.0;

} // namespace

CharacterVerdict check_character_folder(const PanelPaths& paths,
    const std::string& folder,
    const std::function<ProcessOutput(const ProcessLaunch&, double)>& run)
{
    const std::string sheets = (std::filesystem::path(paths.PREVIEW_DIR()) / "角色检查").string();
    const ProcessLaunch launch{preview_tool_path(paths),
        {"--renderer", "tavi", "--check", "--fail-on-unstable", "--tavi-dir", folder, "--output-dir", sheets},
        paths.ROOT()};
    ProcessOutput result;
    try {
        result = run(launch, kCheckSeconds);
    } catch (const std::exception& error) {
        return {false, std::string("角色检查没有运行：") + error.what()};
    }
    const std::string summary = parse_preview_output(result.out).summary;
    // Code 3 still accepts the folder but adds the note about unstable actions; other codes reject
    // it.
    if (result.exit_code == 0 || result.exit_code == 3) {
        const std::string found = text::trim(summary.empty() ? std::string() : summary);
        return {true,
            (result.exit_code == 0 ? "角色文件夹可以使用" : "角色文件夹可以使用，但有动作不稳")
                + (found.empty() ? std::string() : "（" + found + "）")};
    }
    // Error output comes before normal output, and the exit code is named only when both are
    // blank.
    const std::string why = text::trim(result.err + "\n" + result.out);
    return {false,
        "角色文件夹不能用：" + (why.empty() ? "角色检查失败（退出码 " + std::to_string(result.exit_code) + "）" : why)};
}

} // namespace velquin::panel
