#pragma once
// Deterministic test pictures with everything that trips resampling: hard and soft edges, semi-transparent
// pixels, and fully transparent pixels whose colour is garbage that must not bleed.

#include "render/image.hpp"

#include <cstdint>

namespace velquin::testing
{

inline render::Image pattern_image(int width, int height, std::uint32_t seed = 1)
{
    render::Image image(width, height);
    std::uint32_t state = seed * 2654435761U + 12345U;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = (x - cx) / (width / 2.0);
            const double dy = (y - cy) / (height / 2.0);
            const double d = dx * dx + dy * dy;
            const std::uint32_t noise = next();
            render::Rgba p;
            p.r = static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
            p.g = static_cast<std::uint8_t>((y * 255) / (height > 1 ? height - 1 : 1));
            p.b = static_cast<std::uint8_t>(noise & 0xff);
            if (d > 0.9) {
                p.a = 0; // outside the figure: colour stays as garbage
            } else if (d > 0.6) {
                p.a = static_cast<std::uint8_t>((noise >> 8) & 0xff); // soft, noisy edge
            } else {
                p.a = ((x / 3 + y / 4) % 5 == 0) ? static_cast<std::uint8_t>(60 + (noise >> 16) % 150) : 255;
            }
            image.set_pixel(x, y, p);
        }
    }
    return image;
}

inline render::GrayImage pattern_grey(int width, int height)
{
    render::GrayImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.at(x, y) = static_cast<std::uint8_t>(((x / 3 + y / 2) % 3 == 0) ? 255 : (x * 37 + y * 101) % 64);
        }
    }
    return image;
}

} // namespace velquin::testing
