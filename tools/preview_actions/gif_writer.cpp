/*
 * Turns equally sized pictures into an endlessly looping GIF held in a string. One palette is
 * built from all frames and shared by them, and PaletteMapper converts each pixel to an index into
 * it. Frames after the first store just the rectangle that differs from the one before, which
 * relies on viewers leaving earlier pixels in place. giflib sends its output through append_bytes,
 * and the data is complete once the file has been closed. Failures surface as std::runtime_error.
 */
#include "gif_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gif_lib.h>
#include <limits>
#include <memory>
#include <stdexcept>

namespace velquin::preview
{

namespace
{

constexpr int kPaletteSize = 256;

/// 5 bits per channel: fine enough for flat backgrounds and soft outlines, small enough to count.
int bucket_of(QRgb colour)
{
    // Packs the top five bits of each channel into a 15-bit number, 0 to 32767. For (255, 128, 0)
    // that is 31 << 10 | 16 << 5 | 0 = 32256. Both tables with 1 << 15 entries depend on this
    // range.
    return ((qRed(colour) >> 3) << 10) | ((qGreen(colour) >> 3) << 5) | (qBlue(colour) >> 3);
}

/// The most frequent colour buckets over all frames (each as the mean of its pixels), so the background, the
/// labels and the character's own colours all get exact entries.
std::vector<std::array<int, 3>> popular_palette(const std::vector<QImage>& frames)
{
    // 64-bit sums keep long, large animations from overflowing the channel totals.
    struct Bucket {
        std::uint64_t count = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Bucket> buckets(1 << 15);
    for (const QImage& frame : frames) {
        for (int y = 0; y < frame.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                Bucket& bucket = buckets[bucket_of(row[x])];
                ++bucket.count;
                bucket.r += qRed(row[x]);
                bucket.g += qGreen(row[x]);
                bucket.b += qBlue(row[x]);
            }
        }
    }
    std::vector<int> order(buckets.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return buckets[a].count > buckets[b].count; });
    std::vector<std::array<int, 3>> palette;
    for (int index : order) {
        const Bucket& bucket = buckets[index];
        // Counts are sorted downwards, so the first empty bucket means that the rest are empty
        // too. Stopping there also avoids a division by zero.
        if (bucket.count == 0 || palette.size() == kPaletteSize) {
            break;
        }
        palette.push_back({static_cast<int>(bucket.r / bucket.count),
            static_cast<int>(bucket.g / bucket.count),
            static_cast<int>(bucket.b / bucket.count)});
    }
    // Pads with black, since the mapper and the GIF colour map both read all 256 entries.
    palette.resize(kPaletteSize, {0, 0, 0});
    return palette;
}

// Remembers the palette index per bucket, so the search over 256 entries runs at most once per
// bucket. The first colour seen in a bucket decides for later ones in it; equal pixels therefore
// map alike in all frames, which the frame comparison needs.
class PaletteMapper
{
public:
    explicit PaletteMapper(std::vector<std::array<int, 3>> palette)
        : palette_(std::move(palette))
        , cache_(1 << 15, -1)
    {
    }

    GifByteType index_of(QRgb colour)
    {
        int& cached = cache_[bucket_of(colour)];
        if (cached < 0) {
            cached = nearest(qRed(colour), qGreen(colour), qBlue(colour));
        }
        return static_cast<GifByteType>(cached);
    }

private:
    int nearest(int r, int g, int b) const
    {
        int best = 0;
        int best_distance = std::numeric_limits<int>::max();
        for (int i = 0; i < kPaletteSize; ++i) {
            const int dr = palette_[i][0] - r, dg = palette_[i][1] - g, db = palette_[i][2] - b;
            // Squared distance weighted towards green, then blue. Its maximum, 9 * 255 * 255 =
            // 585225, fits easily in an int. The strict comparison keeps the earliest entry on a
            // tie, so real colours win over equal black padding.
            const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
            if (distance < best_distance) {
                best_distance = distance;
                best = i;
            }
        }
        return best;
    }

    std::vector<std::array<int, 3>> palette_;
    std::vector<int> cache_;
};

// Closes the encoder when an exception unwinds. The error is dropped here because a deleter has no
// way to report it.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

[[noreturn]] void fail(int error)
{
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string("无法生成动图: ") + (text ? text : "未知错误"));
}

// giflib's write callback: UserData is the string given to EGifOpen, and returning the full length
// signals success.
int append_bytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

} // namespace

std::string encode_animated_gif(const std::vector<QImage>& source_frames, int delay_centiseconds)
{
    if (source_frames.empty()) {
        throw std::runtime_error("无法生成动图: 没有画面");
    }
    const int width = source_frames.front().width();
    const int height = source_frames.front().height();
    std::vector<QImage> frames;
    for (const QImage& frame : source_frames) {
        if (frame.width() != width || frame.height() != height) {
            throw std::runtime_error("无法生成动图: 画面大小不一致");
        }
        // RGB32 guarantees four bytes per pixel, which the casts of scan lines to QRgb rely on.
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    const auto palette = popular_palette(frames);
    PaletteMapper mapper(palette);

    // Must be declared before gif: closing writes to this string, and locals are destroyed in
    // reverse order.
    std::string bytes;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, append_bytes, &error));
    if (!gif) {
        fail(error);
    }
    // Selects GIF89a, which the extensions below belong to. It has to come before the screen
    // descriptor, because the header is written there.
    EGifSetGifVersion(gif.get(), true);
    std::array<GifColorType, kPaletteSize> colours{};
    for (int i = 0; i < kPaletteSize; ++i) {
        colours[i] = {static_cast<GifByteType>(palette[i][0]),
            static_cast<GifByteType>(palette[i][1]),
            static_cast<GifByteType>(palette[i][2])};
    }
    ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours.data());
    const int screen = EGifPutScreenDesc(gif.get(), width, height, 8, 0, map);
    // giflib keeps its own copy of the map, so ours is freed before the check and does not leak
    // when fail throws.
    GifFreeMapObject(map);
    if (screen == GIF_ERROR) {
        fail(gif->Error);
    }
    // Loop for ever (the application extension every viewer understands).
    static const char netscape[] = "NETSCAPE2.0";
    // Sub-block number 1, then the repeat count as two bytes, low byte first; zero means no limit.
    const GifByteType loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
        || EGifPutExtensionBlock(gif.get(), 11, netscape) == GIF_ERROR
        || EGifPutExtensionBlock(gif.get(), 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif.get()) == GIF_ERROR) {
        fail(gif->Error);
    }

    std::vector<GifByteType> previous;
    std::vector<GifByteType> current(static_cast<std::size_t>(width) * height);
    for (const QImage& frame : frames) {
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                current[static_cast<std::size_t>(y) * width + x] = mapper.index_of(row[x]);
            }
        }
        int left = 0, top = 0, right = width, bottom = height;
        if (!previous.empty()) {
            // Starts with an inverted rectangle that each changed pixel widens. Right and bottom
            // are exclusive: changes at x = 10 and x = 14 in row 5 give left 10, right 15, top 5,
            // bottom 6, a 5 by 1 patch.
            left = width;
            top = height;
            right = bottom = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + x;
                    if (current[i] != previous[i]) {
                        left = std::min(left, x);
                        right = std::max(right, x + 1);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y + 1);
                    }
                }
            }
            if (right <= left) {
                // Nothing changed: one unchanged pixel still carries the frame's delay.
                left = top = 0;
                right = bottom = 1;
            }
        }
        // DISPOSE_DO_NOT keeps the canvas as it is, so the patch lands on the previous picture.
        // The delay is in hundredths of a second: 10 means 0.1 s.
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay_centiseconds, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR
            || EGifPutImageDesc(gif.get(), left, top, right - left, bottom - top, false, nullptr) == GIF_ERROR) {
            fail(gif->Error);
        }
        for (int y = top; y < bottom; ++y) {
            if (EGifPutLine(gif.get(), &current[static_cast<std::size_t>(y) * width + left], right - left)
                == GIF_ERROR) {
                fail(gif->Error);
            }
        }
        // Swapping reuses both buffers. After the first frame current receives the empty vector,
        // so the resize is needed before the next one is filled.
        previous.swap(current);
        current.resize(previous.size());
    }
    // Ownership is given up first so that the deleter cannot close the file again. Closing
    // explicitly writes the trailer and lets an error be reported.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) {
        fail(error);
    }
    return bytes;
}

} // namespace velquin::preview
