#include "render/png_io.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <png.h>
#include <stdexcept>

namespace velquin::render
{

namespace
{

// Larger pictures are refused before any pixel memory is taken, so a damaged or hostile header cannot make us
// allocate gigabytes.
constexpr png_uint_32 MAX_SIDE = 32768;
constexpr std::uint64_t MAX_PIXELS = std::uint64_t{1} << 27;

// libpng reports errors by longjmp; the handler keeps the message for the exception thrown after the jump.
struct ErrorState {
    std::jmp_buf jump;
    char message[256] = {};
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "unknown error");
    std::longjmp(state->jump, 1);
}

void on_png_warning(png_structp, png_const_charp) { }

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->position) {
        png_error(png, "file ends too early");
    }
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
}

void write_to_memory(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void flush_nothing(png_structp) { }

// Everything between setjmp and the last libpng call lives here, with no object that needs a destructor, so the
// jump skips nothing. Returns false after a libpng error (message in `state`); `error` is set for our own checks.
bool read_rgba(png_structp png,
    png_infop info,
    ErrorState& state,
    std::vector<std::uint8_t>& pixels,
    std::vector<png_bytep>& rows,
    png_uint_32& width,
    png_uint_32& height,
    const char*& error)
{
    if (setjmp(state.jump)) {
        return false;
    }
    png_set_user_limits(png, MAX_SIDE, MAX_SIDE);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (static_cast<std::uint64_t>(width) * height > MAX_PIXELS) {
        error = "image is too large";
        return true;
    }
    const int colour_type = png_get_color_type(png, info);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8 bits, tRNS to an alpha channel
    png_set_strip_16(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        error = "unexpected pixel layout after conversion";
        return true;
    }
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = pixels.data() + static_cast<std::size_t>(y) * width * 4;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

bool write_rgba(png_structp png, png_infop info, ErrorState& state, const Image& image, std::vector<png_bytep>& rows)
{
    if (setjmp(state.jump)) {
        return false;
    }
    png_set_IHDR(png,
        info,
        static_cast<png_uint_32>(image.width()),
        static_cast<png_uint_32>(image.height()),
        8,
        PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

std::runtime_error decode_error(const std::string& name, const std::string& reason)
{
    return std::runtime_error("cannot decode PNG image '" + name + "': " + reason);
}

} // namespace

Image decode_png_bytes(std::span<const std::uint8_t> bytes, const std::string& name)
{
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        throw decode_error(name, "not a PNG file");
    }
    ErrorState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
    if (png == nullptr) {
        throw decode_error(name, "out of memory");
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw decode_error(name, "out of memory");
    }
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    png_set_read_fn(png, &reader, read_from_memory);

    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const char* error = nullptr;
    bool ok = false;
    try {
        ok = read_rgba(png, info, state, pixels, rows, width, height, error);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        throw decode_error(name, state.message);
    }
    if (error != nullptr) {
        throw decode_error(name, error);
    }
    return Image::from_bytes(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
}

Image decode_png(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read PNG image '" + path.string() + "': " + std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read PNG image '" + path.string() + "': read error");
    }
    return decode_png_bytes(bytes, path.string());
}

namespace
{

/// How much memory the compressor may take: all it wants, or a few kilobytes for the start-up self-test, where
/// the compressor's usual quarter megabyte was most of the cost.
enum class CompressorMemory { Full, Least };

std::vector<std::uint8_t> encode_with(const Image& image, CompressorMemory memory)
{
    if (image.empty()) {
        throw std::runtime_error("cannot encode an empty image as PNG");
    }
    ErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
    if (png == nullptr) {
        throw std::runtime_error("cannot encode PNG image: out of memory");
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot encode PNG image: out of memory");
    }
    std::vector<std::uint8_t> out;
    out.reserve(image.byte_size() / 2 + 1024);
    png_set_write_fn(png, &out, write_to_memory, flush_nothing);
    if (memory == CompressorMemory::Least) {
        png_set_compression_mem_level(png, 1);
        png_set_compression_window_bits(png, 8);
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.row(y)); // libpng only reads them
    }
    bool ok = false;
    try {
        ok = write_rgba(png, info, state, image, rows);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        throw std::runtime_error(std::string("cannot encode PNG image: ") + state.message);
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> encode_png_bytes(const Image& image)
{
    return encode_with(image, CompressorMemory::Full);
}

void encode_png(const Image& image, const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encode_png_bytes(image);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot write PNG image '" + path.string() + "': " + e.what());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write PNG image '" + path.string() + "': " + std::strerror(errno));
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write PNG image '" + path.string() + "': write error");
    }
}

bool png_library_usable() noexcept
{
    // The program does not start without libpng; what can still go wrong is a library of another series than the
    // one it was built against (a hand-replaced file), whose structures would not match. Asking for its version
    // costs nothing, where a round trip through the encoder loaded the encoder and the compressor at every start.
    return png_access_version_number() / 100 == PNG_LIBPNG_VER / 100;
}

} // namespace velquin::render
