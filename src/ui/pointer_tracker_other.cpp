// Without X11 the toolkit answers from its own state (Windows, macOS) and there is no question to send ahead.

#include "ui/pointer_tracker.hpp"

#include <QCursor>
#include <QGuiApplication>

namespace velquin::ui
{

PointerTracker::PointerTracker() = default;
PointerTracker::~PointerTracker() = default;

std::optional<QPoint> PointerTracker::position()
{
    if (!QGuiApplication::primaryScreen()) {
        return std::nullopt;
    }
    return QCursor::pos();
}

} // namespace velquin::ui
