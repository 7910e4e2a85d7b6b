// The desktop's windows on Windows: EnumWindows for the top-level windows in stacking order, the frame the user
// sees from DWM (DWMWA_EXTENDED_FRAME_BOUNDS, without the invisible resize borders), and WinEvents (an
// out-of-context hook, delivered through the GUI thread's message loop that Qt runs) to say when to look again:
// nothing is polled. Built on Windows only.

#include "ui/desktop_window_source.hpp"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <dwmapi.h>
#include <optional>
#include <vector>
#include <windows.h>

namespace velquin::ui
{

namespace
{

// Turns window events into change reports. watch() installs the hooks and registers the object in
// g_watching, through which the static on_event() finds its way back; relevant events call
// look_soon(), which folds a burst into one queued look(). That look has read() enumerate and
// measure the windows, with kind_of() sorting them, and calls the callback only if the list
// differs from the last one reported. A non-empty hooks_ is the watching flag: stop() clears it,
// so a look still queued does nothing.
class WindowsDesktopWindows;
/// WinEvent callbacks carry no context: the one watching source.
WindowsDesktopWindows* g_watching = nullptr;

// The order of the tests matters: known system classes win over style bits, and the tool window
// bit wins over the popup test. A name longer than 63 characters is cut short, which cannot make
// it equal to one of these short names.
DesktopWindowKind kind_of(HWND window, LONG style, LONG ex_style)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    const std::wstring cls(name);
    if (cls == L"Shell_TrayWnd" || cls == L"Shell_SecondaryTrayWnd") {
        return DesktopWindowKind::dock;
    }
    if (cls == L"Progman" || cls == L"WorkerW") {
        return DesktopWindowKind::desktop;
    }
    if (cls == L"#32768") {
        return DesktopWindowKind::menu;
    }
    if (cls == L"tooltips_class32") {
        return DesktopWindowKind::tooltip;
    }
    if ((ex_style & WS_EX_TOOLWINDOW) != 0) {
        return DesktopWindowKind::utility;
    }
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so it is compared with the whole
    // mask; a window with a thin border alone has no title bar.
    if ((style & WS_CAPTION) != WS_CAPTION && (style & WS_POPUP) != 0) {
        return DesktopWindowKind::other; // splash screens, overlays, popups without a title bar
    }
    // A window owned by another one counts as a dialog, an unowned one as a normal window.
    return GetWindow(window, GW_OWNER) ? DesktopWindowKind::dialog : DesktopWindowKind::normal;
}

class WindowsDesktopWindows final : public QObject, public DesktopWindowSource
{
public:
    ~WindowsDesktopWindows() override { stop(); }

    bool available() const override { return true; }

    void watch(Callback changed, OwnTest is_own) override
    {
        changed_ = std::move(changed);
        is_own_ = std::move(is_own);
        // A second watch() without a stop() keeps the hooks and only swaps the callbacks, so
        // events are not delivered twice.
        if (hooks_.empty()) {
            g_watching = this;
            // Foreground, move/size end, minimise start/end; then create/destroy/show/hide/reorder/location.
            hooks_.push_back(SetWinEventHook(
                EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MINIMIZEEND, nullptr, &on_event, 0, 0, WINEVENT_OUTOFCONTEXT));
            hooks_.push_back(SetWinEventHook(
                EVENT_OBJECT_CREATE, EVENT_OBJECT_LOCATIONCHANGE, nullptr, &on_event, 0, 0, WINEVENT_OUTOFCONTEXT));
        }
        // Clearing the last report makes the next look report even an unchanged desktop, so a new
        // callback gets a first list.
        reported_.reset();
        look_soon();
    }

    void stop() override
    {
        for (HWINEVENTHOOK hook : hooks_) {
            // A hook that could not be set is stored as null and has nothing to undo.
            if (hook) {
                UnhookWinEvent(hook);
            }
        }
        hooks_.clear();
        changed_ = nullptr;
        // Gives up the slot only if this object holds it, so another source that has registered
        // since is not cut off.
        if (g_watching == this) {
            g_watching = nullptr;
        }
    }

private:
    static void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
    {
        if (!g_watching || !window || object != OBJID_WINDOW || child != CHILDID_SELF) {
            return; // carets, cursors and controls inside windows
        }
        // Child windows raise the same events; only top-level windows are of interest here.
        if (GetAncestor(window, GA_ROOT) != window) {
            return;
        }
        switch (event) {
        case EVENT_SYSTEM_FOREGROUND:
        case EVENT_SYSTEM_MOVESIZEEND:
        case EVENT_SYSTEM_MINIMIZESTART:
        case EVENT_SYSTEM_MINIMIZEEND:
        case EVENT_OBJECT_DESTROY:
        case EVENT_OBJECT_SHOW:
        case EVENT_OBJECT_HIDE:
        case EVENT_OBJECT_REORDER:
        case EVENT_OBJECT_LOCATIONCHANGE:
            g_watching->look_soon();
            break;
        // The hooked ranges also take in events such as creation and the start of a move; those
        // cause no look.
        default:
            break;
        }
    }

    void look_soon()
    {
        if (look_queued_) {
            return;
        }
        look_queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the look, so an event arriving while it runs can queue another
                // one instead of being lost.
                look_queued_ = false;
                look();
            },
            Qt::QueuedConnection);
    }

    void look()
    {
        if (hooks_.empty()) {
            return;
        }
        DesktopWindowList windows = read();
        if (reported_ && *reported_ == windows) {
            return;
        }
        reported_ = windows;
        if (changed_) {
            // The callback may call stop() or watch() and so replace changed_; the copy keeps the
            // running function alive.
            const Callback changed = changed_;
            changed(windows);
        }
    }

    static BOOL CALLBACK collect(HWND window, LPARAM list)
    {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
    }

    DesktopWindowList read()
    {
        std::vector<HWND> handles;
        EnumWindows(&collect, reinterpret_cast<LPARAM>(&handles));
        std::reverse(handles.begin(), handles.end()); // EnumWindows goes from the top down
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double scale = screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
        const auto logical = [scale](LONG value) { return static_cast<int>(std::lround(value / scale)); };
        const DWORD own_process = GetCurrentProcessId();
        DesktopWindowList windows;
        for (HWND handle : handles) {
            if (!IsWindowVisible(handle)) {
                continue;
            }
            RECT rect{};
            // GetWindowRect is the fallback when DWM gives no frame; a window that neither can
            // measure is left out.
            if (FAILED(DwmGetWindowAttribute(handle, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect))
                && !GetWindowRect(handle, &rect)) {
                continue;
            }
            if (rect.right <= rect.left || rect.bottom <= rect.top) {
                continue;
            }
            const LONG style = GetWindowLongW(handle, GWL_STYLE);
            const LONG ex_style = GetWindowLongW(handle, GWL_EXSTYLE);
            // Stays 0 if the query fails, so such a window counts as not cloaked. Cloaked windows
            // still pass IsWindowVisible although nothing of them is on screen.
            DWORD cloaked = 0;
            DwmGetWindowAttribute(handle, DWMWA_CLOAKED, &cloaked, sizeof cloaked);
            DWORD process = 0;
            GetWindowThreadProcessId(handle, &process);
            DesktopWindow window;
            window.id = reinterpret_cast<std::uintptr_t>(handle);
            // The edges are rounded and the size is taken from the rounded edges, so windows that
            // touch still touch. At scale 1.5, edges 101 and 202 become 67 and 135, a width of 68,
            // where rounding the width of 101 by itself would give 67.
            window.frame = ScreenRect{logical(rect.left),
                logical(rect.top),
                logical(rect.right) - logical(rect.left),
                logical(rect.bottom) - logical(rect.top)};
            window.kind = kind_of(handle, style, ex_style);
            window.visible = cloaked == 0 && !IsIconic(handle);
            MONITORINFO monitor{};
            // GetMonitorInfoW fails unless the size is filled in first.
            monitor.cbSize = sizeof monitor;
            if (GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor)) {
                // Compared in unscaled system pixels with the whole monitor, not its work area.
                // The caption test keeps out an ordinary window with a title bar that happens to
                // fill the monitor.
                window.fullscreen = (style & WS_CAPTION) != WS_CAPTION && EqualRect(&rect, &monitor.rcMonitor);
            }
            window.own = process == own_process || (is_own_ && is_own_(window.id));
            windows.push_back(window);
        }
        return windows;
    }

    std::vector<HWINEVENTHOOK> hooks_;
    bool look_queued_ = false;
    std::optional<DesktopWindowList> reported_;
    Callback changed_;
    OwnTest is_own_;
};

} // namespace

std::unique_ptr<DesktopWindowSource> make_desktop_window_source()
{
    return std::make_unique<WindowsDesktopWindows>();
}

} // namespace velquin::ui
