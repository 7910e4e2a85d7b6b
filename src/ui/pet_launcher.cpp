#include "ui/pet_launcher.hpp"

#include "channel/command_file.hpp"
#include "channel/instance_lock.hpp"
#include "channel/pid_file.hpp"
#include "channel/state_paths.hpp"
#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/platform.hpp"
#include "common/random.hpp"
#include "common/termination_signals.hpp"
#include "pet/pet_controller.hpp"
#include "render/pet_renderer.hpp"
#include "ui/accessibility_warmup.hpp"
#include "ui/compositor.hpp"
#include "ui/compositor_shell.hpp"
#include "ui/desktop_pet.hpp"
#include "ui/display_check.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_desktop_pet.hpp"
#include "voice/qt_voice.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <exception>
#include <future>
#include <utility>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace velquin::ui
{

WindowChoice choose_window(const WindowInputs& in)
{
    const bool linux_desktop = in.os == OsKind::Other;
    WindowChoice choice;
    if (in.force_fallback_window || in.force_visible) {
        choice.force_visible = in.force_visible || (in.os == OsKind::MacOS && in.force_fallback_window);
        if (linux_desktop) {
            choice.reason = in.force_fallback_window ? "已强制使用备用窗口" : "已强制显示窗口背景";
        }
        return choice;
    }
    if (!linux_desktop) {
        choice.kind = WindowKind::Qt;
        return choice;
    }
    const bool composited = in.compositor || in.wayland_session;
    std::string found = "未检测到窗口合成器";
    if (in.wayland_session) {
        found = "Wayland 会话，经 XWayland 显示";
    } else if (in.compositor) {
        found = "检测到窗口合成器";
    }
    switch (in.setting) {
    case PetWindowSetting::Fallback:
        choice.reason = "PET_WINDOW=fallback";
        return choice;
    case PetWindowSetting::Qt:
        choice.kind = WindowKind::Qt;
        choice.without_compositor = !composited;
        choice.unmanaged = in.wayland_session;
        choice.reason = "PET_WINDOW=qt，" + found;
        return choice;
    case PetWindowSetting::Auto:
        break;
    }
    choice.kind = composited ? WindowKind::Qt : WindowKind::Fallback;
    // A Wayland compositor cannot go away under a running client; an X one can come and go at any time (at login
    // the pet may start before it).
    choice.follow_compositor = !in.wayland_session;
    choice.unmanaged = in.wayland_session;
    choice.reason = found;
    return choice;
}

WindowChoice fallback_after_qt_failure(OsKind os)
{
    WindowChoice choice;
    choice.force_visible = os == OsKind::MacOS;
    return choice;
}

bool wayland_session(const Platform& platform)
{
    return !platform.env("WAYLAND_DISPLAY").value_or("").empty()
        || platform.env("XDG_SESSION_TYPE").value_or("") == "wayland";
}

namespace
{

template <typename Shell> class BuiltPet final : public PetWindow
{
public:
    template <typename... ShellArgs>
    BuiltPet(render::PetRenderer& renderer,
        const ControllerOptions& options,
        const Platform& platform,
        ShellArgs&&... shell_args)
        : controller_(renderer, options, StatePaths(platform), clock_, random_)
        , shell_(controller_, std::forward<ShellArgs>(shell_args)...)
    {
    }
    PetController& controller() override { return controller_; }
    PetShell& shell() override { return shell_; }
    void start() override { shell_.start(); }
    int run() override { return shell_.run(); }

private:
    // Shared with the memory store, which a chat worker still running at quit may use after this object is gone.
    std::shared_ptr<SystemClock> clock_ = std::make_shared<SystemClock>();
    SystemRandom random_;
    PetController controller_;
    Shell shell_; // declared last: destroyed first, while the controller still exists
};

/// Fontconfig reads its configuration and font caches when the first widget lays out text (tens of milliseconds).
/// The pet window shows no text, so this waits until it is on screen and then runs beside the event loop, ready for
/// the first bubble. The toolkit has already loaded the library where it uses it; elsewhere this does nothing.
void warm_up_fonts()
{
#if defined(__linux__)
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"))) {
        init();
    }
#endif
}

/// Logout, shutdown and Ctrl+C end the pet through its own "quit", so the position is saved and the PID file goes.
std::unique_ptr<QSocketNotifier> quit_on_termination_signals(PetHost& controller)
{
    const int fd = termination_signal_fd();
    if (fd < 0 || !QCoreApplication::instance()) {
        return nullptr;
    }
    auto watch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch.get(), &QSocketNotifier::activated, watch.get(), [&controller] {
        drain_termination_signals();
        console::info("[退出信息] 收到信号 " + std::to_string(last_termination_signal()) + "，正在退出");
        controller.quit();
    });
    return watch;
}

std::unique_ptr<render::PetRenderer> build_renderer(const PetLaunch& launch, const Platform& platform)
{
    auto renderer = std::make_unique<render::PetRenderer>(launch.renderer.mode,
        launch.renderer.size,
        render::RendererFolders{launch.renderer.source_dir,
            launch.renderer.tavi_dir,
            launch.renderer.model_dir,
            launch.renderer.live2d_dir,
            platform.home,
            launch.renderer.keep_soft_alpha},
        platform.program_folder,
        user_cache_folder(platform));
    // Loading decoded and scaled every picture on several threads; hand the scratch memory back to the system.
    release_free_memory();
    return renderer;
}

int run_pet_checked(const PetLaunch& launch,
    const Platform& platform,
    const PetWindowFactory& factory,
    bool compositor,
    std::future<std::unique_ptr<render::PetRenderer>>* loading)
{
    // 16. The renderer facade (possibly loaded while the window system started).
    const std::unique_ptr<render::PetRenderer> renderer_owner =
        loading ? loading->get() : build_renderer(launch, platform);
    render::PetRenderer& renderer = *renderer_owner;

    // 17. The window; 18. the start-up switches, applied before the first tick (which may already run a chat
    // command left from an earlier run): idle talk off for the whole run (a later mode change may switch it on
    // again), every reply local.
    // The voice outlives every window built here; its engine starts only once the voice is switched on.
    QtVoice voice;
    const auto build_and_start = [&](const WindowChoice& choice) {
        std::unique_ptr<PetWindow> built = factory(choice, renderer, launch);
        built->controller().set_voice(voice);
        if (launch.no_auto_talk) {
            built->controller().disable_auto_talk();
        }
        if (launch.no_ai) {
            built->controller().disable_ai();
        }
        built->start();
        return built;
    };
    WindowInputs inputs;
    inputs.os = platform.os;
    inputs.setting = launch.pet_window;
    inputs.compositor = compositor;
    inputs.wayland_session = wayland_session(platform);
    inputs.force_visible = launch.force_visible;
    inputs.force_fallback_window = launch.force_fallback_window;
    const WindowChoice choice = choose_window(inputs);
    const std::string why = choice.reason.empty() ? "" : "（" + choice.reason + "）";
    if (choice.without_compositor) {
        console::error("[启动信息] 警告：没有检测到窗口合成器，Qt透明窗口的透明处可能显示为黑色");
    }
    std::unique_ptr<PetWindow> pet;
    if (choice.kind == WindowKind::Qt) {
        try {
            pet = build_and_start(choice);
            console::info("[启动信息] 透明窗口：Qt模式" + why);
        } catch (const std::exception& error) {
            pet.reset();
            console::info(std::string("[启动信息] Qt透明窗口启动失败，改用备用窗口: ") + error.what());
            pet = build_and_start(fallback_after_qt_failure(platform.os));
        }
    } else {
        pet = build_and_start(choice);
        if (!why.empty()) {
            console::info("[启动信息] 透明窗口：备用窗口" + why);
        }
    }

    // 19. The PID file, removed again on every way out of this function and at process exit.
    const PidFileGuard pid_file(StatePaths(platform)._pid_file(), current_process_id());

    // 20. The event loop.
    const auto signal_watch = quit_on_termination_signals(pet->controller());
    const auto fonts = std::async(std::launch::async, warm_up_fonts);
    pet->run();
    return 0;
}

} // namespace

std::unique_ptr<PetWindow> build_pet_window(
    const WindowChoice& choice, render::PetRenderer& renderer, const PetLaunch& launch, const Platform& platform)
{
    ControllerOptions options;
    options.size = launch.renderer.size;
    options.refresh_ms = launch.refresh_ms;
    options.start_position = launch.start_position;
    options.debug = launch.debug;
    options.force_visible = choice.force_visible;
    options.chat_history = launch.chat_history;
    if (choice.follow_compositor) {
        return std::make_unique<BuiltPet<CompositorShell>>(renderer, options, platform, choice.kind);
    }
    if (choice.kind == WindowKind::Qt) {
        return std::make_unique<BuiltPet<QtDesktopPet>>(
            renderer, options, platform, QtWindowOptions{.unmanaged = choice.unmanaged});
    }
    return std::make_unique<BuiltPet<DesktopPet>>(renderer, options, platform);
}

std::unique_ptr<PetWindow> build_pet_window(WindowKind kind,
    render::PetRenderer& renderer,
    const PetLaunch& launch,
    bool force_visible,
    const Platform& platform)
{
    WindowChoice choice;
    choice.kind = kind;
    choice.force_visible = force_visible;
    return build_pet_window(choice, renderer, launch, platform);
}

namespace
{

/// The pet of this user that already runs is asked to come forward ("回到屏幕内", with its greeting bubble).
int hand_over_to_running_pet(const StatePaths& paths)
{
    try {
        _write_pet_command(paths, pet_commands::reset_position(), SystemClock().now());
        console::info("[启动信息] Velquin已经在运行，已请它回到屏幕内");
    } catch (const std::exception& error) {
        console::info(std::string("[启动信息] Velquin已经在运行，但无法通知它: ") + error.what());
    }
    return 0;
}

} // namespace

std::optional<InstanceLock> take_pet_lock(const Platform& platform, bool& running)
{
    running = false;
    try {
        auto lock = InstanceLock::acquire(StatePaths(platform)._state_path({kPetLockName}));
        running = !lock.has_value();
        return lock;
    } catch (const std::exception& error) {
        // A lock that cannot be taken must not keep the user's pet from starting.
        console::info(std::string("[启动信息] 无法确认是否已有Velquin在运行: ") + error.what());
        return std::nullopt;
    }
}

namespace
{

int run_pet_reporting(const PetLaunch& launch,
    const Platform& platform,
    const PetWindowFactory& factory,
    bool compositor,
    std::future<std::unique_ptr<render::PetRenderer>>* loading)
{
    // From here on a termination signal waits in a pipe until the event loop can end the pet properly.
    termination_signal_fd();
    try {
        return run_pet_checked(launch, platform, factory, compositor, loading);
    } catch (const std::exception& error) {
        console::info(std::string("启动Velquin失败: ") + error.what());
        return 1;
    }
}

} // namespace

int run_pet(const PetLaunch& launch, const Platform& platform, const PetWindowFactory& factory, bool compositor)
{
    bool running = false;
    const auto lock = take_pet_lock(platform, running);
    if (running) {
        return hand_over_to_running_pet(StatePaths(platform));
    }
    return run_pet_reporting(launch, platform, factory, compositor, nullptr);
}

int run_pet(const PetLaunch& launch, const Platform& platform)
{
    // Held until the process ends (main ends it without unwinding, and the system then lets the lock go).
    bool running = false;
    const auto lock = take_pet_lock(platform, running);
    if (running) {
        return hand_over_to_running_pet(StatePaths(platform));
    }
    // The character's pictures load while the display and Qt start: neither needs the other.
    auto loading = std::async(std::launch::async, [&launch, &platform] { return build_renderer(launch, platform); });
    if (const auto problem = prepare_display(platform)) {
        console::error(*problem);
        return 1;
    }
    ensure_application();
    // Made ready while the window is built: the first widget shown asks for it on the way to the first frame.
    const auto accessibility = warm_up_accessibility();
    const bool compositor = platform.os == OsKind::Other && compositor_running();
    return run_pet_reporting(
        launch,
        platform,
        [&platform](const WindowChoice& choice, render::PetRenderer& renderer, const PetLaunch& pet_launch) {
            return build_pet_window(choice, renderer, pet_launch, platform);
        },
        compositor,
        &loading);
}

} // namespace velquin::ui
