/*
 * Turns a picture into row runs of visible pixels, and those runs into rectangles and regions. The
 * silhouette functions differ in their test for a hidden pixel and share one scan. The merged
 * bands feed both region builders: one keeps device pixels, the other divides by the pixel ratio.
 */
#include "ui/window_shape.hpp"

#include <QRect>
#include <algorithm>
#include <cmath>

namespace velquin::ui
{

namespace
{

// `is_key` is true for pixels to leave out. In a row of width 6 with pixels 1, 2 and 4 visible,
// `runs` gains 1, 3, 4, 5.
template <typename PixelIsKey> Silhouette trace(int width, int height, PixelIsKey&& is_key)
{
    Silhouette shape;
    shape.width = width;
    shape.height = height;
    shape.row_starts.reserve(static_cast<std::size_t>(height) + 1);
    for (int y = 0; y < height; ++y) {
        shape.row_starts.push_back(static_cast<int>(shape.runs.size()));
        int x = 0;
        while (x < width) {
            while (x < width && is_key(x, y)) {
                ++x;
            }
            if (x == width) {
                break;
            }
            const int start = x;
            while (x < width && !is_key(x, y)) {
                ++x;
            }
            shape.runs.push_back(start);
            shape.runs.push_back(x);
        }
    }
    // Closing entry, so that row_starts[y + 1] also exists for the last row.
    shape.row_starts.push_back(static_cast<int>(shape.runs.size()));
    return shape;
}

} // namespace

Silhouette silhouette_of(const render::Image& image, render::Rgb key)
{
    return trace(image.width(), image.height(), [&](int x, int y) {
        const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
        return p[0] == key.r && p[1] == key.g && p[2] == key.b;
    });
}

Silhouette silhouette_of_alpha(const render::Image& image, std::uint8_t min_alpha)
{
    return trace(image.width(), image.height(), [&](int x, int y) {
        return image.row(y)[static_cast<std::size_t>(x) * 4 + 3] < min_alpha;
    });
}

Silhouette silhouette_of(const QImage& source, render::Rgb key)
{
    // Both formats store a pixel as one QRgb word, which the scan below reads directly.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    const QRgb key_rgb = qRgb(key.r, key.g, key.b) & 0x00ffffff;
    return trace(image.width(), image.height(), [&](int x, int y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        return (line[x] & 0x00ffffff) == key_rgb;
    });
}

std::vector<QRect> Silhouette::bands() const
{
    std::vector<QRect> rects;
    rects.reserve(runs.size() / 2);
    int y = 0;
    while (y < height) {
        const int begin = row_starts[y];
        const int end = row_starts[y + 1];
        int band_end = y + 1;
        // Comparing the run counts first keeps std::equal inside the other row's runs.
        while (band_end < height && row_starts[band_end + 1] - row_starts[band_end] == end - begin
            && std::equal(runs.begin() + begin, runs.begin() + end, runs.begin() + row_starts[band_end])) {
            ++band_end;
        }
        // Rows 3 to 5 with the single run 2, 7 give one rectangle at (2, 3), 5 wide and 3 high.
        for (int i = begin; i < end; i += 2) {
            rects.emplace_back(runs[i], y, runs[i + 1] - runs[i], band_end - y);
        }
        y = band_end;
    }
    return rects;
}

QRegion Silhouette::region() const
{
    // QRegion::setRects takes rectangles already in y-x banded order without overlap, which the bands are; it
    // avoids the cost of uniting thousands of rectangles one by one.
    const std::vector<QRect> rects = bands();
    QRegion region;
    if (!rects.empty()) {
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    }
    return region;
}

QRegion logical_region(const Silhouette& shape, double pixel_ratio)
{
    // Negated so that NaN takes the unscaled path too, like ratios of 1 or less.
    if (!(pixel_ratio > 1.0)) {
        return shape.region();
    }
    // Each band is widened outward to whole logical pixels, so nothing drawn is ever cut off.
    QRegion region;
    for (const QRect& band : shape.bands()) {
        const int left = static_cast<int>(std::floor(band.left() / pixel_ratio));
        const int top = static_cast<int>(std::floor(band.top() / pixel_ratio));
        // QRect::right() is the last pixel inside, hence the + 1. At ratio 1.5, pixels 4 to 7
        // become floor(2.67) = 2 up to ceil(5.33) = 6.
        const int right = static_cast<int>(std::ceil((band.right() + 1) / pixel_ratio));
        const int bottom = static_cast<int>(std::ceil((band.bottom() + 1) / pixel_ratio));
        // Widened bands can overlap, which setRects does not accept, so they are united one by
        // one.
        region += QRect(left, top, right - left, bottom - top);
    }
    return region;
}

} // namespace velquin::ui
