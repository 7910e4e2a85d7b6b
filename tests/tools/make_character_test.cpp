// Runs tools/make_character as the build does and checks the pack it draws against what the reference pose renderer
// and the puppet renderer need from it.

#include "temp_dir.hpp"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using velquin::testing::TempDir;

int run_tool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(MAKE_CHARACTER_PATH), args);
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

/// The box of pixels with alpha >= `min_alpha` (the loaders ignore fainter ones).
QRect alpha_box(const QImage& image, int min_alpha = 1)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) >= min_alpha) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

/// Centre of the legs: the middle of what is visible in the band 68 %..99 % of the figure's height, the same band the
/// reference renderer aligns poses and frames on.
double leg_centre(const QImage& image, const QRect& figure)
{
    const int y0 = figure.top() + static_cast<int>(0.68 * figure.height());
    const int y1 = figure.top() + static_cast<int>(0.99 * figure.height());
    int left = image.width(), right = -1;
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) >= 32) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    return right < 0 ? -1.0 : (left + right + 1) / 2.0;
}

/// A pose of the pack: its still or its numbered frames in play order.
struct Pose {
    std::vector<QImage> frames;
    QRect box; // union of the frames' boxes, as the loader crops them
};

class MakeCharacterPack : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        first_ = std::make_unique<TempDir>();
        ASSERT_EQ(run_tool({"--pack", "tavi", "--out", QString::fromStdString(first_->child("tavi"))}), 0);
        load_poses(fs::path(first_->child("tavi")) / "poses");
    }

    static void TearDownTestSuite()
    {
        poses_.clear();
        first_.reset();
    }

    static void load_poses(const fs::path& folder)
    {
        static const std::regex numbered(R"((.+)_(\d+))");
        std::map<std::string, std::map<int, fs::path>> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string stem = entry.path().stem().string();
            std::smatch match;
            if (std::regex_match(stem, match, numbered))
                files[match[1]][std::stoi(match[2])] = entry.path();
            else
                files[stem][0] = entry.path();
        }
        for (const auto& [name, frames] : files) {
            Pose pose;
            for (const auto& [index, path] : frames) {
                QImage image(QString::fromStdString(path.string()));
                ASSERT_FALSE(image.isNull()) << path;
                image = image.convertToFormat(QImage::Format_ARGB32);
                pose.box = pose.box.united(alpha_box(image, 24));
                pose.frames.push_back(image);
            }
            poses_[name] = pose;
        }
    }

    static const Pose& pose(const std::string& name) { return poses_.at(name); }

    static inline std::unique_ptr<TempDir> first_;
    static inline std::map<std::string, Pose> poses_;
};

TEST_F(MakeCharacterPack, HoldsEveryPoseOfALivelyCharacter)
{
    ASSERT_TRUE(fs::is_regular_file(first_->child("tavi/optimized_detail_clean_same_size.png")));
    // A still is enough for held poses; the motions need real frames (identical frames collapse to a still).
    const struct {
        const char* name;
        std::size_t min_frames;
    } required[] = {
        {"idle", 1},
        {"look", 1},
        {"breathe", 3},
        {"nod", 4},
        {"shake", 4},
        {"curious", 2},
        {"listen", 2},
        {"happy", 2},
        {"shy", 2},
        {"blink_seq", 3},
        {"blink", 1},
        {"wave", 4},
        {"walk", 6},
        {"talk", 3},
        {"drag", 1},
        {"surprised", 1},
        {"sleep", 2},
        {"stretch", 2},
    };
    for (const auto& row : required) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(poses_.contains(row.name));
        const Pose& p = pose(row.name);
        EXPECT_GE(p.frames.size(), row.min_frames);
        for (std::size_t i = 1; i < p.frames.size(); ++i)
            EXPECT_NE(p.frames[i], p.frames[i - 1]) << "frame " << i << " repeats the one before";
    }
    // The puppet renderer needs this exact file.
    EXPECT_TRUE(fs::is_regular_file(first_->child("tavi/poses/idle.png")));
}

TEST_F(MakeCharacterPack, FramesShareOneDrawingFrameGroundLineAndLegCentre)
{
    const QImage& idle = pose("idle").frames.front();
    const int ground = alpha_box(idle, 24).bottom();
    const double centre = leg_centre(idle, alpha_box(idle, 24));
    for (const auto& [name, p] : poses_) {
        SCOPED_TRACE(name);
        for (std::size_t i = 0; i < p.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const QImage& frame = p.frames[i];
            EXPECT_EQ(frame.size(), idle.size());
            if (name == "drag")
                continue; // dangling in the air: its feet need not touch the ground
            EXPECT_EQ(alpha_box(frame, 24).bottom(), ground);
            // Measured in the pose's common box, as the loader does; a drift here makes the feet slide.
            EXPECT_NEAR(leg_centre(frame, p.box), centre, 1.0);
        }
    }
}

TEST_F(MakeCharacterPack, FigureIsOpaqueOnATransparentBackground)
{
    for (const auto& [name, p] : poses_) {
        for (std::size_t i = 0; i < p.frames.size(); ++i) {
            SCOPED_TRACE(name + " frame " + std::to_string(i));
            const QImage& frame = p.frames[i];
            const QRect box = alpha_box(frame);
            ASSERT_FALSE(box.isNull());
            EXPECT_GT(box.left(), 0);
            EXPECT_GT(box.top(), 0);
            EXPECT_LT(box.right(), frame.width() - 1);
            EXPECT_LT(box.bottom(), frame.height() - 1);
            // Torso and a leg: solid, not see-through.
            const int cx = box.center().x();
            EXPECT_EQ(qAlpha(frame.pixel(cx, box.top() + box.height() / 2)), 255);
            // The left leg sits 25 drawing units left of the legs' centre, which is the canvas centre.
            const int left_leg_x = frame.width() / 2 - frame.width() * 25 / 480;
            EXPECT_EQ(qAlpha(frame.pixel(left_leg_x, box.top() + box.height() * 85 / 100)), 255);
            // Only an anti-aliased rim may be partly transparent.
            int visible = 0, soft = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const int a = qAlpha(frame.pixel(x, y));
                    visible += a > 0;
                    soft += a > 0 && a < 255;
                }
            EXPECT_LT(soft, visible / 20);
        }
    }
}

TEST_F(MakeCharacterPack, PosesKeepTheFigureSizeExceptTheTallerStretch)
{
    // The loader scales every pose to the same height (the stretch to 1.12 times it), so a pose whose box is much
    // taller or shorter than the idle one would make the character grow or shrink when it changes pose.
    const double idle_height = pose("idle").box.height();
    for (const auto& [name, p] : poses_) {
        SCOPED_TRACE(name);
        const double expected = name == "stretch" ? 1.12 : 1.0;
        EXPECT_NEAR(p.box.height() / idle_height, expected, 0.015);
    }
}

TEST_F(MakeCharacterPack, IdleFaceSitsUnderThePuppetEyelidsAndMouth)
{
    // The puppet renderer paints eyelids and a talking mouth at fixed fractions of the idle picture's box.
    const QImage& idle = pose("idle").frames.front();
    const QRect box = alpha_box(idle, 20);
    const auto dark_near = [&](double fx, double fy, int reach_x, int reach_y) {
        const int x0 = box.left() + static_cast<int>(fx * box.width());
        const int y0 = box.top() + static_cast<int>(fy * box.height());
        int dark = 0;
        for (int y = y0 - reach_y; y <= y0 + reach_y; ++y)
            for (int x = x0 - reach_x; x <= x0 + reach_x; ++x)
                dark += qGray(idle.pixel(x, y)) < 110;
        return dark;
    };
    EXPECT_GT(dark_near(0.455, 0.114, 3, 3), 20);
    EXPECT_GT(dark_near(0.575, 0.114, 3, 3), 20);
    EXPECT_GT(dark_near(0.49, 0.158, 8, 4), 5);
    // Between the eyes and below the mouth there is plain skin, so the overlays would not land beside the face.
    EXPECT_EQ(dark_near(0.515, 0.114, 2, 2), 0);
}

TEST_F(MakeCharacterPack, TwoRunsWriteIdenticalBytes)
{
    std::vector<fs::path> names;
    const fs::path root = first_->child("tavi");
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), root));
    ASSERT_FALSE(names.empty());
    TempDir second;
    ASSERT_EQ(run_tool({"--pack", "tavi", "--out", QString::fromStdString(second.child("tavi"))}), 0);
    std::size_t second_count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(second.child("tavi")))
        second_count += entry.is_regular_file();
    EXPECT_EQ(second_count, names.size());
    for (const auto& name : names) {
        SCOPED_TRACE(name.string());
        EXPECT_EQ(first_->read("tavi/" + name.string()), second.read("tavi/" + name.string()));
    }
}

TEST(MakeCharacterCommandLine, RejectsBadArgumentsWithoutWritingAnything)
{
    TempDir dir;
    const QString out = QString::fromStdString(dir.child("out"));
    const struct {
        const char* name;
        QStringList args;
    } rows[] = {
        {"unknown pack", {"--pack", "nobody", "--out", out}},
        {"missing folder", {"--pack", "tavi"}},
        {"missing pack", {"--out", out}},
        {"stray argument", {"--pack", "tavi", "--out", out, "--fast"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_tool(row.args), 2);
        EXPECT_FALSE(fs::exists(dir.child("out")));
    }
}

} // namespace
