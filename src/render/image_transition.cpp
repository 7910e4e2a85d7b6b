#include "render/image_transition.hpp"

#include "common/numbers.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/resample.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velquin::render
{

Image _pose_switch_transition_images(const Image& previous,
    const Image& next,
    double progress,
    std::optional<std::string_view> previous_action,
    std::optional<std::string_view> next_action)
{
    progress = clamp(progress, 0.0, 1.0);
    const Image& shown = progress < 0.5 ? previous : next;
    const double arc = std::sin(M_PI * progress);
    constexpr double distance = 1.0;
    const bool sleeping = previous_action.value_or("") == "sleep" || next_action.value_or("") == "sleep";
    const double direction = sleeping ? 1.0 : -1.0;
    return _shift_rgba_canvas(shown, static_cast<int>(truncate(round_half_even(direction * distance * arc))));
}

namespace
{

// Pixels as 32-bit words: alpha is the byte at offset 3 of each pixel.
constexpr unsigned ALPHA_SHIFT = std::endian::native == std::endian::little ? 24 : 0;

// How strongly a grey difference fades before blurring: below 8 (noise, anti-aliasing) not at all, then a
// ramp of 3.2 per step up to full strength. Integer form of truncate((v - 8) * 3.2): 3.2 is a hair above 16 / 5
// in binary, so products that should be whole numbers never fall below them.
constexpr unsigned change_strength(unsigned v)
{
    return v < 8 ? 0 : std::min(255U, (v - 8) * 16 / 5);
}

constexpr bool change_strength_matches_the_decimal_rule()
{
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned decimal = v < 8 ? 0 : std::min(255U, static_cast<unsigned>((v - 8) * 3.2));
        if (change_strength(v) != decimal) {
            return false;
        }
    }
    return true;
}
static_assert(change_strength_matches_the_decimal_rule());

// x / 255 rounded to nearest, exact for every sum of two byte products weighted to 255; 16 bits suffice.
inline std::uint16_t div255(std::uint16_t x)
{
    const auto tmp = static_cast<std::uint16_t>(x + 128);
    return static_cast<std::uint16_t>(((tmp >> 8) + tmp) >> 8);
}

// The grey difference of the two poses, as fade strengths: |a - b| per colour channel, luminance in 16-bit
// fixed point, then change_strength.
GrayImage change_map(const Image& previous, const Image& next, std::vector<std::uint8_t>& scratch)
{
    const int width = previous.width();
    GrayImage change(width, previous.height());
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    scratch.resize(row_bytes);
    std::uint8_t* diff = scratch.data();
    for (int y = 0; y < previous.height(); ++y) {
        const std::uint8_t* p = previous.row(y);
        const std::uint8_t* q = next.row(y);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            diff[i] = static_cast<std::uint8_t>(p[i] > q[i] ? p[i] - q[i] : q[i] - p[i]);
        }
        std::uint8_t* out = change.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* d = diff + static_cast<std::size_t>(x) * 4;
            const unsigned grey = (d[0] * 19595U + d[1] * 38470U + d[2] * 7471U + 0x8000U) >> 16;
            out[x] = static_cast<std::uint8_t>(change_strength(grey));
        }
    }
    return change;
}

// Masked cross-fade, row by row, with no per-pixel branch or division: the blurred change map scaled by `alpha`
// weights next over previous; silhouette parts only one pose covers (alpha >= 24 in one, below in the other)
// then show or vanish as a whole; last the dark fringe goes.
Image masked_cross_fade(const Image& previous, const Image& next, double alpha)
{
    const int width = previous.width();
    const int height = previous.height();
    std::vector<std::uint8_t> scratch;
    GrayImage change = change_map(previous, next, scratch);
    gaussian_blur_in_place(change, 1.1);

    // Fade weight of each blurred change value, repeated in all four bytes of a pixel's word.
    std::array<std::uint32_t, 256> weight_bytes{};
    for (unsigned v = 0; v < 256; ++v) {
        const auto m = static_cast<std::uint32_t>(truncate(v * alpha));
        weight_bytes[v] = m * 0x01010101U;
    }

    // Before the midpoint the previous pose's own parts show and the next pose's own parts are hidden; after it
    // the other way round.
    const bool early = alpha < 0.5;
    const Image& shown = early ? previous : next;
    const Image& hidden = early ? next : previous;

    Image out(width, height);
    std::uint8_t* out_base = out.mutable_data();
    const auto row_pixels = static_cast<std::size_t>(width);
    const std::size_t row_bytes = row_pixels * 4;
    std::vector<std::uint32_t> weights(row_pixels);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = previous.row(y);
        const std::uint8_t* q = next.row(y);
        const std::uint8_t* c = change.data() + static_cast<std::size_t>(y) * row_pixels;
        std::uint8_t* o = out_base + static_cast<std::size_t>(y) * row_bytes;

        std::uint8_t changed = 0;
        for (std::size_t x = 0; x < row_pixels; ++x) {
            changed |= c[x];
        }
        if (changed == 0) {
            std::memcpy(o, p, row_bytes); // weight 0 everywhere: the previous pose exactly
        } else {
            for (std::size_t x = 0; x < row_pixels; ++x) {
                weights[x] = weight_bytes[c[x]];
            }
            const auto* m = reinterpret_cast<const std::uint8_t*>(weights.data());
            for (std::size_t i = 0; i < row_bytes; ++i) {
                const auto w = static_cast<std::uint16_t>(m[i]);
                o[i] = static_cast<std::uint8_t>(div255(static_cast<std::uint16_t>(p[i] * (255 - w) + q[i] * w)));
            }
        }

        const std::uint8_t* s = shown.row(y);
        const std::uint8_t* h = hidden.row(y);
        for (std::size_t x = 0; x < row_pixels; ++x) {
            std::uint32_t sw = 0;
            std::uint32_t hw = 0;
            std::uint32_t ow = 0;
            std::memcpy(&sw, s + x * 4, 4);
            std::memcpy(&hw, h + x * 4, 4);
            std::memcpy(&ow, o + x * 4, 4);
            const bool shown_present = ((sw >> ALPHA_SHIFT) & 0xFFU) >= 24;
            const bool hidden_present = ((hw >> ALPHA_SHIFT) & 0xFFU) >= 24;
            ow = shown_present && !hidden_present ? sw : ow;
            ow = hidden_present && !shown_present ? 0 : ow;
            std::memcpy(o + x * 4, &ow, 4);
        }
        clear_dark_alpha_fringe(o, row_pixels);
    }
    return out;
}

} // namespace

Image _blend_transition_images(const Image& previous, const Image& next, double alpha, bool masked)
{
    if (previous.width() != next.width() || previous.height() != next.height()) {
        throw std::invalid_argument("transition images differ in size");
    }
    alpha = clamp(alpha, 0.0, 1.0);
    if (alpha <= 0.0) {
        return previous;
    }
    if (alpha >= 1.0) {
        return next;
    }
    if (!masked) {
        return _remove_dark_alpha_fringe(blend(previous, next, alpha));
    }
    return masked_cross_fade(previous, next, alpha);
}

} // namespace velquin::render
