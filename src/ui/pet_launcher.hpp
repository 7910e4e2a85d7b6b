#pragma once
// Start-up steps 16-20 of the pet program: renderer, window choice (Qt window or fallback window, on Linux by
// the desktop's compositor), the no-talk and no-AI switches, the PID file, and the event loop.

#include "channel/instance_lock.hpp"
#include "common/platform.hpp"
#include "pet/startup.hpp"
#include "ui/pet_tray.hpp"
#include "ui/window_kind.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

/// What the window choice looks at.
struct WindowInputs {
    OsKind os = OsKind::Other;
    /// `PET_WINDOW`.
    PetWindowSetting setting = PetWindowSetting::Auto;
    /// A compositing manager runs on the X display (its `_NET_WM_CM_S<screen>` selection has an owner).
    bool compositor = false;
    /// The pet runs through XWayland in a Wayland session, whose compositor always composites.
    bool wayland_session = false;
    bool force_visible = false;
    bool force_fallback_window = false;
};

/// Which window start-up tries first and with which force-visible setting. Force-visible and force-fallback-window
/// give the fallback window everywhere, with force-visible = force-visible OR (macOS AND force-fallback-window).
/// Otherwise Windows and macOS take the Qt window. On Linux `PET_WINDOW` decides: `fallback` the plain window, `qt`
/// the Qt window (warned about without a compositor), `auto` the Qt window in a Wayland session (unmanaged) or
/// with a compositor (following it), the plain window without one.
struct WindowChoice {
    WindowKind kind = WindowKind::Fallback;
    bool force_visible = false;
    /// Swap to the plain window when the compositor goes away, and back when it returns.
    bool follow_compositor = false;
    /// The Qt window was asked for where no compositor runs: its see-through pixels may show black.
    bool without_compositor = false;
    /// The Qt windows bypass the window manager (a Wayland session, where XWayland's would box and place them).
    bool unmanaged = false;
    /// Why, for the start-up report; empty on Windows and macOS, whose report stays as it was.
    std::string reason;
};
WindowChoice choose_window(const WindowInputs& inputs);
/// After the Qt window failed: the fallback window, visible (no transparency) exactly on macOS.
WindowChoice fallback_after_qt_failure(OsKind os);

/// A Wayland session by the environment: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland".
bool wayland_session(const Platform& platform);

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
    /// What the tray icon switches; empty for a pet without windows of its own (no tray then).
    virtual TrayHooks tray_hooks() { return {}; }
    /// Whether the pet window is on screen (the window system exposed it) within `timeout_ms`, letting the event
    /// loop run meanwhile.
    virtual bool wait_until_shown(int /*timeout_ms*/) { return true; }
};

/// Builds controller and shell for `choice` (throws on any failure: bad configuration number, window system).
using PetWindowFactory = std::function<std::unique_ptr<PetWindow>(
    const WindowChoice& choice, render::PetRenderer& renderer, const PetLaunch& launch)>;

/// The real factory: a PetController with the system clock and random source, and the Qt shell (inside the
/// compositor-following shell when the choice says so) or the fallback shell.
std::unique_ptr<PetWindow> build_pet_window(
    const WindowChoice& choice, render::PetRenderer& renderer, const PetLaunch& launch, const Platform& platform);
/// The same for a window of `kind` that does not follow the compositor.
std::unique_ptr<PetWindow> build_pet_window(WindowKind kind,
    render::PetRenderer& renderer,
    const PetLaunch& launch,
    bool force_visible,
    const Platform& platform);

/// The user's pet lock (`pet_instance.lock` in the state folder) for the life of the run. `running` tells that
/// another pet holds it; absent with `running` false when the lock cannot be used (then the pet starts unguarded,
/// with a console line).
std::optional<InstanceLock> take_pet_lock(const Platform& platform, bool& running);

/// Steps 16-20. A pet of this user that already runs (its lock is held) is asked to come forward instead, with a
/// console line, and the run ends with 0. Checks the display first (clear message and exit 1 without one), builds the
/// renderer, chooses the window (asking the X server about a compositor on Linux), builds it (retrying with the
/// fallback window after a Qt failure, with a console line), reports the choice and why, applies
/// --no-chat/--no-reminder, writes the PID file, runs the loop and removes the PID file when it still holds our id.
/// In a Wayland session a plain window that does not come on screen gives way to the Qt window (a failure of that
/// too ends the run with 1), and a loop that ends without the pet's own quit (the window system closed the window)
/// ends it with 1 and a console line.
/// Returns 0 after the loop ends; any failure prints "启动Velquin失败: {error}" and returns 1.
int run_pet(const PetLaunch& launch, const Platform& platform);
/// The same with the window factory and the compositor answer given (tests).
int run_pet(
    const PetLaunch& launch, const Platform& platform, const PetWindowFactory& factory, bool compositor = false);

} // namespace velquin::ui
