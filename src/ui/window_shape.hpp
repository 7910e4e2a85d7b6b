#pragma once
// The window shape of the colour-keyed fallback window: the pixels that are not the key colour, as row runs
// that can be compared cheaply (to skip an unchanged silhouette) and turned into a QRegion for QWidget::setMask.

#include "render/image.hpp"
#include "render/image_prep.hpp"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace velquin::ui
{

/// The visible pixels of an opaque, colour-keyed image: for each row the [start, end) runs whose colour is not
/// `key`. Equal silhouettes compare equal.
struct Silhouette {
    int width = 0;
    int height = 0;
    std::vector<int> row_starts; // index into runs where each row's runs begin; height + 1 entries
    std::vector<int> runs; // start, end pairs
    friend bool operator==(const Silhouette&, const Silhouette&) = default;

    bool empty() const { return runs.empty(); }
    /// The runs as rectangles in y-x banded order; identical neighbouring rows are merged into one band, so a
    /// figure costs about one rectangle per run per outline change rather than per row.
    std::vector<QRect> bands() const;
    /// The bands as a QRegion.
    QRegion region() const;
};

/// The silhouette of a frame drawn at `pixel_ratio` as a region in logical pixels (covering every visible device
/// pixel), for shapes the toolkit scales itself.
QRegion logical_region(const Silhouette& shape, double pixel_ratio);

/// Gives `window` the outline `shape`, traced on a frame of `pixel_ratio` device pixels per logical pixel. At
/// ratio 1 this is QWidget::setMask; at another ratio the X11 shape is set in device pixels so the outline stays
/// as crisp as the picture, and elsewhere the toolkit gets the logical region. An empty shape keeps one pixel:
/// a window without a shape would show its whole key-coloured square.
void apply_window_shape(QWidget& window, const Silhouette& shape, double pixel_ratio);

/// Where clicks reach `window`: only on `shape`, traced on a frame of `pixel_ratio`; a click anywhere else goes
/// to the window below. The picture is untouched (unlike the window shape). On X11 this is the window's input
/// shape; Windows and macOS already give clicks on fully transparent pixels of a translucent window to the
/// window below, so there nothing is needed.
void apply_input_shape(QWidget& window, const Silhouette& shape, double pixel_ratio);
/// No click reaches `window` (true), or clicks follow its visible outline again (false). On X11 an empty input
/// shape; elsewhere Qt::WindowTransparentForInput (WS_EX_TRANSPARENT on Windows, ignoresMouseEvents on macOS).
void pass_all_clicks(QWidget& window, bool through);

Silhouette silhouette_of(const render::Image& image, render::Rgb key);
/// The pixels of a straight-alpha RGBA image whose alpha is at least `min_alpha`: what the eye takes for the
/// character in a translucent window (a faint fringe or shadow does not catch clicks).
Silhouette silhouette_of_alpha(const render::Image& image, std::uint8_t min_alpha);
/// The same for a Qt image (the fallback bubble's rendering); converted to RGB32 first when needed.
Silhouette silhouette_of(const QImage& image, render::Rgb key);

} // namespace velquin::ui
