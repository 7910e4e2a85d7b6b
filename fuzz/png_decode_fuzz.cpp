// PNG decoding: any bytes decode to an image of the stated size or raise std::runtime_error.
#include "fuzz_support.hpp"
#include "render/png_io.hpp"

#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const velquin::render::Image image = velquin::render::decode_png_bytes(std::span(data, size), "fuzz.png");
        if (image.width() <= 0 || image.height() <= 0) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
