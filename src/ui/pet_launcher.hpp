#pragma once
// Start-up steps 16-20 of the pet program: renderer, window choice (Qt window or fallback window), the
// no-talk and no-AI switches, the PID file, and the event loop.

#include "common/platform.hpp"
#include "pet/startup.hpp"

#include <functional>
#include <memory>

namespace velquin
{
class PetController;
class PetShell;
namespace render
{
class PetRenderer;
}
} // namespace velquin

namespace velquin::ui
{

enum class WindowKind { Qt, Fallback };

/// Which window start-up tries first and with which force-visible setting. The Qt window is preferred on
/// Windows and macOS unless force-visible or force-fallback-window is set; otherwise the fallback window gets
/// force-visible = force-visible OR (macOS AND force-fallback-window).
struct WindowChoice {
    WindowKind kind = WindowKind::Fallback;
    bool force_visible = false;
};
WindowChoice choose_window(OsKind os, bool force_visible, bool force_fallback_window);
/// After the Qt window failed: the fallback window, visible (no transparency) exactly on macOS.
WindowChoice fallback_after_qt_failure(OsKind os);

/// A built pet: controller and shell, ready to run. The shell goes before the controller.
class PetWindow
{
public:
    virtual ~PetWindow() = default;
    virtual PetController& controller() = 0;
    virtual PetShell& shell() = 0;
    /// Phase two: starts the controller and shows the window.
    virtual void start() = 0;
    /// Runs the event loop and returns its result.
    virtual int run() = 0;
};

/// Builds controller and shell of `kind` (throws on any failure: bad configuration number, window system).
using PetWindowFactory = std::function<std::unique_ptr<PetWindow>(
    WindowKind kind, render::PetRenderer& renderer, const PetLaunch& launch, bool force_visible)>;

/// The real factory: a PetController with the system clock and random source, and the Qt or fallback shell.
std::unique_ptr<PetWindow> build_pet_window(WindowKind kind,
    render::PetRenderer& renderer,
    const PetLaunch& launch,
    bool force_visible,
    const Platform& platform);

/// Steps 16-20. Checks the display first (clear message and exit 1 without one), builds the renderer, chooses
/// and builds the window (retrying with the fallback window after a Qt failure, with a console line), applies
/// --no-chat/--no-reminder, writes the PID file, runs the loop and removes the PID file when it still holds our
/// id. Returns 0 after the loop ends; any failure prints "启动Velquin失败: {error}" and returns 1.
int run_pet(const PetLaunch& launch, const Platform& platform);
/// The same with the window factory replaced (tests).
int run_pet(const PetLaunch& launch, const Platform& platform, const PetWindowFactory& factory);

} // namespace velquin::ui
