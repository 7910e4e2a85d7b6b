// Window shapes on X11 (see window_shape.hpp): Qt's mask is given in logical pixels and scaled by the toolkit,
// which turns every logical pixel of a frame drawn for a 2x monitor into a 2 x 2 block; the shape extension
// takes the outline in the window's own device pixels instead.

#include "ui/window_shape.hpp"
#include "ui/x11_connection.hpp"

#include <cstdint>
#include <vector>
#include <xcb/shape.h>

namespace velquin::ui
{

void apply_window_shape(QWidget& window, const Silhouette& shape, double pixel_ratio)
{
    xcb_connection_t* connection = x11_connection();
    // The device-pixel outline fits only while the window is shown at the frame's ratio (Qt scales the window by
    // its screen's ratio, which may lag behind for a moment on a monitor change); otherwise Qt scales the mask.
    if (!(pixel_ratio > 1.0) || !connection || window.devicePixelRatio() != pixel_ratio) {
        window.setMask(shape.empty() ? QRegion(0, 0, 1, 1) : logical_region(shape, pixel_ratio));
        return;
    }
    if (!window.mask().isEmpty()) {
        // Qt's mask would come back over ours whenever Qt sets it again; drop it first.
        window.clearMask();
    }
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& band : shape.bands()) {
        rectangles.push_back({static_cast<std::int16_t>(band.x()),
            static_cast<std::int16_t>(band.y()),
            static_cast<std::uint16_t>(band.width()),
            static_cast<std::uint16_t>(band.height())});
    }
    if (rectangles.empty()) {
        rectangles.push_back({0, 0, 1, 1});
    }
    xcb_shape_rectangles(connection,
        XCB_SHAPE_SO_SET,
        XCB_SHAPE_SK_BOUNDING,
        XCB_CLIP_ORDERING_UNSORTED,
        static_cast<xcb_window_t>(window.winId()),
        0,
        0,
        static_cast<std::uint32_t>(rectangles.size()),
        rectangles.data());
    xcb_flush(connection);
}

} // namespace velquin::ui
