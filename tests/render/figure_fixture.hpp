#pragma once
// Tiny stick-figure pictures for renderer tests: an opaque body with two legs whose centre and colour the test
// chooses, so alignment, pose choice and frame order can be read back from single pixels.

#include "render/image.hpp"
#include "render/png_io.hpp"

#include <filesystem>
#include <string>

namespace velquin::testing
{

struct Figure {
    int canvas_w = 60;
    int canvas_h = 100;
    int centre_x = 30; // leg centre
    int top = 10; // head top
    int bottom = 90; // lowest opaque row + 1
    render::Rgba colour{200, 60, 60, 255};
};

inline render::Image draw_figure(const Figure& f)
{
    render::Image image(f.canvas_w, f.canvas_h);
    const int height = f.bottom - f.top;
    const int legs_from = f.top + height * 6 / 10;
    for (int y = f.top; y < f.bottom; ++y) {
        const int half = y < legs_from ? 12 : 8;
        for (int x = f.centre_x - half; x < f.centre_x + half; ++x) {
            if (x >= 0 && x < f.canvas_w) {
                image.set_pixel(x, y, f.colour);
            }
        }
    }
    return image;
}

inline void save_figure(const std::filesystem::path& path, const Figure& f)
{
    std::filesystem::create_directories(path.parent_path());
    render::encode_png(draw_figure(f), path);
}

inline Figure coloured(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Figure f;
    f.colour = {r, g, b, 255};
    return f;
}

/// The colour in the middle of the first opaque run at or below mid-height (away from soft edges), or
/// transparent when there is none.
inline render::Rgba body_colour(const render::Image& image)
{
    for (int y = image.height() / 2; y < image.height(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y).a == 255) {
                first = first < 0 ? x : first;
                last = x;
            } else if (first >= 0) {
                break;
            }
        }
        if (first >= 0) {
            return image.pixel((first + last) / 2, y);
        }
    }
    return {};
}

} // namespace velquin::testing
