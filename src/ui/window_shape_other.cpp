// Window shapes where Qt's own mask is the only tool (see window_shape.hpp).

#include "ui/window_shape.hpp"

#include <QWindow>

namespace velquin::ui
{

void apply_window_shape(QWidget& window, const Silhouette& shape, double pixel_ratio)
{
    window.setMask(shape.empty() ? QRegion(0, 0, 1, 1) : logical_region(shape, pixel_ratio));
}

void apply_input_shape(QWidget&, const Silhouette&, double)
{
    // A translucent window on Windows (a layered window) and on macOS (a non-opaque NSWindow) gives every click on a
    // fully transparent pixel to the window below by itself.
}

void pass_all_clicks(QWidget& window, bool through)
{
    // Set on the native window so the widget is not re-created (which would hide it): Qt turns this into
    // WS_EX_TRANSPARENT on Windows and ignoresMouseEvents on macOS.
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        handle->setFlag(Qt::WindowTransparentForInput, through);
    }
}

} // namespace velquin::ui
