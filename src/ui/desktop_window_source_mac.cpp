// The desktop's windows on macOS, from CGWindowListCopyWindowInfo: the on-screen windows front to back, their
// bounds (the title bar included, in the points Qt uses), layer and owner. macOS announces other programs' window
// moves only to programs with the accessibility permission, so this source reads the list again once a second
// while it is watched and reports only when it changed: the one platform where the ground is polled. Built on
// macOS only.

#include "ui/desktop_window_source.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <QObject>
#include <QTimer>
#include <optional>
#include <unistd.h>
#include <vector>

namespace velquin::ui
{

namespace
{

// Turns a repeating timer into change reports about the on-screen windows. watch() stores the
// callbacks, forgets the last report and starts the timer; each tick, plus one look queued
// straight away, runs look(), which has read() build a fresh list and passes it on only when it
// differs from the stored one. The free helpers translate single dictionary values, layers and
// rectangles for read(). The running timer doubles as the watching flag, so stop() also silences a
// look that is still queued.
constexpr int kLookEveryMs = 1000;

// Gives nullopt for a missing key, a value that is not a number, or one that does not convert to
// long long, so each caller picks its own default. The null test must come first because
// CFGetTypeID may not be given null.
std::optional<long long> number(CFDictionaryRef entry, CFStringRef key)
{
    const auto value = static_cast<CFNumberRef>(CFDictionaryGetValue(entry, key));
    long long result = 0;
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID()
        || !CFNumberGetValue(value, kCFNumberLongLongType, &result)) {
        return std::nullopt;
    }
    return result;
}

// The levels are looked up at run time through CGWindowLevelForKey, hence a chain of comparisons
// instead of a switch.
DesktopWindowKind kind_of_layer(long long layer)
{
    if (layer == 0) {
        return DesktopWindowKind::normal;
    }
    if (layer == CGWindowLevelForKey(kCGDockWindowLevelKey) || layer == CGWindowLevelForKey(kCGMainMenuWindowLevelKey)
        || layer == CGWindowLevelForKey(kCGStatusWindowLevelKey)) {
        return DesktopWindowKind::dock;
    }
    if (layer == CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey)) {
        return DesktopWindowKind::menu;
    }
    if (layer == CGWindowLevelForKey(kCGFloatingWindowLevelKey)) {
        return DesktopWindowKind::utility;
    }
    return DesktopWindowKind::other;
}

// True only when the bounds equal a whole active display exactly; a window that leaves room for
// the menu bar does not match. Looks at no more than 16 displays.
bool covers_a_display(const CGRect& bounds)
{
    CGDirectDisplayID displays[16];
    uint32_t count = 0;
    if (CGGetActiveDisplayList(16, displays, &count) != kCGErrorSuccess) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (CGRectEqualToRect(CGDisplayBounds(displays[i]), bounds)) {
            return true;
        }
    }
    return false;
}

class MacDesktopWindows final : public QObject, public DesktopWindowSource
{
public:
    MacDesktopWindows()
    {
        timer_.setInterval(kLookEveryMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    }
    ~MacDesktopWindows() override { stop(); }

    bool available() const override { return true; }

    void watch(Callback changed, OwnTest is_own) override
    {
        changed_ = std::move(changed);
        is_own_ = std::move(is_own);
        // With no earlier report to compare against, the first look after watch() reports whatever
        // it finds, even if nothing has moved.
        reported_.reset();
        timer_.start();
        // Queued so that the first report comes from the event loop, after watch() has returned,
        // and not a full interval later.
        QTimer::singleShot(0, this, [this] { look(); });
    }

    void stop() override
    {
        timer_.stop();
        changed_ = nullptr;
    }

private:
    void look()
    {
        // The single shot from watch() can still fire after stop(); the stopped timer makes it do
        // nothing.
        if (!timer_.isActive()) {
            return;
        }
        DesktopWindowList windows = read();
        if (reported_ && *reported_ == windows) {
            return;
        }
        reported_ = windows;
        if (changed_) {
            // Called through a copy, because the callback may call stop() or watch(), which
            // replace changed_ while it is still running.
            const Callback changed = changed_;
            changed(windows);
        }
    }

    DesktopWindowList read()
    {
        DesktopWindowList windows;
        const CFArrayRef list = CGWindowListCopyWindowInfo(
            kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
        if (!list) {
            return windows;
        }
        const long long own_pid = getpid();
        const CFIndex count = CFArrayGetCount(list);
        // Walking backwards puts the rearmost window first: with three entries the order is 2, 1,
        // 0, and the frontmost ends up last.
        for (CFIndex i = count - 1; i >= 0; --i) { // the list goes from the front to the back
            const auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
            const auto bounds_value = static_cast<CFDictionaryRef>(CFDictionaryGetValue(entry, kCGWindowBounds));
            CGRect bounds{};
            if (!bounds_value || !CGRectMakeWithDictionaryRepresentation(bounds_value, &bounds)) {
                continue;
            }
            DesktopWindow window;
            window.id = static_cast<std::uint64_t>(number(entry, kCGWindowNumber).value_or(0));
            window.frame = ScreenRect{static_cast<int>(bounds.origin.x),
                static_cast<int>(bounds.origin.y),
                static_cast<int>(bounds.size.width),
                static_cast<int>(bounds.size.height)};
            // An entry without a layer counts as layer 0 and so as a normal window.
            window.kind = kind_of_layer(number(entry, kCGWindowLayer).value_or(0));
            const auto alpha = static_cast<CFNumberRef>(CFDictionaryGetValue(entry, kCGWindowAlpha));
            // A window that states no alpha is taken as opaque; only a fully transparent one is
            // marked not visible.
            double opacity = 1.0;
            if (alpha) {
                CFNumberGetValue(alpha, kCFNumberDoubleType, &opacity);
            }
            window.visible = opacity > 0.0;
            window.fullscreen = covers_a_display(bounds);
            // The default of -1 matches no process id, so a window without an owner entry is left
            // to is_own_ to decide.
            window.own = number(entry, kCGWindowOwnerPID).value_or(-1) == own_pid || (is_own_ && is_own_(window.id));
            windows.push_back(window);
        }
        // The copied array is ours to release, but the entries and values read from it are
        // borrowed, so this has to wait until the loop is done with them.
        CFRelease(list);
        return windows;
    }

    QTimer timer_;
    std::optional<DesktopWindowList> reported_;
    Callback changed_;
    OwnTest is_own_;
};

} // namespace

std::unique_ptr<DesktopWindowSource> make_desktop_window_source()
{
    return std::make_unique<MacDesktopWindows>();
}

} // namespace velquin::ui
