/*
 * Checks how images share their pixels and when they part. Copies use one buffer and one
 * generation number until one of them is written; the written one then gets a new generation, and
 * its own buffer if others still hold the old one. is_same asks whether two images are the same
 * frame, same_pixels whether their content is equal. Borrowed memory follows the same rules, with
 * an owner that keeps it alive.
 */
#include "render/image.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace velquin::render
{
namespace
{

TEST(Image, CopiesShareUntilWrittenAndWritesChangeTheGeneration)
{
    Image frame(3, 2, {1, 2, 3, 4});
    const Image held = frame; // e.g. the last shown frame kept for a transition
    EXPECT_TRUE(held.is_same(frame));
    EXPECT_EQ(held.generation(), frame.generation());
    EXPECT_EQ(held.data(), frame.data());

    frame.set_pixel(1, 1, {9, 9, 9, 9});
    EXPECT_FALSE(held.is_same(frame));
    EXPECT_NE(held.generation(), frame.generation());
    EXPECT_EQ(held.pixel(1, 1), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(frame.pixel(1, 1), (Rgba{9, 9, 9, 9}));
    EXPECT_EQ(frame.pixel(0, 0), (Rgba{1, 2, 3, 4}));

    // Equal pixels made separately are equal in content but not the same frame.
    const Image twin(3, 2, {1, 2, 3, 4});
    EXPECT_TRUE(twin.same_pixels(held));
    EXPECT_FALSE(twin.is_same(held));
}

TEST(Image, SoleOwnerWritesInPlaceButStillCountsAsChanged)
{
    Image image(2, 2);
    const std::uint8_t* before = image.data();
    const auto generation = image.generation();
    // Nobody else holds the buffer, so no copy is needed, yet the generation must move on or code
    // comparing generations would miss the change.
    image.mutable_data()[0] = 7;
    EXPECT_EQ(image.data(), before);
    EXPECT_NE(image.generation(), generation);
}

TEST(Image, BorrowedPixelsLiveAsLongAsAnyCopyAndAreNeverWritten)
{
    auto block = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    // The weak pointer shows whether the block still exists without keeping it alive.
    const std::weak_ptr<const std::vector<std::uint8_t>> watch = block;
    // Taken before the call below, because block is moved from there.
    const std::uint8_t* bytes = block->data();
    Image image = Image::borrowing(2, 1, bytes, std::move(block));
    EXPECT_EQ(image.data(), bytes);

    Image copy = image;
    image = Image();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy.pixel(1, 0), (Rgba{5, 6, 7, 8}));

    const Image held = copy;
    // The borrowed bytes are const, so the write must go to a private copy.
    copy.set_pixel(0, 0, {9, 9, 9, 9});
    EXPECT_NE(copy.data(), bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(copy.pixel(0, 0), (Rgba{9, 9, 9, 9}));
    EXPECT_EQ(copy.pixel(1, 0), (Rgba{5, 6, 7, 8}));
    EXPECT_FALSE(held.is_same(copy));

    copy = Image();
    EXPECT_FALSE(watch.expired()); // `held` still uses the block
    EXPECT_EQ(held.pixel(0, 0), (Rgba{1, 2, 3, 4}));
}

TEST(Image, RejectsBadSizes)
{
    EXPECT_THROW(Image(-1, 2), std::invalid_argument);
    EXPECT_THROW(GrayImage(2, -1), std::invalid_argument);
    // 2 * 2 pixels of 4 bytes need 16, one more than given.
    EXPECT_THROW(Image::from_bytes(2, 2, std::vector<std::uint8_t>(15)), std::invalid_argument);
    const Image ok = Image::from_bytes(1, 1, {5, 6, 7, 8});
    EXPECT_EQ(ok.pixel(0, 0), (Rgba{5, 6, 7, 8}));
    EXPECT_TRUE(Image().empty());
    EXPECT_TRUE(Image().same_pixels(Image(0, 0)));
}

} // namespace
} // namespace velquin::render
