// Window shapes on X11 (see window_shape.hpp): Qt's mask is given in logical pixels and scaled by the toolkit,
// which turns every logical pixel of a frame drawn for a 2x monitor into a 2 x 2 block; the shape extension
// takes the outline in the window's own device pixels instead.

#include "ui/window_shape.hpp"
#include "ui/x11_connection.hpp"

#include <cmath>
#include <cstdint>
#include <vector>
#include <xcb/shape.h>

namespace velquin::ui
{

namespace
{

/// The outline in the window's device pixels: the bands as they are when the window shows the frame at its own
/// ratio, else the logical region scaled by the window's ratio (widened outward, so nothing visible is lost).
std::vector<xcb_rectangle_t> device_rectangles(const QWidget& window, const Silhouette& shape, double pixel_ratio)
{
    std::vector<xcb_rectangle_t> rectangles;
    const auto add = [&rectangles](int x, int y, int w, int h) {
        rectangles.push_back({static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y),
            static_cast<std::uint16_t>(w),
            static_cast<std::uint16_t>(h)});
    };
    const double window_ratio = window.devicePixelRatio();
    if (window_ratio == pixel_ratio || !(pixel_ratio > 0.0)) {
        for (const QRect& band : shape.bands()) {
            add(band.x(), band.y(), band.width(), band.height());
        }
        return rectangles;
    }
    for (const QRect& rect : logical_region(shape, pixel_ratio)) {
        const int left = static_cast<int>(std::floor(rect.left() * window_ratio));
        const int top = static_cast<int>(std::floor(rect.top() * window_ratio));
        const int right = static_cast<int>(std::ceil((rect.right() + 1) * window_ratio));
        const int bottom = static_cast<int>(std::ceil((rect.bottom() + 1) * window_ratio));
        add(left, top, right - left, bottom - top);
    }
    return rectangles;
}

void set_input_rectangles(QWidget& window, const std::vector<xcb_rectangle_t>& rectangles)
{
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        return;
    }
    xcb_shape_rectangles(connection,
        XCB_SHAPE_SO_SET,
        XCB_SHAPE_SK_INPUT,
        XCB_CLIP_ORDERING_UNSORTED,
        static_cast<xcb_window_t>(window.winId()),
        0,
        0,
        static_cast<std::uint32_t>(rectangles.size()),
        rectangles.data());
    xcb_flush(connection);
}

} // namespace

void apply_input_shape(QWidget& window, const Silhouette& shape, double pixel_ratio)
{
    set_input_rectangles(window, device_rectangles(window, shape, pixel_ratio));
}

void pass_all_clicks(QWidget& window, bool through)
{
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        return;
    }
    if (through) {
        set_input_rectangles(window, {});
        return;
    }
    // No input shape of its own: clicks follow the window's bounding shape (the plain window's outline).
    xcb_shape_mask(
        connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, static_cast<xcb_window_t>(window.winId()), 0, 0, XCB_NONE);
    xcb_flush(connection);
}

void apply_window_shape(QWidget& window, const Silhouette& shape, double pixel_ratio)
{
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        window.setMask(shape.empty() ? QRegion(0, 0, 1, 1) : logical_region(shape, pixel_ratio));
        return;
    }
    // Set on the X window itself, never as Qt's mask, at every ratio: a Qt mask also clips the window's painting to
    // the outline's thousands of rectangles, which turns each picture's copy into a span-by-span blend that Qt
    // spreads over its worker threads, many wake-ups for a small picture. Qt's mask would also come back over ours
    // whenever Qt sets it again; drop it first.
    if (!window.mask().isEmpty()) {
        window.clearMask();
    }
    std::vector<xcb_rectangle_t> rectangles = device_rectangles(window, shape, pixel_ratio);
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
