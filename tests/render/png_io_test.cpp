/*
 * Checks PNG reading and writing by round trips, against Pillow, and on broken input. The Pillow
 * tests let the script make files of many colour types and then compare our decoding with expected
 * pixels. The error tests damage encoded bytes at chosen places and look for the file's name in
 * the exception text, which error_of brings back as a string.
 */
#include "pillow_oracle.hpp"
#include "render/png_io.hpp"
#include "temp_dir.hpp"
#include "test_images.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace velquin::render
{
namespace
{

using testing::PillowOracle;

// The exception's text, to check that it names the file.
template <typename F> std::string error_of(F f)
{
    // Only std::runtime_error is turned into text; another exception type escapes and fails the
    // test. "no error" holds no path, so the searches for a file name fail when nothing was
    // thrown.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(PngIo, RoundTripKeepsEveryByteIncludingColourUnderTransparency)
{
    testing::TempDir dir;
    const Image image = testing::pattern_image(23, 17, 4);
    const std::string path = dir.child("frame.png");
    encode_png(image, path);
    EXPECT_TRUE(decode_png(path).same_pixels(image));
    EXPECT_TRUE(decode_png_bytes(encode_png_bytes(image)).same_pixels(image));
}

TEST(PngIo, EveryColourTypeDecodesLikePillowsRgbaConversion)
{
    const std::vector<std::string> kinds = {
        "rgba", "rgb", "rgb_trns", "l", "l_trns", "la", "palette", "palette_trns", "bit1", "rgb16"};
    PillowOracle oracle;
    std::vector<std::size_t> made;
    made.reserve(kinds.size());
    for (const std::string& kind : kinds) {
        made.push_back(oracle.add("{\"op\": \"make_png\", \"kind\": \"" + kind + "\"}"));
    }
    // Two runs are needed, since the decode jobs read the files that this first run makes.
    oracle.run();
    std::vector<std::size_t> converted;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Rebuilds the path that PillowOracle::add chose for the output; the two must keep the
        // same naming.
        const std::string in = oracle.dir().child("out" + std::to_string(made[i]) + ".png");
        converted.push_back(oracle.add("{\"op\": \"decode\", \"in\": \"" + in + "\"}"));
    }
    oracle.run();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i]);
        const Image ours = decode_png(oracle.dir().child("out" + std::to_string(made[i]) + ".png"));
        const Image theirs = oracle.result(converted[i]);
        EXPECT_EQ(testing::max_difference(ours, theirs), 0);
    }
}

TEST(PngIo, SixteenBitGreyKeepsTheHighByte)
{
    // Pillow clips 16-bit grey to 255 when converting to RGBA, which whitens the picture; we keep the high
    // byte like every other 16-bit type.
    PillowOracle oracle;
    const std::size_t made = oracle.add("{\"op\": \"make_png\", \"kind\": \"grey16\"}");
    oracle.run();
    const Image image = decode_png(oracle.dir().child("out" + std::to_string(made) + ".png"));
    ASSERT_EQ(image.width(), 7);
    ASSERT_EQ(image.height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            // The 16-bit sample wraps at 65536 and its high byte stays: (1, 0) gives 9000, so 35,
            // and (6, 4) gives 66004, wrapped to 468, so 1. Clipping would turn both into 255.
            const auto v = static_cast<std::uint8_t>(((x * 9000 + y * 3001) % 65536) >> 8);
            ASSERT_EQ(image.pixel(x, y), (Rgba{v, v, v, 255})) << x << "," << y;
        }
    }
}

TEST(PngIo, ErrorsNameTheFile)
{
    testing::TempDir dir;
    const std::string missing = dir.child("missing.png");
    EXPECT_NE(error_of([&] { decode_png(missing); }).find(missing), std::string::npos);

    const std::string text = dir.write("notes.png", "this is not an image");
    const std::string not_png = error_of([&] { decode_png(text); });
    EXPECT_NE(not_png.find(text), std::string::npos);
    EXPECT_NE(not_png.find("not a PNG"), std::string::npos);

    std::vector<std::uint8_t> bytes = encode_png_bytes(testing::pattern_image(20, 20));
    // The signature (8 bytes) and the header chunk (25) end at byte 33, so a cut at 60 leaves a
    // valid start and the failure comes later than in the text file above.
    const std::string cut = dir.write("cut.png", std::string(bytes.begin(), bytes.begin() + 60));
    EXPECT_NE(error_of([&] { decode_png(cut); }).find(cut), std::string::npos);

    bytes[bytes.size() / 2] ^= 0x5a; // damaged compressed data
    const std::string damaged = dir.write("damaged.png", std::string(bytes.begin(), bytes.end()));
    EXPECT_NE(error_of([&] { decode_png(damaged); }).find(damaged), std::string::npos);

    // encode_png is expected to fail on a missing folder, not to create it.
    const std::string unwritable = dir.child("no/such/folder/out.png");
    EXPECT_NE(error_of([&] { encode_png(Image(2, 2), unwritable); }).find(unwritable), std::string::npos);
}

TEST(PngIo, HugeDeclaredSizeIsRefusedBeforeAllocating)
{
    // A valid header claiming 30000 x 30000 pixels, followed by nothing useful.
    std::vector<std::uint8_t> bytes = encode_png_bytes(Image(1, 1));
    // Width and height as big-endian 32-bit numbers: 0x7530 is 30000. At four bytes per pixel the
    // picture would take 3.6 GB.
    const std::uint8_t size[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    // The width starts at 16, after the signature (8), the chunk length (4) and the chunk type
    // (4).
    std::copy(size, size + 8, bytes.begin() + 16);
    // The checksum has to match the new size, or the header could be refused as damaged before its
    // size is looked at. It covers 4 + 13 bytes from offset 12, so it is stored at 12 + 17 = 29.
    const uLong crc = crc32(0L, bytes.data() + 12, 17); // chunk type and IHDR data
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    // Bytes in memory have no path, so the name for the message is passed along.
    const std::string error = error_of([&] { decode_png_bytes(bytes, "huge.png"); });
    EXPECT_NE(error.find("huge.png"), std::string::npos);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(PngIo, LibraryCheckPasses)
{
    EXPECT_TRUE(png_library_usable());
}

} // namespace
} // namespace velquin::render
