#include "ui/pet_launcher.hpp"

#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/platform.hpp"
#include "common/random.hpp"
#include "common/termination_signals.hpp"
#include "pet/pet_controller.hpp"
#include "pet/pid_file.hpp"
#include "pet/state_paths.hpp"
#include "render/pet_renderer.hpp"
#include "ui/desktop_pet.hpp"
#include "ui/display_check.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_desktop_pet.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <exception>
#include <future>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace velquin::ui
{

WindowChoice choose_window(OsKind os, bool force_visible, bool force_fallback_window)
{
    const bool qt_preferred = os == OsKind::Windows || os == OsKind::MacOS;
    if (qt_preferred && !force_visible && !force_fallback_window) {
        return {WindowKind::Qt, false};
    }
    return {WindowKind::Fallback, force_visible || (os == OsKind::MacOS && force_fallback_window)};
}

WindowChoice fallback_after_qt_failure(OsKind os)
{
    return {WindowKind::Fallback, os == OsKind::MacOS};
}

namespace
{

template <typename Shell> class BuiltPet final : public PetWindow
{
public:
    BuiltPet(render::PetRenderer& renderer, const ControllerOptions& options, const Platform& platform)
        : controller_(renderer, options, StatePaths(platform), clock_, random_)
        , shell_(controller_)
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
    std::future<std::unique_ptr<render::PetRenderer>>* loading)
{
    // 16. The renderer facade (possibly loaded while the window system started).
    const std::unique_ptr<render::PetRenderer> renderer_owner =
        loading ? loading->get() : build_renderer(launch, platform);
    render::PetRenderer& renderer = *renderer_owner;

    // 17. The window; 18. the start-up switches, applied before the first tick (which may already run a chat
    // command left from an earlier run): idle talk off for the whole run (a later mode change may switch it on
    // again), every reply local.
    const auto build_and_start = [&](WindowKind kind, bool force_visible) {
        std::unique_ptr<PetWindow> built = factory(kind, renderer, launch, force_visible);
        if (launch.no_auto_talk) {
            built->controller().disable_auto_talk();
        }
        if (launch.no_ai) {
            built->controller().disable_ai();
        }
        built->start();
        return built;
    };
    const WindowChoice choice = choose_window(platform.os, launch.force_visible, launch.force_fallback_window);
    std::unique_ptr<PetWindow> pet;
    if (choice.kind == WindowKind::Qt) {
        try {
            pet = build_and_start(WindowKind::Qt, false);
            console::info("[启动信息] 透明窗口：Qt模式");
        } catch (const std::exception& error) {
            pet.reset();
            console::info(std::string("[启动信息] Qt透明窗口启动失败，改用备用窗口: ") + error.what());
            const WindowChoice retry = fallback_after_qt_failure(platform.os);
            pet = build_and_start(WindowKind::Fallback, retry.force_visible);
        }
    } else {
        pet = build_and_start(WindowKind::Fallback, choice.force_visible);
    }

    // 19. The PID file, removed again on every way out of this function and at process exit.
    const PidFileGuard pid_file(StatePaths(platform)._pid_file(), current_process_id());

    // 20. The event loop.
    const auto signal_watch = quit_on_termination_signals(pet->controller());
    pet->run();
    return 0;
}

} // namespace

std::unique_ptr<PetWindow> build_pet_window(WindowKind kind,
    render::PetRenderer& renderer,
    const PetLaunch& launch,
    bool force_visible,
    const Platform& platform)
{
    ControllerOptions options;
    options.size = launch.renderer.size;
    options.refresh_ms = launch.refresh_ms;
    options.start_position = launch.start_position;
    options.debug = launch.debug;
    options.force_visible = force_visible;
    options.chat_history = launch.chat_history;
    if (kind == WindowKind::Qt) {
        return std::make_unique<BuiltPet<QtDesktopPet>>(renderer, options, platform);
    }
    return std::make_unique<BuiltPet<DesktopPet>>(renderer, options, platform);
}

namespace
{

int run_pet_reporting(const PetLaunch& launch,
    const Platform& platform,
    const PetWindowFactory& factory,
    std::future<std::unique_ptr<render::PetRenderer>>* loading)
{
    // From here on a termination signal waits in a pipe until the event loop can end the pet properly.
    termination_signal_fd();
    try {
        return run_pet_checked(launch, platform, factory, loading);
    } catch (const std::exception& error) {
        console::info(std::string("启动Velquin失败: ") + error.what());
        return 1;
    }
}

} // namespace

int run_pet(const PetLaunch& launch, const Platform& platform, const PetWindowFactory& factory)
{
    return run_pet_reporting(launch, platform, factory, nullptr);
}

namespace
{

/// Fontconfig reads its configuration and font caches when the first widget lays out text (tens of milliseconds
/// on the way to the first frame); asking it here lets that overlap with the toolkit's start. The toolkit has
/// already loaded the library where it uses it; elsewhere this does nothing.
void warm_up_fonts()
{
#if defined(__linux__)
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"))) {
        init();
    }
#endif
}

} // namespace

int run_pet(const PetLaunch& launch, const Platform& platform)
{
    // The character's pictures and the font configuration load while the display and Qt start: none of them
    // needs another.
    auto loading = std::async(std::launch::async, [&launch, &platform] {
        auto fonts = std::async(std::launch::async, warm_up_fonts);
        auto renderer = build_renderer(launch, platform);
        fonts.wait();
        return renderer;
    });
    if (const auto problem = prepare_display(platform)) {
        console::error(*problem);
        return 1;
    }
    ensure_application();
    return run_pet_reporting(
        launch,
        platform,
        [&platform](WindowKind kind, render::PetRenderer& renderer, const PetLaunch& pet_launch, bool force_visible) {
            return build_pet_window(kind, renderer, pet_launch, force_visible, platform);
        },
        &loading);
}

} // namespace velquin::ui
