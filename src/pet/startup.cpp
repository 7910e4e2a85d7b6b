#include "pet/startup.hpp"

#include "chat/chat_history.hpp"
#include "common/console.hpp"
#include "common/text.hpp"
#include "pet/config.hpp"
#include "pet/launch_options.hpp"
#include "pet/state_paths.hpp"
#include "render/image_prep.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

constexpr const char* kNoAssetsMessage = "没有可用角色素材，请放入 tavi、assets/source 或 assets/model_gf";
constexpr const char* kNoLive2DRuntime = "缺少Live2D运行时桥接模块";

std::string folder_text(const std::optional<std::string>& folder)
{
    return folder ? *folder : "无";
}

/// The first non-empty of: the option, the environment variable when it exists (even empty), else the key.
std::optional<std::string> option_env_or_key(const std::optional<std::string>& option,
    const Platform& platform,
    const char* env_name,
    const PetConfig& config,
    const char* key)
{
    if (option && !option->empty()) {
        return option;
    }
    if (const auto env = platform.env(env_name)) {
        return env->empty() ? std::nullopt : env;
    }
    const std::string value = config.text(key, "");
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

std::string resolve_mode(const std::string& option, const PetConfig& config)
{
    if (option != "auto") {
        return option;
    }
    const std::string preferred = text::lower(text::trim(config.text("PREFERRED_RENDERER", "auto")));
    const auto& modes = renderer_modes();
    return std::find(modes.begin(), modes.end(), preferred) == modes.end() ? "auto" : preferred;
}

std::string option_or_key(const std::optional<std::string>& option, const PetConfig& config, const char* key)
{
    if (option && !option->empty()) {
        return *option;
    }
    return config.text(key, "");
}

} // namespace

ChatLogResult import_chat_log(const ChatLogRequest& request)
{
    auto history = std::make_shared<ChatHistory>(request.path, request.self_name, request.partner_name);
    ChatLogResult result;
    result.enabled = history->enabled();
    result.summary = history->summary();
    result.partner_name = history->partner_name();
    result.history = std::move(history);
    return result;
}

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
    return std::max(12, 1000 / std::max(1, fps));
}

int run_launch_pet(
    const std::vector<std::string>& args, const Platform& platform, const StartupHooks& hooks, const std::string& prog)
{
    // 1. (the caller switched the console to UTF-8)
    // 2. Command line.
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
    if (options.control_panel) {
        if (!hooks.control_panel) {
            console::error("控制面板未包含在此程序中");
            return 1;
        }
        return hooks.control_panel(args);
    }

    // 3. Image library, then the switches that also come from the environment.
    if (!hooks.image_library_usable || !hooks.image_library_usable()) {
        console::error("图像库不可用：请先安装 libpng（例如 sudo apt-get install libpng16-16）后再启动。");
        return 1;
    }
    const bool debug = options.debug || _to_bool(platform.env("PET_DEBUG"), false);
    const bool force_visible = options.force_visible || _to_bool(platform.env("PET_FORCE_VISIBLE"), false);
    const bool force_fallback = options.fallback_window || _to_bool(platform.env("PET_FORCE_FALLBACK_WINDOW"), false);
    console::set_debug(debug);
    console::debug("启动参数: " + describe_options(options));

    const StatePaths paths(platform);
    try {
        // 4. Configuration and render mode.
        const PetConfig config = PetConfig::load(paths);
        std::string mode = resolve_mode(options.renderer, config);

        // 5. Live2D folder; the model check runs every time so its reason is ready for the message below.
        std::optional<std::string> live2d_dir =
            option_env_or_key(options.live2d_dir, platform, "PET_LIVE2D_DIR", config, "LIVE2D_MODEL_DIR");
        if (!live2d_dir) {
            live2d_dir = paths._image_path({"tavi", "live2d"});
        }
        live2d_dir = _normalize_path(live2d_dir, paths);
        Live2DReadiness live2d;
        if (hooks.inspect_live2d) {
            live2d = hooks.inspect_live2d(live2d_dir);
        } else {
            live2d.missing_files = {"*.model3.json"};
        }

        // 6. Live2D requested but unusable: fall back to the pose pictures.
        if (mode == "live2d" && !(live2d.model_ready && live2d.runtime_present)) {
            const std::string reason = live2d.model_ready ? kNoLive2DRuntime : text::join(live2d.missing_files, ", ");
            console::info("[启动信息] Live2D暂不可用（" + reason + "），自动使用PNG角色");
            mode = "tavi";
        }

        // 7. Layered model folder.
        std::optional<std::string> model_dir = _normalize_path(
            option_env_or_key(options.model_dir, platform, "PET_MODEL_DIR", config, "MODEL_GF_DIR"), paths);
        if (!model_dir) {
            for (const char* fallback : {"model_gf_clean", "model_gf"}) {
                const std::string candidate = paths._image_path({"assets", fallback});
                std::error_code ec;
                if (fs::is_directory(candidate, ec)) {
                    model_dir = candidate;
                    break;
                }
            }
        }
        console::debug("模型目录解析: " + folder_text(model_dir));

        // 8. Size.
        const long long size = options.size > 0 ? options.size : config.integer("PET_SIZE", 160);

        // 9. Report line.
        std::optional<std::string> character_folder;
        if (mode == "live2d") {
            character_folder = live2d_dir;
        } else if (mode == "tavi" || mode == "puppet") {
            character_folder =
                options.tavi_dir && !options.tavi_dir->empty() ? *options.tavi_dir : paths._image_path({"tavi"});
        } else {
            character_folder = model_dir;
        }
        console::info("[启动信息] 当前渲染器=" + mode + " 目标尺寸=" + std::to_string(size)
            + " 角色目录=" + folder_text(character_folder));

        // 10. Auto talk and AI switches.
        const bool no_auto_talk = options.no_chat || options.no_reminder || !config.boolean("AUTO_CHAT_ENABLED", true);
        console::info(no_auto_talk ? "[启动信息] 自动提醒：已关闭" : "[启动信息] 自动提醒：已开启");
        if (options.no_ai) {
            console::info("[启动信息] AI回复：已关闭");
        }

        // 11. Can the mode run with these folders?
        RendererRequest request;
        request.mode = mode;
        request.size = static_cast<int>(std::clamp(size, -2'000'000'000LL, 2'000'000'000LL));
        request.source_dir = options.source_dir;
        request.tavi_dir = options.tavi_dir;
        request.model_dir = model_dir;
        request.live2d_dir = live2d_dir;
        request.keep_soft_alpha = render::keep_soft_alpha_switch(platform.env("PET_KEEP_SOFT_ALPHA"));
        const bool available = hooks.renderer_available && hooks.renderer_available(request);
        console::debug("渲染器可用性检查: mode=" + mode + ", available=" + (available ? "True" : "False"));
        if (!available) {
            console::info(kNoAssetsMessage);
            return 1;
        }

        // 12. Imported chat history.
        PetLaunch launch;
        const ChatLogRequest chat_log{option_or_key(options.chat_log, config, "CHAT_LOG_PATH"),
            option_or_key(options.chat_self, config, "CHAT_SELF_NAME"),
            option_or_key(options.chat_partner, config, "CHAT_PARTNER_NAME")};
        if (!chat_log.path.empty()) {
            try {
                if (!hooks.load_chat_history) {
                    throw std::runtime_error("此程序未包含聊天记录导入");
                }
                const ChatLogResult result = hooks.load_chat_history(chat_log);
                if (result.enabled) {
                    console::info("导入聊天记录: " + chat_log.path + "，" + result.summary + " 对方默认识别为："
                        + result.partner_name);
                    launch.chat_history = result.history;
                } else {
                    console::info("聊天记录导入未命中：" + chat_log.path);
                    console::info("可能原因：文件不是常见导出格式，或编码异常。示例支持格式：");
                    console::info("  张三: 你好");
                    console::info("  [2026-01-01 10:00:00] 张三: 你好");
                    console::info("  10-01 10:00 张三 -> 你好");
                    console::info("");
                    console::info("当前解析结果：" + result.summary);
                }
            } catch (const std::exception& error) {
                console::info(std::string("加载聊天记录失败: ") + error.what());
            }
        }

        // 13. Preview picture instead of a window.
        if (options.preview) {
            if (!hooks.render_preview) {
                console::error("此程序未包含预览图导出");
                return 1;
            }
            try {
                hooks.render_preview(request, *options.preview, options.preview_action);
            } catch (const std::exception& error) {
                console::error(error.what());
                return 1;
            }
            console::info("预览图已保存: " + *options.preview);
            return 0;
        }

        // 14. Frame rate.
        launch.fps = resolve_fps(options.fps, options.ultra_smooth, options.extra_smooth);
        launch.refresh_ms = refresh_interval_ms(launch.fps);
        console::info("[启动信息] 刷新率=" + std::to_string(launch.fps) + "fps");

        // 15. Start position only when both coordinates are given.
        if (options.x && options.y) {
            launch.start_position = std::make_pair(static_cast<int>(*options.x), static_cast<int>(*options.y));
        }

        launch.renderer = request;
        launch.debug = debug;
        launch.force_visible = force_visible;
        launch.force_fallback_window = force_fallback;
        launch.no_auto_talk = no_auto_talk;
        launch.no_ai = options.no_ai;

        // 16-20. Window, controller, PID file and event loop.
        if (!hooks.run_pet) {
            console::info("启动Velquin失败: 此程序未包含宠物窗口");
            return 1;
        }
        return hooks.run_pet(launch);
    } catch (const ConfigError& error) {
        console::error(error.what());
        return 1;
    }
}

} // namespace velquin
