#pragma once
// PNG files in and out. Every PNG colour type and bit depth is decoded to 8-bit straight RGBA.

#include "render/image.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velquin::render
{

/// Decodes a PNG file to RGBA (palette, grey, grey+alpha, RGB, 16-bit and tRNS transparency are converted;
/// 16-bit samples keep their high byte; gamma chunks are ignored). Throws std::runtime_error naming the file
/// when it cannot be read, is not a PNG, is damaged or is larger than 32768 pixels on a side.
Image decode_png(const std::filesystem::path& path);

/// As decode_png, from bytes in memory; `name` is used in error texts.
Image decode_png_bytes(std::span<const std::uint8_t> bytes, const std::string& name = "<memory>");

/// Writes `image` as an 8-bit RGBA PNG file, replacing an existing file. The parent folder must exist.
/// Throws std::runtime_error naming the file on failure.
void encode_png(const Image& image, const std::filesystem::path& path);

/// The PNG file bytes of `image`. Throws std::runtime_error when the image is empty or encoding fails.
std::vector<std::uint8_t> encode_png_bytes(const Image& image);

/// True when the PNG library loaded here is of the series the program was built against (1.6 with 1.6).
/// Start-up calls this once; it never throws.
bool png_library_usable() noexcept;

} // namespace velquin::render
