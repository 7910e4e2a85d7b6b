/*
 * Prepares figure images and the stage around them: trims empty borders, filters alpha, clears
 * dark translucent edges, swaps transparency for a key colour, scales, shifts and works out stage
 * sizes. The image functions leave their input alone and return an image, which may share the
 * input's buffer when nothing had to change; clear_dark_alpha_fringe instead works in place on raw
 * pixels. The fringe rule exists as a table for scanning and as masks for clearing, and both must
 * agree. Resizing ends with the fringe removal.
 */
#include "render/image_prep.hpp"

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "render/image_ops.hpp"
#include "render/resample.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace velquin::render
{

Image _crop_non_empty_area(const Image& image)
{
    const std::optional<Box> box = alpha_bounding_box(image);
    // With no visible pixel the image keeps its full size instead of shrinking to 0 x 0.
    return box ? crop(image, *box) : image;
}

bool keep_soft_alpha_switch(const char* value)
{
    if (value == nullptr) {
        return false;
    }
    const std::string v = text::ascii_lower(text::trim(value));
    return v == "1" || v == "y" || v == "on" || v == "yes" || v == "true";
}

Image _remove_soft_alpha(const Image& image, int min_alpha, bool soft)
{
    std::uint8_t table[256];
    for (int a = 0; a < 256; ++a) {
        // Soft mode keeps alphas from min_alpha up as they are; hard mode ignores min_alpha and
        // cuts at 80, so 79 becomes 0 and 80 becomes 255.
        if (soft) {
            table[a] = static_cast<std::uint8_t>(a < min_alpha ? 0 : a);
        } else {
            table[a] = static_cast<std::uint8_t>(a < 80 ? 0 : 255);
        }
    }
    Image out = image;
    std::uint8_t* p = out.mutable_data(); // always a fresh buffer: the caller gets a new image
    const std::size_t n = out.byte_size();
    for (std::size_t i = 3; i < n; i += 4) {
        p[i] = table[p[i]];
    }
    return out;
}

namespace
{

// A translucent pixel is a dark fringe when r + g + b (3 x its mean colour) is below a limit that depends only on
// its alpha: every sum while a < 22, mean < 80 while a < 110, mean < 42 while a < 190; opaque and fully
// transparent pixels never qualify.
constexpr unsigned fringe_sum_limit(unsigned a)
{
    if (a == 0 || a == 255) {
        return 0;
    }
    // 766 is one above the largest possible sum, so even white qualifies below alpha 22, while no
    // sum is below 0. At alpha 100 a sum of 239 is fringe and 240 is not.
    return a < 22 ? 766 : (a < 110 ? 240 : (a < 190 ? 126 : 0));
}

// One table look-up per pixel keeps the scan for the first fringe pixel cheap.
struct FringeLimits {
    std::uint16_t sum_below[256];
    constexpr FringeLimits()
        : sum_below()
    {
        for (unsigned a = 0; a < 256; ++a) {
            sum_below[a] = static_cast<std::uint16_t>(fringe_sum_limit(a));
        }
    }
};

constexpr FringeLimits FRINGE;

inline bool is_dark_fringe(const std::uint8_t* p)
{
    return unsigned{p[0]} + p[1] + p[2] < FRINGE.sum_below[p[3]];
}

// The same limits as masks and sums, which compile to vector compares instead of branches.
constexpr std::uint32_t fringe_sum_limit_branch_free(std::uint32_t a)
{
    // Subtracting a true comparison from 0 gives all ones, a false one zero. The steps add up:
    // alpha 15 gets 526 + 114 + 126 = 766, alpha 100 gets 240, alpha 150 gets 126.
    const std::uint32_t below_22 = 0U - static_cast<std::uint32_t>(a < 22);
    const std::uint32_t below_110 = 0U - static_cast<std::uint32_t>(a < 110);
    const std::uint32_t below_190 = 0U - static_cast<std::uint32_t>(a < 190);
    const std::uint32_t translucent = 0U - static_cast<std::uint32_t>(a != 0);
    return ((below_22 & (766U - 240U)) + (below_110 & (240U - 126U)) + (below_190 & 126U)) & translucent;
}

constexpr bool branch_free_limits_match()
{
    for (unsigned a = 0; a < 256; ++a) {
        if (fringe_sum_limit_branch_free(a) != fringe_sum_limit(a)) {
            return false;
        }
    }
    return true;
}
// Changing a limit in only one of the two forms stops the build.
static_assert(branch_free_limits_match());

// Pixels as 32-bit words: alpha is the byte at offset 3 of each pixel.
constexpr unsigned ALPHA_SHIFT = std::endian::native == std::endian::little ? 24 : 0;

} // namespace

void clear_dark_alpha_fringe(std::uint8_t* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, pixels + i * 4, 4);
        const std::uint32_t a = (word >> ALPHA_SHIFT) & 0xFFU;
        // Adds all four bytes and takes the alpha off again, which gives r + g + b in either byte
        // order.
        const std::uint32_t sum = (word & 0xFFU) + ((word >> 8) & 0xFFU) + ((word >> 16) & 0xFFU) + (word >> 24) - a;
        const std::uint32_t dark = 0U - static_cast<std::uint32_t>(sum < fringe_sum_limit_branch_free(a));
        // Clears only the alpha byte; the colour stays behind. A cleared pixel has alpha 0 and no
        // longer qualifies, so a second run changes nothing.
        word &= ~(dark & (0xFFU << ALPHA_SHIFT));
        std::memcpy(pixels + i * 4, &word, 4);
    }
}

Image _remove_dark_alpha_fringe(const Image& image)
{
    const std::uint8_t* src = image.data();
    const std::size_t n = image.byte_size();
    std::size_t i = 0;
    while (i < n && !is_dark_fringe(src + i)) {
        i += 4;
    }
    // Without a fringe pixel the result shares the input's buffer and generation, so it doesn't
    // count as a new frame.
    if (i == n) {
        return image;
    }
    Image out = image;
    std::uint8_t* p = out.mutable_data();
    // Pixels before i already passed the test. The count is in pixels, hence the division by 4.
    clear_dark_alpha_fringe(p + i, (n - i) / 4);
    return out;
}

namespace
{

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

Rgb _parse_hex_rgb(std::string_view text, Rgb fallback)
{
    const std::string t = text::trim(text);
    // Only # and six digits are accepted: "#1a2b3c" gives 26, 43, 60. One bad digit discards the
    // whole colour, not just its channel.
    if (t.size() != 7 || t[0] != '#') {
        return fallback;
    }
    int values[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = hex_digit(t[1 + 2 * i]);
        const int lo = hex_digit(t[2 + 2 * i]);
        if (hi < 0 || lo < 0) {
            return fallback;
        }
        values[i] = hi * 16 + lo;
    }
    return {static_cast<std::uint8_t>(values[0]),
        static_cast<std::uint8_t>(values[1]),
        static_cast<std::uint8_t>(values[2])};
}

Image _chroma_key_image(const Image& image, std::string_view chroma, int alpha_threshold)
{
    // The limits make sure that alpha 0 always turns into the key and alpha 255 never does.
    const unsigned threshold = static_cast<unsigned>(clamp(alpha_threshold, 1, 254));
    const Rgb key = _parse_hex_rgb(chroma, {1, 2, 3});
    // With a 0/255 mask the masked paste is a plain choice between the frame's colour and the key.
    std::uint8_t key_bytes[4] = {key.r, key.g, key.b, 255};
    std::uint32_t key_word = 0;
    std::memcpy(&key_word, key_bytes, 4);
    std::uint8_t opaque_bytes[4] = {0, 0, 0, 255};
    std::uint32_t opaque_bit = 0;
    std::memcpy(&opaque_bit, opaque_bytes, 4);

    Image out(image.width(), image.height());
    const std::uint8_t* src = image.data();
    std::uint8_t* dst = out.mutable_data();
    const std::size_t count = static_cast<std::size_t>(image.width()) * image.height();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, src + i * 4, 4);
        // Every output pixel is opaque: kept ones get alpha 255 with their colour unchanged, and
        // the key carries 255 already.
        word = src[i * 4 + 3] >= threshold ? (word | opaque_bit) : key_word;
        std::memcpy(dst + i * 4, &word, 4);
    }
    return out;
}

Image _resize_height(const Image& image, int target_height)
{
    if (image.height() == 0) {
        return image;
    }
    // Keeps the aspect ratio: 300 x 400 at target height 200 gives 60000 / 400 = 150. Very narrow
    // images are held at width 1.
    const double scaled = static_cast<double>(static_cast<long long>(image.width()) * target_height) / image.height();
    const int width = std::max(1, static_cast<int>(round_half_even(scaled)));
    // Resampling mixes edge pixels into new translucent ones, so the fringe is cleared after
    // scaling.
    return _remove_dark_alpha_fringe(resize(image, width, target_height, ResampleFilter::lanczos));
}

std::pair<int, int> _build_stage(int figure_width, int figure_height)
{
    const int stage_height = static_cast<int>(truncate(figure_height * 1.12));
    // A 50 x 310 figure gets a stage of 72 x 347: 58 is raised to the minimum, and 347.2 loses its
    // fraction.
    const int stage_width = std::max(72, figure_width + 8);
    return {stage_width, stage_height};
}

std::pair<int, int> _build_stage(int figure_width, int figure_height, double pixel_ratio)
{
    if (pixel_ratio == 1.0) {
        return _build_stage(figure_width, figure_height);
    }
    // The margin and minimum width apply in logical pixels. At ratio 2, a 200 x 620 figure is 100
    // x 310 logical, its stage 108 x 347, and the result 216 x 694.
    return scaled_stage(_build_stage(static_cast<int>(std::lround(figure_width / pixel_ratio)),
                            static_cast<int>(std::lround(figure_height / pixel_ratio))),
        pixel_ratio);
}

std::pair<int, int> scaled_stage(std::pair<int, int> logical_stage, double pixel_ratio)
{
    return {static_cast<int>(std::lround(logical_stage.first * pixel_ratio)),
        static_cast<int>(std::lround(logical_stage.second * pixel_ratio))};
}

Image _shift_rgba_canvas(const Image& image, int offset)
{
    if (offset == 0) {
        return image;
    }
    Image out(image.width(), image.height());
    // A positive offset moves the picture down. Rows pushed past the edge are lost, and the rows
    // left free are transparent.
    alpha_composite(out, image, 0, offset);
    return out;
}

} // namespace velquin::render
