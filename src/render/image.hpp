#pragma once
// The pixel containers of the rendering library: an RGBA image (8 bits per channel, straight alpha unless a
// function says otherwise) and a single-channel 8-bit image used for masks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velquin::render
{

/// One RGBA colour with 0-255 channels.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

/// Box (left, top, right, bottom) with right and bottom exclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Box&, const Box&) = default;
};

/// RGBA image, rows top to bottom, 4 bytes per pixel in the order r, g, b, a.
///
/// Copies are cheap: they share the pixel buffer. Writing through `mutable_data` or `set_pixel` first gives the
/// image a buffer of its own when another copy still shares it (copy-on-write), so an image handed out as a
/// frame never changes under its holder. `generation` identifies the pixel content: copies share it, every new
/// image and every write access gets a fresh one, so "the frame changed" is one integer comparison.
/// Not thread-safe: one image object is used by one thread at a time (copies may live on other threads).
class Image
{
public:
    /// The empty 0 x 0 image.
    Image();
    /// A width x height canvas filled with `fill`. Throws std::invalid_argument for negative sizes.
    Image(int width, int height, Rgba fill = {});
    /// Takes `bytes` (width * height * 4 of them) as the pixels. Throws std::invalid_argument on a size mismatch.
    static Image from_bytes(int width, int height, std::vector<std::uint8_t> bytes);
    /// Uses the width * height * 4 bytes at `pixels` without copying them; `keeper` owns them and is kept alive
    /// with every copy of the image. The bytes must not change while it lives. The first write takes a copy.
    static Image borrowing(int width, int height, const std::uint8_t* pixels, std::shared_ptr<const void> keeper);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    std::size_t byte_size() const { return static_cast<std::size_t>(width_) * height_ * 4; }

    const std::uint8_t* data() const { return data_; }
    std::span<const std::uint8_t> bytes() const { return {data_, byte_size()}; }
    const std::uint8_t* row(int y) const { return data() + static_cast<std::size_t>(y) * width_ * 4; }
    Rgba pixel(int x, int y) const;

    /// Write access; detaches from shared copies and takes a new generation.
    std::uint8_t* mutable_data();
    std::uint8_t* mutable_row(int y) { return mutable_data() + static_cast<std::size_t>(y) * width_ * 4; }
    void set_pixel(int x, int y, Rgba colour);

    std::uint64_t generation() const { return generation_; }
    /// True when both share one pixel buffer with the same content (a copy of the other, not written since).
    bool is_same(const Image& other) const { return data_ == other.data_ && generation_ == other.generation_; }
    /// Pixel-by-pixel equality of size and bytes.
    bool same_pixels(const Image& other) const;

private:
    Image(int width, int height, std::shared_ptr<std::vector<std::uint8_t>> pixels);
    Image(int width, int height, const std::uint8_t* pixels, std::shared_ptr<const void> keeper);
    void own_pixels(std::shared_ptr<std::vector<std::uint8_t>> pixels);

    int width_ = 0;
    int height_ = 0;
    // The pixels are either a buffer of the image's own (shared by its copies), or borrowed: kept alive by
    // `borrowed_from_`, and copied into a buffer of its own on the first write.
    std::shared_ptr<std::vector<std::uint8_t>> owned_;
    std::shared_ptr<const void> borrowed_from_;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t generation_ = 0;
};

/// Single-channel 8-bit image (masks, grey images). Plain value type.
class GrayImage
{
public:
    GrayImage() = default;
    /// Throws std::invalid_argument for negative sizes.
    GrayImage(int width, int height, std::uint8_t fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }
    std::uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    std::uint8_t& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    friend bool operator==(const GrayImage&, const GrayImage&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

} // namespace velquin::render
