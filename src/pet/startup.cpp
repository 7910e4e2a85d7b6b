/*
 * Takes the pet from its command line to an exit code. Arguments are parsed first, and help, usage
 * errors and the control panel end the run before the image library is checked. Then the
 * configuration is loaded and a plan made, which may itself end the run, write a preview image or
 * open the pet window. The parts that differ between programs come in as hooks, and an empty hook
 * gives a message instead of a call. A chat log import may run beside all this, started once the
 * plan is known to go on.
 */
#include "pet/startup.hpp"

#include "channel/state_paths.hpp"
#include "chat/chat_history.hpp"
#include "common/console.hpp"
#include "common/text.hpp"
#include "pet/chat_log_import.hpp"
#include "pet/config.hpp"
#include "pet/launch_options.hpp"
#include "pet/launch_plan.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

void print(const std::vector<StartupLine>& lines)
{
    for (const StartupLine& line : lines) {
        if (line.kind == StartupLine::Kind::Debug) {
            console::debug(line.text);
        } else {
            console::info(line.text);
        }
    }
}

/// Starts importing the chat log the plan names beside the pet's start; the import says how it went when it ends,
/// and a failure leaves the pet without tone samples.
std::shared_ptr<ChatLogImport> start_planned_chat_log(const ChatLogRequest& chat_log, const StartupHooks& hooks)
{
    if (chat_log.path.empty()) {
        return nullptr;
    }
    if (!hooks.load_chat_history) {
        // The missing importer is reported in the same way as an import's own result, and the
        // start goes on without samples.
        report_chat_log_import(chat_log, nullptr, "此程序未包含聊天记录导入");
        return nullptr;
    }
    return std::make_shared<ChatLogImport>(chat_log, hooks.load_chat_history);
}

int write_preview(const LaunchPlan& plan, const StartupHooks& hooks)
{
    if (!hooks.render_preview) {
        console::error("此程序未包含预览图导出");
        return 1;
    }
    // Rendering errors become a message and exit code 1 here, since the caller's handler catches
    // only ConfigError.
    try {
        hooks.render_preview(plan.renderer, *plan.preview_output, plan.preview_action);
    } catch (const std::exception& error) {
        console::error(error.what());
        return 1;
    }
    console::info("预览图已保存: " + *plan.preview_output);
    return 0;
}

} // namespace

ChatLogResult import_chat_log(const ChatLogRequest& request)
{
    auto history = std::make_shared<ChatHistory>(request.path, request.self_name, request.partner_name, request.stop);
    ChatLogResult result;
    result.enabled = history->enabled();
    result.summary = history->summary();
    result.partner_name = history->partner_name();
    // The pointer is moved last; the reads above go through it and would meet a null pointer
    // afterwards.
    result.history = std::move(history);
    return result;
}

// A positive option wins over both switches, and ultra_smooth over extra_smooth; zero or less
// counts as not given. An option of 5 is raised to 15.
int resolve_fps(long long fps_option, bool ultra_smooth, bool extra_smooth)
{
    long long fps = 60;
    if (fps_option > 0) {
        fps = fps_option;
    } else if (ultra_smooth) {
        fps = 120;
    } else if (extra_smooth) {
        fps = 75;
    }
    // A huge request cannot tick faster than the 12 ms floor anyway; keep it in int range for the report.
    return static_cast<int>(std::clamp(fps, 15LL, 1'000'000LL));
}

int refresh_interval_ms(int fps)
{
    // Whole milliseconds, rounded down: 60 fps gives 16, 75 gives 13, and 120 gives 8, which is
    // raised to 12. The inner max keeps a zero from dividing.
    return std::max(12, 1000 / std::max(1, fps));
}

int run_launch_pet(
    const std::vector<std::string>& args, const Platform& platform, const StartupHooks& hooks, const std::string& prog)
{
    // The caller switched the console to UTF-8.
    const ParseOutcome parsed = parse_args(args, prog);
    if (parsed.kind == ParseOutcome::Kind::Help) {
        console::info(text::trim_right(parsed.message));
        return 0;
    }
    if (parsed.kind == ParseOutcome::Kind::UsageError) {
        console::error(parsed.message);
        return 2;
    }
    const LaunchOptions& options = parsed.options;
    // Handled before the image library check, so the panel opens even where that library is
    // absent.
    if (options.control_panel) {
        if (!hooks.control_panel) {
            console::error("控制面板未包含在此程序中");
            return 1;
        }
        return hooks.control_panel(args);
    }
    // The first test catches an unset hook, which would throw if called.
    if (!hooks.image_library_usable || !hooks.image_library_usable()) {
        console::error("图像库不可用：请先安装 libpng（例如 sudo apt-get install libpng16-16）后再启动。");
        return 1;
    }
    const LaunchSwitches switches = launch_switches(options, platform);
    // Has to come before the first debug line just below, or the switch would not apply to it.
    console::set_debug(switches.debug);
    console::debug("启动参数: " + describe_options(options));

    const StatePaths paths(platform);
    try {
        const PetConfig config = PetConfig::load(paths);
        LaunchPlan plan = plan_launch(
            options, switches, platform, config, paths, LaunchProbes{hooks.inspect_live2d, hooks.renderer_available});
        // Printed before the exit code is looked at, so a plan that ends the run still tells the
        // user why.
        print(plan.report);
        if (plan.exit_code) {
            return *plan.exit_code;
        }
        plan.launch.chat_history = start_planned_chat_log(plan.chat_log, hooks);
        if (plan.preview_output) {
            // A preview is over in a moment; its console keeps the import's lines before its own.
            if (plan.launch.chat_history) {
                // The pointer is null when no log was named or no importer exists, so there is
                // nothing to wait for.
                plan.launch.chat_history->wait();
            }
            return write_preview(plan, hooks);
        }
        console::info("[启动信息] 刷新率=" + std::to_string(plan.launch.fps) + "fps");
        if (!hooks.run_pet) {
            console::info("启动Velquin失败: 此程序未包含宠物窗口");
            return 1;
        }
        return hooks.run_pet(plan.launch);
    } catch (const ConfigError& error) {
        // Covers loading, planning and the pet's own run; other exception types pass on to the
        // caller.
        console::error(error.what());
        return 1;
    }
}

} // namespace velquin
