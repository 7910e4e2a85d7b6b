#include "pet/launch_plan.hpp"

#include "common/text.hpp"
#include "render/image_prep.hpp"
#include "render/tavi_renderer.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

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
    // An option given without a value arrives as "" and counts as not given, so the search goes
    // on.
    if (option && !option->empty()) {
        return option;
    }
    // A variable that exists but is empty ends the search: with PET_MODEL_DIR set to nothing,
    // MODEL_GF_DIR is not consulted and the caller goes on to its own default folders.
    if (const auto env = platform.env(env_name)) {
        return env->empty() ? std::nullopt : env;
    }
    const std::string value = config.text(key, "");
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

std::string option_or_key(const std::optional<std::string>& option, const PetConfig& config, const char* key)
{
    if (option && !option->empty()) {
        return *option;
    }
    return config.text(key, "");
}

/// An explicit mode wins; `auto` takes PREFERRED_RENDERER when it names a mode, else the launcher's default.
std::string resolve_mode(const LaunchOptions& options, const PetConfig& config)
{
    if (options.renderer != "auto") {
        return options.renderer;
    }
    const std::string preferred = text::lower(text::trim(config.text("PREFERRED_RENDERER", "auto")));
    const auto& modes = renderer_modes();
    if (preferred != "auto" && std::find(modes.begin(), modes.end(), preferred) != modes.end()) {
        return preferred;
    }
    return options.default_renderer;
}

/// The Live2D folder: option, environment, configuration, else `tavi/live2d` beside the program.
std::optional<std::string> resolve_live2d_dir(
    const LaunchOptions& options, const Platform& platform, const PetConfig& config, const StatePaths& paths)
{
    std::optional<std::string> folder =
        option_env_or_key(options.live2d_dir, platform, "PET_LIVE2D_DIR", config, "LIVE2D_MODEL_DIR");
    if (!folder) {
        folder = paths._image_path({"tavi", "live2d"});
    }
    return _normalize_path(folder, paths);
}

/// The layered model folder: option, environment, configuration, else the first of the two asset folders that
/// exists.
std::optional<std::string> resolve_model_dir(
    const LaunchOptions& options, const Platform& platform, const PetConfig& config, const StatePaths& paths)
{
    // Normalised before the test below, so a setting that normalises to nothing still reaches the
    // fallback folders.
    std::optional<std::string> folder =
        _normalize_path(option_env_or_key(options.model_dir, platform, "PET_MODEL_DIR", config, "MODEL_GF_DIR"), paths);
    if (folder) {
        return folder;
    }
    for (const char* fallback : {"model_gf_clean", "model_gf"}) {
        const std::string candidate = paths._image_path({"assets", fallback});
        // With an error code is_directory does not throw; a folder that cannot be examined counts
        // as absent and the next one is tried.
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

/// The pose pack: `--tavi-dir`, else the key CHARACTER_DIR (the user's own character), else absent (the built-in
/// one beside the program).
std::optional<std::string> resolve_tavi_dir(
    const LaunchOptions& options, const PetConfig& config, const StatePaths& paths)
{
    if (options.tavi_dir && !options.tavi_dir->empty()) {
        return options.tavi_dir;
    }
    const std::string chosen = text::trim(config.text("CHARACTER_DIR", ""));
    if (chosen.empty()) {
        return std::nullopt;
    }
    // A folder that is gone stays named, so the start-up says which one it missed.
    const auto existing = _normalize_path(chosen, paths);
    return existing ? existing : std::optional(paths.expand_user(chosen));
}

/// The folder the report names for `mode`.
std::optional<std::string> character_folder(const std::string& mode,
    const std::optional<std::string>& tavi_dir,
    const StatePaths& paths,
    const std::optional<std::string>& live2d_dir,
    const std::optional<std::string>& model_dir)
{
    if (mode == "live2d") {
        return live2d_dir;
    }
    if (mode == "tavi" || mode == "puppet") {
        return tavi_dir ? *tavi_dir : paths._image_path({"tavi"});
    }
    return model_dir;
}

} // namespace

PetWindowSetting pet_window_from_text(std::string_view value)
{
    const std::string word = text::lower(text::trim(value));
    if (word == "fallback") {
        return PetWindowSetting::Fallback;
    }
    if (word == "qt") {
        return PetWindowSetting::Qt;
    }
    return PetWindowSetting::Auto;
}

// Each switch is an OR of flag and variable, so the environment can turn a switch on but cannot
// cancel a flag given on the command line.
LaunchSwitches launch_switches(const LaunchOptions& options, const Platform& platform)
{
    LaunchSwitches switches;
    switches.debug = options.debug || _to_bool(platform.env("PET_DEBUG"), false);
    switches.force_visible = options.force_visible || _to_bool(platform.env("PET_FORCE_VISIBLE"), false);
    switches.force_fallback_window =
        options.fallback_window || _to_bool(platform.env("PET_FORCE_FALLBACK_WINDOW"), false);
    return switches;
}

namespace
{

/// The missing files for one console line: the first few, then how many there are in all, so a description that
/// lists thousands of absent files does not flood the console.
std::string missing_files_text(const std::vector<std::string>& missing)
{
    constexpr std::size_t kShown = 5;
    constexpr std::size_t kNameChars = 80;
    std::vector<std::string> shown;
    for (std::size_t index = 0; index < missing.size() && index < kShown; ++index) {
        shown.push_back(text::char_count(missing[index]) > kNameChars
                ? text::cut_chars(missing[index], kNameChars) + "…"
                : missing[index]);
    }
    std::string line = text::join(shown, ", ");
    if (missing.size() > kShown) {
        line += " 等共 " + std::to_string(missing.size()) + " 项";
    }
    return line;
}

} // namespace

LaunchPlan plan_launch(const LaunchOptions& options,
    const LaunchSwitches& switches,
    const Platform& platform,
    const PetConfig& config,
    const StatePaths& paths,
    const LaunchProbes& probes)
{
    LaunchPlan plan;
    const auto info = [&plan](std::string line) { plan.report.push_back({StartupLine::Kind::Info, std::move(line)}); };
    const auto debug = [&plan](std::string line) {
        plan.report.push_back({StartupLine::Kind::Debug, std::move(line)});
    };

    std::string mode = resolve_mode(options, config);
    const std::optional<std::string> tavi_dir = resolve_tavi_dir(options, config, paths);
    // A character of the user's own is a pose pack: the automatic choice would pass it over for the built-in art.
    if (mode == "auto" && tavi_dir && !(options.tavi_dir && !options.tavi_dir->empty())) {
        mode = "tavi";
    }

    // The model check runs only when Live2D was asked for, to say why it cannot run (the automatic choice makes its
    // own check, after the bridge).
    const std::optional<std::string> live2d_dir = resolve_live2d_dir(options, platform, config, paths);
    Live2DReadiness live2d;
    if (mode == "live2d" && probes.inspect_live2d) {
        live2d = probes.inspect_live2d(live2d_dir);
    } else {
        live2d.missing_files = {"*.model3.json"};
    }
    if (mode == "live2d" && !(live2d.model_ready && live2d.runtime_present)) {
        const std::string reason = live2d.model_ready ? kNoLive2DRuntime : missing_files_text(live2d.missing_files);
        info("[启动信息] Live2D暂不可用（" + reason + "），自动使用PNG角色");
        mode = "tavi";
    }

    const std::optional<std::string> model_dir = resolve_model_dir(options, platform, config, paths);
    debug("模型目录解析: " + folder_text(model_dir));

    const long long size = options.size > 0 ? options.size : config.integer("PET_SIZE", 160);
    info("[启动信息] 当前渲染器=" + mode + " 目标尺寸=" + std::to_string(size)
        + " 角色目录=" + folder_text(character_folder(mode, tavi_dir, paths, live2d_dir, model_dir)));

    const bool no_auto_talk = options.no_chat || options.no_reminder || !config.boolean("AUTO_CHAT_ENABLED", true);
    info(no_auto_talk ? "[启动信息] 自动提醒：已关闭" : "[启动信息] 自动提醒：已开启");
    if (options.no_ai) {
        info("[启动信息] AI回复：已关闭");
    }

    RendererRequest& request = plan.renderer;
    request.mode = mode;
    request.size = static_cast<int>(std::clamp(size, -2'000'000'000LL, 2'000'000'000LL));
    request.source_dir = options.source_dir;
    request.tavi_dir = tavi_dir;
    request.model_dir = model_dir;
    request.live2d_dir = live2d_dir;
    request.keep_soft_alpha = render::keep_soft_alpha_switch(platform.env("PET_KEEP_SOFT_ALPHA"));
    bool available = probes.renderer_available && probes.renderer_available(request);
    const bool pack_mode = mode == "tavi" || mode == "puppet";
    const bool from_setting = tavi_dir && !(options.tavi_dir && !options.tavi_dir->empty());
    const auto missing_line = [&] {
        return "[启动信息] "
            + render::TaviReferenceRenderer::missing_pictures_message(
                render::TaviReferenceRenderer::resolve_folder(request.tavi_dir, platform.program_folder));
    };
    if (!available && pack_mode && from_setting && probes.renderer_available) {
        // The setting's character cannot be used (a folder on a stick that is not there): the built-in one
        // shows, and the console says why.
        info(missing_line() + "（CHARACTER_DIR），改用内置角色");
        request.tavi_dir.reset();
        available = probes.renderer_available(request);
    }
    debug("渲染器可用性检查: mode=" + mode + ", available=" + (available ? "True" : "False"));
    if (!available) {
        // For a pack of the user's own, the files it needs first; the built-in folder keeps the one line.
        if (pack_mode && request.tavi_dir) {
            info(missing_line());
        }
        info(kNoAssetsMessage);
        plan.exit_code = 1;
        return plan;
    }

    plan.chat_log = ChatLogRequest{option_or_key(options.chat_log, config, "CHAT_LOG_PATH"),
        option_or_key(options.chat_self, config, "CHAT_SELF_NAME"),
        option_or_key(options.chat_partner, config, "CHAT_PARTNER_NAME"),
        {}};
    plan.preview_output = options.preview;
    plan.preview_action = options.preview_action;

    PetLaunch& launch = plan.launch;
    launch.renderer = request;
    launch.fps = resolve_fps(options.fps, options.ultra_smooth, options.extra_smooth);
    launch.refresh_ms = refresh_interval_ms(launch.fps);
    // A start position only when both coordinates are given.
    if (options.x && options.y) {
        launch.start_position = std::make_pair(static_cast<int>(*options.x), static_cast<int>(*options.y));
    }
    launch.debug = switches.debug;
    launch.force_visible = switches.force_visible;
    launch.force_fallback_window = switches.force_fallback_window;
    launch.pet_window = pet_window_from_text(config.text("PET_WINDOW", "auto"));
    launch.no_auto_talk = no_auto_talk;
    launch.no_ai = options.no_ai;
    return plan;
}

} // namespace velquin
