/*
 * Gives RGBA images their storage: pixel buffers shared between copies, and a numbered stamp for
 * each new content. Constructors and factories either hand a vector to own_pixels or point data_
 * at outside bytes held by a keeper, and reads follow data_ in both cases. Write access goes
 * through mutable_data, which detaches a shared or borrowed buffer first, so a pointer taken
 * earlier from data() must be fetched again afterwards. The grey image simply owns its vector.
 */
#include "render/image.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velquin::render
{

namespace
{

// Relaxed order is enough because callers need distinct numbers, not synchronisation; numbering
// starts at 1, above the member default of 0.
std::uint64_t next_generation()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void check_size(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument(
            "image size must not be negative: " + std::to_string(width) + " x " + std::to_string(height));
    }
}

} // namespace

Image::Image()
    : generation_(next_generation())
{
    own_pixels(std::make_shared<std::vector<std::uint8_t>>());
}

Image::Image(int width, int height, Rgba fill)
    : width_(width)
    , height_(height)
{
    // Must come before byte_size(), where a negative side would convert to a huge std::size_t.
    check_size(width, height);
    own_pixels(std::make_shared<std::vector<std::uint8_t>>(byte_size()));
    if (fill != Rgba{}) {
        std::uint8_t* out = owned_->data();
        const std::size_t count = static_cast<std::size_t>(width) * height;
        for (std::size_t i = 0; i < count; ++i, out += 4) {
            out[0] = fill.r;
            out[1] = fill.g;
            out[2] = fill.b;
            out[3] = fill.a;
        }
    }
    generation_ = next_generation();
}

Image::Image(int width, int height, std::shared_ptr<std::vector<std::uint8_t>> pixels)
    : width_(width)
    , height_(height)
    , generation_(next_generation())
{
    own_pixels(std::move(pixels));
}

void Image::own_pixels(std::shared_ptr<std::vector<std::uint8_t>> pixels)
{
    owned_ = std::move(pixels);
    borrowed_from_.reset();
    data_ = owned_->data();
}

Image Image::from_bytes(int width, int height, std::vector<std::uint8_t> bytes)
{
    check_size(width, height);
    if (bytes.size() != static_cast<std::size_t>(width) * height * 4) {
        throw std::invalid_argument("RGBA buffer of " + std::to_string(bytes.size()) + " bytes does not match "
            + std::to_string(width) + " x " + std::to_string(height));
    }
    return Image(width, height, std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)));
}

Image::Image(int width, int height, const std::uint8_t* pixels, std::shared_ptr<const void> keeper)
    : width_(width)
    , height_(height)
    , borrowed_from_(std::move(keeper))
    , data_(pixels)
    , generation_(next_generation())
{
}

Image Image::borrowing(int width, int height, const std::uint8_t* pixels, std::shared_ptr<const void> keeper)
{
    check_size(width, height);
    return Image(width, height, pixels, std::move(keeper));
}

Rgba Image::pixel(int x, int y) const
{
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::uint8_t* Image::mutable_data()
{
    // No owned_ means borrowed bytes. The copy is built from data_ before own_pixels drops the
    // keeper that holds those bytes alive.
    if (!owned_ || owned_.use_count() > 1) {
        own_pixels(std::make_shared<std::vector<std::uint8_t>>(data_, data_ + byte_size()));
    }
    generation_ = next_generation();
    return owned_->data();
}

void Image::set_pixel(int x, int y, Rgba colour)
{
    // Each call repeats the sharing check and takes a new generation, so a loop over many pixels
    // is better served by one mutable_data pointer.
    std::uint8_t* p = mutable_row(y) + static_cast<std::size_t>(x) * 4;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
}

bool Image::same_pixels(const Image& other) const
{
    // The cheap tests come first; the empty case also keeps memcmp from receiving null pointers.
    return width_ == other.width_ && height_ == other.height_
        && (data_ == other.data_ || byte_size() == 0 || std::memcmp(data(), other.data(), byte_size()) == 0);
}

GrayImage::GrayImage(int width, int height, std::uint8_t fill)
    : width_(width)
    , height_(height)
{
    check_size(width, height);
    pixels_.assign(static_cast<std::size_t>(width) * height, fill);
}

} // namespace velquin::render
