// The vectorised per-frame blends against the scalar code they replaced and the blur against Pillow and a direct
// sum written from its definition (blend_reference.hpp), over many seeded random pictures: every byte must come
// out the same.

#include "blend_reference.hpp"
#include "pillow_oracle.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/image_transition.hpp"
#include "render/resample.hpp"
#include "test_images.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace velquin::render
{
namespace
{

class Random
{
public:
    explicit Random(std::uint32_t seed)
        : state_(seed * 2654435761U + 0x9E3779B9U)
    {
    }
    std::uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 24); }

private:
    std::uint32_t state_;
};

// The kinds of picture a frame can be. `edge_alphas` mixes the alphas where the rules switch: 0, 1, the presence
// threshold 23/24, the fringe limits, 254 and 255.
enum class Kind { noise, edge_alphas, transparent, opaque, figure, dark_rim };
constexpr Kind ALL_KINDS[] = {
    Kind::noise, Kind::edge_alphas, Kind::transparent, Kind::opaque, Kind::figure, Kind::dark_rim};

const char* name_of(Kind kind)
{
    switch (kind) {
    case Kind::noise:
        return "noise";
    case Kind::edge_alphas:
        return "edge alphas";
    case Kind::transparent:
        return "transparent";
    case Kind::opaque:
        return "opaque";
    case Kind::figure:
        return "figure";
    case Kind::dark_rim:
        return "dark rim";
    }
    return "?";
}

Image picture(Kind kind, int width, int height, Random& random)
{
    static constexpr std::uint8_t EDGE_ALPHAS[] = {0, 1, 2, 21, 22, 23, 24, 25, 109, 110, 189, 190, 253, 254, 255};
    if (kind == Kind::figure) {
        return testing::pattern_image(width, height, random.next());
    }
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba p{random.byte(), random.byte(), random.byte(), random.byte()};
            switch (kind) {
            case Kind::edge_alphas:
                p.a = EDGE_ALPHAS[random.below(static_cast<int>(std::size(EDGE_ALPHAS)))];
                break;
            case Kind::transparent:
                p.a = 0; // colour stays as garbage, which a blend can bring back
                break;
            case Kind::opaque:
                p.a = 255;
                break;
            case Kind::dark_rim:
                // Dark translucent pixels around the fringe limits' sums.
                p.r = static_cast<std::uint8_t>(random.below(90));
                p.g = static_cast<std::uint8_t>(random.below(90));
                p.b = static_cast<std::uint8_t>(random.below(90));
                p.a = static_cast<std::uint8_t>(random.below(256));
                break;
            default:
                break;
            }
            image.set_pixel(x, y, p);
        }
    }
    return image;
}

// `image` with a few small patches changed, as a blink changes only the eyes: most of the change map is zero.
Image with_patches(const Image& image, Random& random)
{
    Image out = image;
    const int patches = 1 + random.below(3);
    for (int i = 0; i < patches; ++i) {
        const int x0 = random.below(image.width());
        const int y0 = random.below(image.height());
        const int w = 1 + random.below(4);
        const int h = 1 + random.below(3);
        const Rgba colour{random.byte(), random.byte(), random.byte(), random.byte()};
        for (int y = y0; y < std::min(image.height(), y0 + h); ++y) {
            for (int x = x0; x < std::min(image.width(), x0 + w); ++x) {
                out.set_pixel(x, y, colour);
            }
        }
    }
    return out;
}

std::string first_difference(const Image& ours, const Image& reference)
{
    if (ours.width() != reference.width() || ours.height() != reference.height()) {
        return "sizes differ";
    }
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const Rgba a = ours.pixel(x, y);
            const Rgba b = reference.pixel(x, y);
            if (a != b) {
                std::ostringstream text;
                text << "first difference at (" << x << ", " << y << "): ours " << int{a.r} << "," << int{a.g} << ","
                     << int{a.b} << "," << int{a.a} << " reference " << int{b.r} << "," << int{b.g} << "," << int{b.b}
                     << "," << int{b.a};
                return text.str();
            }
        }
    }
    return {};
}

Image as_rgba(const GrayImage& grey)
{
    Image out(grey.width(), grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            out.set_pixel(x, y, {grey.at(x, y), grey.at(x, y), grey.at(x, y), 255});
        }
    }
    return out;
}

struct Size {
    int width;
    int height;
};

// Single pixels, single rows and columns (the blur's edge cases), odd widths that leave vector tails, and the
// stage sizes of the default character at figure heights 160 and 320.
const std::vector<Size> SIZES = {
    {1, 1}, {2, 1}, {1, 2}, {3, 3}, {1, 19}, {23, 1}, {5, 9}, {16, 16}, {17, 13}, {33, 7}, {4, 40}, {120, 200}};
const Size LARGE_STAGE = {224, 400};

// Every blend factor a caller can pass lies strictly between 0 and 1 (the ends return a frame as it is): a fine
// sweep, each k / 255 (where v * alpha lands on whole numbers), and the neighbours of the midpoint and the ends.
std::vector<double> blend_factors()
{
    std::vector<double> factors;
    for (int k = 1; k < 1000; ++k) {
        factors.push_back(k / 1000.0);
    }
    for (int k = 1; k < 255; ++k) {
        factors.push_back(k / 255.0);
    }
    for (double f : {std::numeric_limits<double>::min(),
             1e-9,
             0.0100001,
             std::nextafter(0.5, 0.0),
             0.5,
             std::nextafter(0.5, 1.0),
             0.9899999,
             std::nextafter(1.0, 0.0)}) {
        factors.push_back(f);
    }
    return factors;
}

TEST(BlendEquivalence, MaskedCrossFadeMatchesTheScalarOriginalForEveryBlendFactor)
{
    // One random pair per factor, with size and kinds drawn from the tables, so every factor meets many pictures.
    Random random(7);
    for (const double alpha : blend_factors()) {
        const Size size = SIZES[static_cast<std::size_t>(random.below(static_cast<int>(SIZES.size())))];
        const Kind kind_a = ALL_KINDS[random.below(static_cast<int>(std::size(ALL_KINDS)))];
        const Kind kind_b = ALL_KINDS[random.below(static_cast<int>(std::size(ALL_KINDS)))];
        const Image previous = picture(kind_a, size.width, size.height, random);
        const bool patched = random.below(3) == 0;
        const Image next = patched ? with_patches(previous, random) : picture(kind_b, size.width, size.height, random);
        const Image ours = _blend_transition_images(previous, next, alpha, true);
        const Image reference = testing::reference::masked_cross_fade(previous, next, alpha);
        ASSERT_EQ(first_difference(ours, reference), "")
            << size.width << " x " << size.height << ", " << name_of(kind_a) << " to "
            << (patched ? "patched copy" : name_of(kind_b)) << ", alpha " << alpha;
    }
}

TEST(BlendEquivalence, MaskedCrossFadeMatchesTheScalarOriginalForEveryPairOfKinds)
{
    Random random(11);
    std::vector<Size> sizes = SIZES;
    sizes.push_back(LARGE_STAGE);
    for (const Size size : sizes) {
        for (const Kind kind_a : ALL_KINDS) {
            for (const Kind kind_b : ALL_KINDS) {
                const Image previous = picture(kind_a, size.width, size.height, random);
                const Image next = picture(kind_b, size.width, size.height, random);
                for (const double alpha : {0.23, 0.5, 0.77}) {
                    const Image ours = _blend_transition_images(previous, next, alpha, true);
                    const Image reference = testing::reference::masked_cross_fade(previous, next, alpha);
                    ASSERT_EQ(first_difference(ours, reference), "")
                        << size.width << " x " << size.height << ", " << name_of(kind_a) << " to " << name_of(kind_b)
                        << ", alpha " << alpha;
                }
            }
            // Identical poses and poses that differ in a few patches: most of the change map is zero.
            const Image previous = picture(kind_a, size.width, size.height, random);
            for (const Image& next : {previous, with_patches(previous, random)}) {
                const Image ours = _blend_transition_images(previous, next, 0.4, true);
                ASSERT_EQ(first_difference(ours, testing::reference::masked_cross_fade(previous, next, 0.4)), "")
                    << size.width << " x " << size.height << ", " << name_of(kind_a) << " nearly unchanged";
            }
        }
    }
}

TEST(BlendEquivalence, BlurMatchesPillowAndTheDirectSum)
{
    // Radii up to about 1.4 make a box of radius 0 (the three-tap path), larger ones use the running box sums;
    // lines shorter than the box and sparse pictures (zero almost everywhere, as the change map is) included.
    // Pillow anchors the direct sum the cross-fade oracle blurs with, and both must agree with ours.
    Random random(13);
    const std::vector<Size> sizes = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {6, 5}, {31, 17}, {70, 90}};
    struct Case {
        std::string name;
        double radius;
        GrayImage grey;
        Image rgba;
        std::size_t job;
    };
    std::vector<Case> cases;
    testing::PillowOracle oracle;
    auto add = [&](std::string name, double radius, GrayImage grey, Image rgba) {
        std::ostringstream job;
        job << "{\"op\": \"" << (rgba.empty() ? "blur_l" : "blur") << "\", \"in\": \""
            << (rgba.empty() ? oracle.input(grey) : oracle.input(rgba)) << "\", \"radius\": " << radius << "}";
        cases.push_back({std::move(name), radius, std::move(grey), std::move(rgba), oracle.add(job.str())});
    };
    for (const double radius : {0.2, 0.5, 1.1, 1.25, 1.5, 2.0, 3.7, 9.0}) {
        for (const Size size : sizes) {
            const std::string name = "radius " + std::to_string(radius) + ", " + std::to_string(size.width) + " x "
                + std::to_string(size.height);
            GrayImage grey_noise(size.width, size.height);
            GrayImage grey_sparse(size.width, size.height);
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    grey_noise.at(x, y) = random.byte();
                    grey_sparse.at(x, y) = random.below(40) == 0 ? random.byte() : 0;
                }
            }
            add(name + ", grey noise", radius, std::move(grey_noise), Image());
            add(name + ", grey sparse", radius, std::move(grey_sparse), Image());
            add(name + ", rgba noise", radius, GrayImage(), picture(Kind::noise, size.width, size.height, random));
        }
    }
    oracle.run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rgba.empty()) {
            const Image pillow = as_rgba(oracle.grey_result(c.job));
            EXPECT_EQ(first_difference(as_rgba(gaussian_blur(c.grey, c.radius)), pillow), "");
            EXPECT_EQ(first_difference(as_rgba(testing::reference::gaussian_blur(c.grey, c.radius)), pillow), "");
        } else {
            const Image pillow = oracle.result(c.job);
            EXPECT_EQ(first_difference(gaussian_blur(c.rgba, c.radius), pillow), "");
            EXPECT_EQ(first_difference(testing::reference::gaussian_blur(c.rgba, c.radius), pillow), "");
        }
    }
}

TEST(BlendEquivalence, TheOraclesLuminanceMatchesPillow)
{
    // Every value on each channel axis plus a spread of mixed colours.
    Image image(256, 4);
    for (int x = 0; x < 256; ++x) {
        const auto v = static_cast<std::uint8_t>(x);
        image.set_pixel(x, 0, {v, 0, 0, 0});
        image.set_pixel(x, 1, {0, v, 0, 17});
        image.set_pixel(x, 2, {0, 0, v, 255});
        image.set_pixel(x, 3, {v, static_cast<std::uint8_t>(255 - x), static_cast<std::uint8_t>(x * 7), 3});
    }
    testing::PillowOracle oracle;
    const std::size_t job = oracle.add("{\"op\": \"grey\", \"in\": \"" + oracle.input(image) + "\"}");
    oracle.run();
    EXPECT_EQ(testing::reference::grey(image), oracle.grey_result(job));
}

TEST(BlendEquivalence, SourceOverMatchesTheScalarOriginal)
{
    // Frames are drawn onto empty canvases (the fast path) but also onto pictures, where translucent source
    // pixels over non-empty destination pixels need the full weighting; every placement of the overlap.
    Random random(17);
    struct Placement {
        int left;
        int top;
    };
    const std::vector<Placement> placements = {{0, 0}, {3, 2}, {-4, 1}, {2, -5}, {-3, -3}, {20, 0}, {0, -40}};
    for (const Kind destination_kind : ALL_KINDS) {
        for (const Kind source_kind : ALL_KINDS) {
            for (const Placement placement : placements) {
                const Image source = picture(source_kind, 1 + random.below(24), 1 + random.below(20), random);
                Image ours = destination_kind == Kind::transparent
                    ? Image(21, 19, Rgba{1, 1, 1, 0}) // the renderers' empty stage
                    : picture(destination_kind, 21, 19, random);
                Image reference = ours;
                alpha_composite(ours, source, placement.left, placement.top);
                testing::reference::alpha_composite(reference, source, placement.left, placement.top);
                ASSERT_EQ(first_difference(ours, reference), "")
                    << name_of(source_kind) << " over " << name_of(destination_kind) << " at (" << placement.left
                    << ", " << placement.top << ")";
            }
        }
    }
}

TEST(BlendEquivalence, DarkFringeCleanUpMatchesTheScalarOriginal)
{
    Random random(19);
    for (const Kind kind : ALL_KINDS) {
        for (const Size size : SIZES) {
            const Image image = picture(kind, size.width, size.height, random);
            EXPECT_EQ(
                first_difference(_remove_dark_alpha_fringe(image), testing::reference::remove_dark_alpha_fringe(image)),
                "")
                << name_of(kind) << ", " << size.width << " x " << size.height;
        }
    }
}

} // namespace
} // namespace velquin::render
