// The motion part built on its own over a fake shell: where the window starts and is saved, where it glides,
// peeks and drifts, how a press becomes a drag and where a drag lands, what the pointer samples say, and the way
// back onto the monitors.

#include "pet/pet_motion.hpp"
#include "support/fake_shell.hpp"
#include "support/scripted_random.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin
{
namespace
{

using testing::FakeShell;

// Size 160 on a 1280 x 800 screen: footprint 96 x 166, home corner (1060, 520), largest on-screen corner
// (1184, 634).
constexpr double kNow = 1'700'000'000.0;

/// A motion part for a size-160 character whose position file lives in a temporary folder.
struct MotionRig {
    // The placement gets the footprint but no screen and no position here, so it stands at (0, 0)
    // until a test places it. A name with folders in it, or the name of an existing folder, lets a
    // test steer how saving goes.
    explicit MotionRig(const std::string& position_file = "pet_position.txt")
        : motion(shell, random, Placement(96, 166, ScreensMode::all), PositionStore(folder.child(position_file)))
    {
    }
    /// A rig whose placement was set up before the part got it (a peek on its way, a position).
    explicit MotionRig(Placement place)
        : motion(shell, random, std::move(place), PositionStore(folder.child("pet_position.txt")))
    {
    }
    // The place the window was last moved to, as the shell saw it. (-1, -1) stands for a window
    // that has not been moved yet; no row expects that value, so a missing move cannot pass for a
    // correct one.
    std::pair<int, int> window() const { return shell.moves.empty() ? std::pair{-1, -1} : shell.moves.back(); }

    // Members are built in the order they are declared, and the motion part is built from the
    // folder, the shell and the random source. It therefore has to stay last.
    testing::TempDir folder;
    FakeShell shell;
    testing::ScriptedRandom random;
    PetMotion motion;
};

// Gives a placement that already knows its screen and stands at the given corner. The corner is
// taken as it is, with fractions and even off the screen: the save test relies on -13.7 surviving
// until it is written.
Placement standing_at(double x, double y)
{
    Placement place(96, 166, ScreensMode::all);
    place.set_screens(ScreenLayout::single(1280, 800), std::pair{1280, 800});
    place.move_to({x, y});
    return place;
}

// Separates reading from placing. load_position reports what the file says, rounded but not
// limited to the screen, and nothing for text that is not two finite numbers. place_at_start then
// reads the file too and pulls the result onto the screen: "5000,-300" loads as (5000, -300) but
// the window starts at (1184, 0), since 1280 - 96 = 1184.
TEST(PetMotionStart, SavedPositionShapesAndWhereTheWindowStarts)
{
    struct Row {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::pair<int, int>> loaded;
        std::pair<int, int> window;
    };
    const std::vector<Row> rows{
        {"rounded to nearest", "100.6,200.4", std::pair{101, 200}, {101, 200}},
        {"blanks and line end around", " 100.6 , 200.4 \n", std::pair{101, 200}, {101, 200}},
        {"halves to even", "2.5,3.5", std::pair{2, 4}, {2, 4}},
        {"beyond the screen is pulled back", "5000,-300", std::pair{5000, -300}, {1184, 0}},
        {"semicolon", "100;200", std::nullopt, {1060, 520}},
        {"three numbers", "1,2,3", std::nullopt, {1060, 520}},
        {"empty file", "", std::nullopt, {1060, 520}},
        {"one number", "100", std::nullopt, {1060, 520}},
        {"not a number", "abc,5", std::nullopt, {1060, 520}},
        {"not finite", "inf,5", std::nullopt, {1060, 520}},
        {"missing file", std::nullopt, std::nullopt, {1060, 520}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MotionRig rig;
        // Without this condition the missing file and the empty file would be the same case.
        if (row.file) {
            rig.folder.write("pet_position.txt", *row.file);
        }
        EXPECT_EQ(rig.motion.load_position(), row.loaded);
        // Without a usable file the window goes to the home corner, which follows from the size
        // 160 passed in and not from the 96 x 166 footprint: 1280 - 160 - 60 = 1060 and 800 - 160
        // - 120 = 520.
        rig.motion.place_at_start(std::nullopt, 160);
        ASSERT_EQ(rig.shell.moves.size(), 1u);
        EXPECT_EQ(rig.window(), row.window);
        // The placement has to agree with the window, because later steps start from the
        // placement's position.
        EXPECT_EQ(rig.motion.place().position(), (Position{row.window.first, row.window.second}));
    }
    MotionRig given;
    given.folder.write("pet_position.txt", "100,200");
    given.motion.place_at_start(std::pair{10, 20}, 160);
    EXPECT_EQ(given.window(), (std::pair{10, 20})) << "a given start wins over the file";
}

TEST(PetMotionStart, TheFirstFrameSizeRedoesTheStartPlacementOnce)
{
    // The first frame (120 x 200) is larger than the footprint guessed before it: the start is redone with it,
    // so the whole frame is on the screen; later frames of another size do not move the window.
    struct Row {
        // Rows with a corner too far right or down end where the 120 x 200 frame just fits: 1280 -
        // 120 = 1160 and 800 - 200 = 600. The other two already have room for the larger frame and
        // keep their corner.
        const char* name;
        std::optional<std::string> file;
        std::optional<std::pair<int, int>> given;
        std::pair<int, int> window;
    };
    const std::vector<Row> rows{
        {"saved far outside", "5000,5000", std::nullopt, {1160, 600}},
        {"given near the corner", std::nullopt, std::pair{1200, 650}, {1160, 600}},
        {"saved fully visible stays", "300,200", std::nullopt, {300, 200}},
        {"home corner of the figure", std::nullopt, std::nullopt, {1060, 520}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MotionRig rig;
        if (row.file) {
            rig.folder.write("pet_position.txt", *row.file);
        }
        rig.motion.place_at_start(row.given, 160);
        rig.motion.resize_to_frame(120, 200);
        EXPECT_EQ(rig.window(), row.window);
        const std::size_t moves = rig.shell.moves.size();
        // A 140 x 230 frame would need a corner of at most (1140, 570), so the first two rows
        // would move here if the start were redone a second time.
        rig.motion.resize_to_frame(140, 230);
        EXPECT_EQ(rig.shell.moves.size(), moves) << "only the first frame redoes the start";
    }
}

// The feet are the middle of the window's bottom edge. From (500, 400) they are at x 500 + 48 =
// 548 and y 400 + 166 = 566; a 150 x 260 frame around them has its corner at 548 - 75 = 473 and
// 566 - 260 = 306. The result is then pulled onto the screen: standing at y 20 the corner would be
// 20 + 166 - 260 = -74, so it becomes 0.
TEST(PetMotionResize, ANewSizeKeepsTheFeetWhereTheyStandAndTheFigureOnScreen)
{
    // A 96 x 166 window grows to 150 x 260 (or shrinks to 60 x 100) after a new size was saved.
    struct Row {
        const char* name;
        Position standing;
        std::pair<int, int> frame;
        std::pair<int, int> window;
    };
    const std::vector<Row> rows{
        {"grows around the feet", {500, 400}, {150, 260}, {473, 306}},
        {"shrinks around the feet", {500, 400}, {60, 100}, {518, 466}},
        {"grown at the top edge is pulled down", {500, 20}, {150, 260}, {473, 0}},
        {"grown at the right edge is pulled in", {1180, 600}, {150, 260}, {1130, 506}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MotionRig rig(standing_at(row.standing.first, row.standing.second));
        // Has to come before the first frame of the new size, while the old footprint still tells
        // where the feet are. The request waits through frames of the old size and is used up by
        // the first one that differs.
        rig.motion.keep_feet_through_resize();
        rig.motion.resize_to_frame(96, 166); // a frame of the old size, drawn while the new one is prepared
        EXPECT_TRUE(rig.shell.moves.empty());
        rig.motion.resize_to_frame(row.frame.first, row.frame.second);
        EXPECT_EQ(rig.window(), row.window);
        EXPECT_EQ(rig.folder.read("pet_position.txt"),
            std::to_string(row.window.first) + "," + std::to_string(row.window.second))
            << "the new place is saved";
        const std::size_t moves = rig.shell.moves.size();
        // Ten pixels more each way would shift the corner again if the request were still pending.
        rig.motion.resize_to_frame(row.frame.first + 10, row.frame.second + 10);
        EXPECT_EQ(rig.shell.moves.size(), moves) << "only the first frame of the new size moves the window";
    }
}

// Saving cuts off the fraction toward zero: -13.7 becomes -13, where rounding down would give -14,
// and 20.9 becomes 20. Whole numbers in the file mean that loading gives back just what was saved.
TEST(PetMotionStart, SaveTruncatesCreatesTheFolderAndIgnoresFailure)
{
    MotionRig rig(standing_at(-13.7, 20.9));
    rig.motion.save_position();
    EXPECT_EQ(rig.folder.read("pet_position.txt"), "-13,20");
    EXPECT_EQ(rig.motion.load_position(), (std::pair{-13, 20}));

    // Neither folder exists yet, so saving has to create both. The part was not placed anywhere,
    // hence "0,0".
    MotionRig deeper("state/deeper/pet_position.txt");
    deeper.motion.save_position();
    EXPECT_EQ(deeper.folder.read("state/deeper/pet_position.txt"), "0,0");

    // The position file's name belongs to a folder, so it cannot be opened as a file. Saving must
    // swallow that, and loading must treat it as no position.
    MotionRig blocked("a_folder");
    blocked.folder.mkdir("a_folder");
    EXPECT_NO_THROW(blocked.motion.save_position());
    EXPECT_EQ(blocked.motion.load_position(), std::nullopt);
}

// Where the pet stands decides the kind of peek. Away from the edges it leans 7 or 8 px toward the
// nearer side; within 144 px of an edge, the threshold included, it goes 13 px past it: -13 on the
// left, and 1197 + 96 = 1293 against a width of 1280 on the right. A y too low for the screen is
// pulled up to 800 - 166 = 634.
TEST(PetMotionPeek, LeansMidScreenAndPeeksAtEdges)
{
    // pet_w 96, pet_h 166 on a 1280 x 800 screen: edge threshold 144 px.
    struct Row {
        const char* name;
        double x;
        double y;
        double target_x;
        double target_y;
    };
    const std::vector<Row> rows{
        {"middle of the left half leans left", 400, 300, 392, 300},
        {"middle of the right half leans right", 800, 300, 807, 300},
        {"half the screen counts as the right half", 640, 300, 647, 300},
        {"next to the left edge", 100, 300, -13, 300},
        {"at the threshold on the left", 144, 300, -13, 300},
        {"next to the right edge", 1134, 300, 1197, 300},
        {"below the screen's usable height", 100, 700, -13, 634},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MotionRig rig(standing_at(row.x, row.y));
        rig.random.set_default_fraction(0.5); // the return time lands in the middle of its range
        rig.motion.start_edge_peek(kNow);
        const std::optional<EdgePeek>& peek = rig.motion.place().edge_peek();
        ASSERT_TRUE(peek.has_value());
        // The home is the corner it stood at when the peek began, which is where the way back
        // leads.
        EXPECT_EQ(peek->home, (std::pair{row.x, row.y}));
        EXPECT_EQ(peek->target, (std::pair{row.target_x, row.target_y}));
        EXPECT_DOUBLE_EQ(peek->return_at, kNow + 5.6);
    }
}

// Starts from peeks whose targets lie far outside, so the limit is set by the gliding and not by
// the choice of target.
TEST(PetMotionPeek, GlidesOutAndHomeWithAtMostFortyPercentHangingOff)
{
    struct Row {
        double target_x;
        double target_y;
        std::pair<int, int> window;
    };
    // pet_w 96: 38 px may hang past the left side, 39 px (96 - 57) past the right; y stays on screen.
    for (const Row& row : std::vector<Row>{{-200, -50, {-38, 0}}, {2000, 900, {1223, 634}}}) {
        SCOPED_TRACE(row.target_x);
        Placement place = standing_at(500, 300);
        // The return time is 100 seconds off, while the 400 steps below cover about 6.4 seconds,
        // so the whole loop belongs to the way out.
        place.start_edge_peek(EdgePeek{{500, 300}, {row.target_x, row.target_y}, kNow + 100});
        MotionRig rig(place);
        for (int i = 0; i < 400; ++i) {
            const PetMotion::Step step = rig.motion.update(kNow + i * 0.016, {});
            ASSERT_TRUE(step.moved);
            // update changes the placement alone; the window follows when it is moved here, and
            // the check below reads the window.
            rig.motion.move_window(false);
        }
        EXPECT_EQ(rig.window(), row.window);
        // Past the return time it glides home, and the step that arrives ends the peek.
        int steps = 0;
        // The bound turns a peek that fails to end into a failed check instead of an endless loop.
        // The time handed in stays the same for every pass, so the way home advances by calls and
        // not by the clock.
        while (rig.motion.place().edge_peek() && steps < 1000) {
            ++steps;
            const PetMotion::Step step = rig.motion.update(kNow + 200, {});
            // The flag must be set on the very step that clears the peek and on no step before it,
            // so a caller can react to the arrival once.
            EXPECT_EQ(step.peek_came_home, !rig.motion.place().edge_peek().has_value());
        }
        EXPECT_FALSE(rig.motion.place().edge_peek());
        EXPECT_NEAR(rig.motion.place().x(), 500, 3.0);
        EXPECT_FALSE(rig.motion.update(kNow + 200, {}).moved) << "no peek, no drift: it stands";
    }
}

TEST(PetMotionDrift, NoneWithoutChancesAndBoundedOtherwise)
{
    MotionRig rig(standing_at(500, 300));
    // An empty movement profile must not draw random numbers either, which the count below
    // confirms; otherwise a standing pet would use up the scripted values.
    EXPECT_FALSE(rig.motion.update(kNow, {}).moved);
    EXPECT_EQ(rig.random.real_calls, 0);

    MovementProfile drift;
    drift.drift_x_chance = 0.5;
    drift.max_step_x = 6.0;
    // The draws are used in this order: 0.2 lies under the chance of 0.5, so x steps; 1.0 selects
    // the full step of +6, giving 500 + 6 = 506; 0.9 goes to y, which stays.
    for (const double f : {0.2, 1.0, 0.9}) { // x steps (+6), y never does
        rig.random.push_fraction(f);
    }
    EXPECT_TRUE(rig.motion.update(kNow, drift).moved);
    EXPECT_EQ(rig.motion.place().position(), (Position{506, 300}));

    // A drift never takes the character off its monitor.
    MotionRig corner(standing_at(1184, 634));
    // The same draws ask for x 1190, six pixels past the last corner that fits, so the position
    // stays at 1184.
    for (const double f : {0.2, 1.0, 0.9}) {
        corner.random.push_fraction(f);
    }
    corner.motion.update(kNow, drift);
    EXPECT_EQ(corner.motion.place().position(), (Position{1184, 634}));
}

// The threshold counts for each axis alone, not for the distance: (3, 3) is more than 4 px away
// and still a click, while (4, 0) is a drag.
TEST(PetMotionDrag, MoreThanThreePixelsIsADragThatLandsWhollyOnAMonitor)
{
    struct Row {
        double dx;
        double dy;
        bool drag;
    };
    const std::vector<Row> rows{
        {3, 0, false}, {0, -3, false}, {3, 3, false}, {-3, 3, false}, {4, 0, true}, {0, -4, true}, {-4, 4, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dx) + "," + std::to_string(row.dy));
        MotionRig rig(standing_at(500, 300));
        // Movement without a press must not start a drag, however far it goes.
        EXPECT_FALSE(rig.motion.pointer_moved(600 + row.dx, 400 + row.dy)) << "no press, no drag";
        rig.motion.press(600, 400);
        EXPECT_EQ(rig.motion.pointer_moved(600 + row.dx, 400 + row.dy), row.drag);
        EXPECT_EQ(rig.motion.place().dragging(), row.drag);
        rig.motion.release();
        EXPECT_FALSE(rig.motion.place().press());
    }

    MotionRig rig(standing_at(500, 300));
    // Pressing at (600, 400) on a window at (500, 300) grabs it 100 px in and 100 px down. That
    // offset is kept, so the pointer at 700 puts the window at x 600.
    rig.motion.press(600, 400);
    ASSERT_TRUE(rig.motion.pointer_moved(700, 400));
    EXPECT_TRUE(rig.motion.drag_to(700, 400)) << "the drag pose is due once";
    EXPECT_EQ(rig.motion.place().position(), (Position{600, 300}));
    // The result reports the start of the drag pose, so the second call says false although the
    // window still follows the pointer.
    EXPECT_FALSE(rig.motion.drag_to(740, 400));
    // While dragged it may hang off as long as it touches a monitor; it lands wholly on one.
    rig.motion.drag_to(-2000, 5000);
    // One pixel stays in contact: x is 1 - 96 = -95 and y is 800 - 1 = 799. Landing then pulls the
    // window fully in, to (0, 800 - 166).
    EXPECT_EQ(rig.motion.place().position(), (Position{-95, 799}));
    rig.motion.land();
    EXPECT_EQ(rig.window(), (std::pair{0, 634}));
    const std::size_t moves = rig.shell.moves.size();
    rig.motion.land();
    EXPECT_EQ(rig.shell.moves.size(), moves) << "a window already on a monitor is not moved again";
}

// The gaze is the pointer's offset from the head divided by 160, limited to 1 each way: (80, -40)
// gives (0.5, -0.25), and 300 px gives 1. Reach is measured as a straight distance, so 419 px to
// one side still counts while (300, 300), about 424 px away, does not.
TEST(PetMotionPointer, GazeTowardThePointerWhenNearAndReadable)
{
    struct Row {
        const char* name;
        std::optional<std::pair<double, double>> offset; // from the head; absent: pointer unreadable
        std::pair<double, double> gaze;
    };
    const std::vector<Row> rows{
        {"500 px away is too far", std::pair{500.0, 0.0}, {0.0, 0.0}},
        {"300 px right saturates", std::pair{300.0, 0.0}, {1.0, 0.0}},
        {"419 px left is still seen", std::pair{-419.0, 0.0}, {-1.0, 0.0}},
        {"near, up and right", std::pair{80.0, -40.0}, {0.5, -0.25}},
        {"diagonal just beyond reach", std::pair{300.0, 300.0}, {0.0, 0.0}},
        {"unreadable pointer", std::nullopt, {0.0, 0.0}},
    };
    // The head is taken at half the width and 30 percent down the height of the footprint, here
    // (548, 349.8).
    const double head_x = 500 + 96 / 2.0;
    const double head_y = 300 + 166 * 0.3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MotionRig rig(standing_at(500, 300));
        if (row.offset) {
            rig.shell.pointer = std::pair{head_x + row.offset->first, head_y + row.offset->second};
        }
        const auto sample = rig.motion.sample_pointer(kNow, true, false, false);
        // An unreadable or distant pointer still gives a sample, with the gaze straight ahead, so
        // the eyes return to the middle instead of keeping their last direction.
        ASSERT_TRUE(sample.has_value());
        EXPECT_NEAR(sample->gaze.first, row.gaze.first, 1e-9);
        EXPECT_NEAR(sample->gaze.second, row.gaze.second, 1e-9);
        EXPECT_FALSE(sample->watch);
    }
}

// A refused sample does not restart the interval. After the one at 0.05 the try at 0.0779 comes
// 27.9 ms later and is refused; the one at 0.0781 is 28.1 ms after the first and goes through,
// which it could not if the refusal had counted.
TEST(PetMotionPointer, SamplesAtMostEvery28msAndOnlyWhenSomebodyUsesIt)
{
    MotionRig rig(standing_at(500, 300));
    rig.shell.pointer = std::pair{0.0, 0.0};
    const std::vector<std::pair<double, bool>> steps{{0.05, true}, {0.0779, false}, {0.0781, true}, {0.1, false}};
    for (const auto& [at, sampled] : steps) {
        SCOPED_TRACE(at);
        EXPECT_EQ(rig.motion.sample_pointer(kNow + at, true, false, false).has_value(), sampled);
    }
    // Far beyond the interval, so the missing users are the one reason left for no sample.
    EXPECT_FALSE(rig.motion.sample_pointer(kNow + 1.0, false, false, false)) << "neither gaze nor watch";
}

// The calls are more than 28 ms apart, so each one gives a sample and can be read directly; what
// varies is the watch inside it.
TEST(PetMotionPointer, TheWatchIsCheckedAtMostEvery350msForAPointerWithin220px)
{
    MotionRig rig(standing_at(500, 300));
    const double head_y = 300 + 166 * 0.3;
    rig.shell.pointer = std::pair{548.0 + 300, head_y};
    // A check that finds the pointer too far away still starts the 350 ms wait, which is why the
    // next call is too early even with the pointer in range.
    EXPECT_FALSE(rig.motion.sample_pointer(kNow, false, true, true)->watch) << "checked, but too far";
    rig.shell.pointer = std::pair{548.0 + 220, head_y};
    EXPECT_FALSE(rig.motion.sample_pointer(kNow + 0.3, false, true, true)->watch) << "too soon after the check";
    // The wait is over here but the schedule is not ready, and that does not use up the check: the
    // call 40 ms later succeeds. The limit of 220 px is itself within reach, 221 is not.
    EXPECT_FALSE(rig.motion.sample_pointer(kNow + 0.36, false, true, false)->watch) << "the schedule is not ready";
    EXPECT_TRUE(rig.motion.sample_pointer(kNow + 0.4, false, true, true)->watch);
    rig.shell.pointer = std::pair{548.0 + 221, head_y};
    EXPECT_FALSE(rig.motion.sample_pointer(kNow + 1.0, false, true, true)->watch);
}

TEST(PetMotionScreens, HomeAndRescueAfterTheMonitorsChanged)
{
    // The placement was told of a 1280 x 800 screen, on which (1700, 900) would be lost. The shell
    // reports 1920 x 1080, and 1796 by 1066 fits, so the rescue must ask the shell anew.
    MotionRig rig(standing_at(1700, 900));
    rig.shell.screen = std::pair{1920, 1080};
    EXPECT_FALSE(rig.motion.rescue()) << "still wholly on the screen";
    EXPECT_TRUE(rig.shell.moves.empty());

    rig.shell.screen = std::pair{1280, 720};
    EXPECT_TRUE(rig.motion.rescue());
    EXPECT_EQ(rig.window(), (std::pair{1280 - 96, 720 - 166}));
    EXPECT_EQ(rig.folder.read("pet_position.txt"), "1184,554");

    // Ten pixels make this a drag. The window at (1184, 554) lies outside the 800 x 600 screen,
    // yet moving it now would pull it from under the pointer.
    rig.motion.press(0, 0);
    rig.motion.pointer_moved(10, 0);
    rig.shell.screen = std::pair{800, 600};
    EXPECT_FALSE(rig.motion.rescue()) << "a drag lands at its release";
    rig.motion.release();

    rig.motion.go_home();
    // Going home keeps 60 px free on the right and 120 px below, measured from the 96 x 166
    // footprint, and saves the new corner as well.
    EXPECT_EQ(rig.window(), (std::pair{800 - 96 - 60, 600 - 166 - 120}));
    EXPECT_EQ(rig.folder.read("pet_position.txt"), "644,314");
    rig.shell.screen.reset(); // unreadable: the last known size stays
    rig.motion.go_home();
    EXPECT_EQ(rig.window(), (std::pair{644, 314}));
}

} // namespace
} // namespace velquin
