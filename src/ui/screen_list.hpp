#pragma once
// Qt's monitors as the pet's placement rules see them, and the news that they changed.

#include "pet/screen_layout.hpp"

#include <QObject>
#include <functional>
#include <optional>

class QScreen;

namespace velquin::ui
{

/// Which part of each monitor the pet may use: the Qt window keeps clear of task bars, the plain window has always
/// used whole screens.
enum class UsableArea { available, whole };

/// Every screen Qt knows, with its geometry, the usable area, the primary flag and the device pixel ratio; absent
/// without any screen.
std::optional<ScreenLayout> qt_screen_layout(UsableArea area);

/// Calls back once the event loop is free after a screen was added or removed, the primary screen changed, or a
/// screen moved, was resized or changed its usable area. A burst of such signals (a monitor unplugged moves its
/// neighbours too) gives one call.
class ScreenWatch : public QObject
{
public:
    /// Needs a QGuiApplication. Replaces any earlier callback.
    void start(std::function<void()> changed);

private:
    void follow(QScreen* screen);
    void note_change();

    std::function<void()> changed_;
    bool started_ = false;
    bool pending_ = false;
};

} // namespace velquin::ui
