/*
 * Describes the character's animation as data and renders it into a pack. Each pose is a function
 * that changes a neutral CharacterPose, and the helpers still, sweep and frames call it once per
 * picture with a progress value. tavi_poses collects the results by name, and build_tavi_pack
 * paints and encodes them. The sequence packs also pick frames from tavi_poses by name and index,
 * so pose names and frame counts are shared with them.
 */
#include "tavi_pack.hpp"

#include "character_painter.hpp"

#include <cmath>
#include <functional>
#include <numbers>

namespace velquin::art
{
namespace
{

constexpr double pi = std::numbers::pi;

/// Hands resting together in front of the tunic.
constexpr ArmPose clasped{-8.0, -30.0};

/// Builds `count` frames by applying `shape(frame, phase)` to the neutral pose; phase runs over [0, 1).
std::vector<CharacterPose> frames(int count, const std::function<void(CharacterPose&, double)>& shape)
{
    // Dividing by count leaves phase 1 out, because it would repeat phase 0 and make the loop
    // pause. With count 4 the phases are 0, 0.25, 0.5 and 0.75.
    std::vector<CharacterPose> out;
    for (int i = 0; i < count; ++i) {
        CharacterPose pose;
        shape(pose, static_cast<double>(i) / count);
        out.push_back(pose);
    }
    return out;
}

/// Frames for a back-and-forth sequence: the renderer plays 0..n-1 and back, so `amount` runs from 0 to 1 inclusive.
std::vector<CharacterPose> sweep(int count, const std::function<void(CharacterPose&, double)>& shape)
{
    // Dividing by count - 1 includes both ends: count 4 gives 0, 1/3, 2/3 and 1. A count of 1 gets
    // amount 0 instead of dividing zero by zero.
    std::vector<CharacterPose> out;
    for (int i = 0; i < count; ++i) {
        CharacterPose pose;
        shape(pose, count > 1 ? static_cast<double>(i) / (count - 1) : 0.0);
        out.push_back(pose);
    }
    return out;
}

// Gives a list of exactly one frame, which makes build_tavi_pack write the pose without a number
// in its name.
std::vector<CharacterPose> still(const std::function<void(CharacterPose&)>& shape)
{
    CharacterPose pose;
    shape(pose);
    return {pose};
}

// One full sine turn per cycle. Four frames give about 0, 1, 0, -1; eight frames add the steps of
// about 0.71 between them.
double wave_sin(double phase)
{
    return std::sin(2.0 * pi * phase);
}

} // namespace

// Shapes set just the fields that differ from a default CharacterPose, so changing a default in
// that type alters every pose that leaves the field alone. Each call builds the list anew.
std::vector<PoseFrames> tavi_poses()
{
    std::vector<PoseFrames> poses;
    poses.push_back({"idle", still([](CharacterPose&) {})});

    poses.push_back({"look", still([](CharacterPose& p) {
                         p.head_tilt = 3.0;
                         p.look_y = -0.2;
                         p.left_arm = clasped;
                         p.right_arm = clasped;
                         p.blush = 0.55;
                     })});

    // Back and forth at a slow rate: the chest rises, the wings open a little.
    poses.push_back({"breathe", sweep(4, [](CharacterPose& p, double a) {
                         // Amount 0 gives the normal height and amount 1 a body 1.4 % taller,
                         // raised by 1.5; negative body_dy moves up. The sequence pack's idle run
                         // uses the two extremes, indices 0 and 3.
                         p.body_stretch = 1.0 + 0.014 * a;
                         p.body_dy = -1.5 * a;
                         p.wing_lift = 5.0 * a;
                         p.left_arm.shoulder = p.right_arm.shoulder = 8.0 + 2.0 * a;
                         p.tuft_sway = -3.0 * a;
                     })});

    // Looping: down and back up once per cycle.
    poses.push_back({"nod", frames(6, [](CharacterPose& p, double phase) {
                         // Turns the phase into a smooth 0 to 1 to 0 curve. The six frames get 0,
                         // 0.25, 0.75, 1, 0.75 and 0.25, so head_dy goes 0, 1.75, 5.25, 7, 5.25,
                         // 1.75 and joins the start without a jump.
                         const double down = 0.5 - 0.5 * std::cos(2.0 * pi * phase);
                         p.head_dy = 7.0 * down;
                         p.head_tilt = 1.5 * down;
                         p.look_y = 0.6 * down;
                         p.tuft_sway = 10.0 * down;
                         p.body_dy = 1.0 * down;
                         p.mouth = MouthStyle::smile;
                         p.left_arm = p.right_arm = clasped;
                     })});

    poses.push_back({"shake", frames(8, [](CharacterPose& p, double phase) {
                         // Turn, tilt and gaze share one sign while the tuft takes the opposite
                         // one, so it trails the head. The extremes fall on the third and seventh
                         // frames, where s is 1 and -1.
                         const double s = wave_sin(phase);
                         p.head_turn = 0.8 * s;
                         p.head_tilt = 2.0 * s;
                         p.tuft_sway = -12.0 * s;
                         p.look_x = s;
                         p.mouth = MouthStyle::flat;
                         p.blush = 0.3;
                     })});

    // The amounts are 0, 0.5 and 1, so the tilt runs 0, -6, -12. The mouth cannot be blended and
    // switches at 0.3: a smile in the first frame, round in the other two.
    poses.push_back({"curious", sweep(3, [](CharacterPose& p, double a) {
                         p.head_tilt = -12.0 * a;
                         p.head_dx = -3.0 * a;
                         p.look_x = -0.3 - 0.4 * a;
                         p.look_y = -0.4 * a;
                         p.mouth = a > 0.3 ? MouthStyle::round : MouthStyle::smile;
                         p.tuft_sway = 14.0 * a;
                         p.wing_lift = 6.0 * a;
                         p.body_lean = -2.0 * a;
                         p.left_arm = clasped;
                     })});

    // The head rocks around a tilt of 8 instead of upright: about 8, 10, 8 and 6 over the loop.
    poses.push_back({"listen", frames(4, [](CharacterPose& p, double phase) {
                         const double s = wave_sin(phase);
                         p.head_tilt = 8.0 + 2.0 * s;
                         p.head_dx = 2.0;
                         p.body_lean = 2.0;
                         p.look_x = 0.4;
                         p.look_y = -0.3;
                         p.tuft_sway = -6.0 - 3.0 * s;
                         p.left_arm = p.right_arm = clasped;
                         p.blush = 0.55;
                     })});

    // Face and blush stay fixed while the body hops up by 0, 2.5 and 5. Both arms follow from {40,
    // 50} through {49, 55} to {58, 60}.
    poses.push_back({"happy", sweep(3, [](CharacterPose& p, double a) {
                         p.eyes = EyeStyle::happy;
                         p.mouth = MouthStyle::grin;
                         p.blush = 0.75;
                         p.body_dy = -5.0 * a;
                         p.wing_lift = 8.0 + 10.0 * a;
                         p.left_arm = p.right_arm = ArmPose{40.0 + 18.0 * a, 50.0 + 10.0 * a};
                         p.tuft_sway = 8.0 * a;
                         p.head_tilt = -2.0 + 4.0 * a;
                     })});

    // Gaze, blush and lowered wings hold still; tilt, lean and tuft alone follow the sine, with
    // the tilt swaying between -7.5 and -4.5.
    poses.push_back({"shy", frames(4, [](CharacterPose& p, double phase) {
                         const double s = wave_sin(phase);
                         p.look_x = -0.8;
                         p.look_y = 0.7;
                         p.mouth = MouthStyle::wavy;
                         p.blush = 1.0;
                         p.shy_lines = true;
                         p.head_tilt = -6.0 + 1.5 * s;
                         p.head_dy = 3.0;
                         p.body_lean = 1.5 * s;
                         p.left_arm = p.right_arm = clasped;
                         p.wing_lift = -6.0;
                         p.tuft_sway = 6.0 * s;
                     })});

    // The blink action cross-fades these back and forth: open, half shut, shut.
    poses.push_back({"blink_seq", sweep(3, [](CharacterPose& p, double a) {
                         // The amounts 0, 0.5 and 1 give eye_open 1.0, then 0.45, then the closed
                         // style. The formula would reach -0.1 at the end, so the last frame must
                         // take the other branch.
                         if (a > 0.99)
                             p.eyes = EyeStyle::closed;
                         else
                             p.eye_open = 1.0 - 1.1 * a;
                     })});

    // The wink action reads the pose named "blink".
    poses.push_back({"blink", still([](CharacterPose& p) {
                         p.eyes = EyeStyle::wink;
                         p.mouth = MouthStyle::grin;
                         p.head_tilt = 5.0;
                         p.blush = 0.7;
                         p.tuft_sway = -6.0;
                         p.right_arm = ArmPose{30.0, 110.0};
                     })});

    // The second value of the right arm grows by 10.4 per frame, from 12 to 64, while the first
    // stays at 138. The sequence pack's wave run reads indices 0, 2, 3 and 5, so fewer than six
    // frames here would make its bounds-checked lookup throw.
    poses.push_back({"wave", sweep(6, [](CharacterPose& p, double a) {
                         p.right_arm = ArmPose{138.0, 12.0 + 52.0 * a};
                         p.left_arm = ArmPose{10.0, -4.0};
                         p.mouth = MouthStyle::grin;
                         p.blush = 0.6;
                         p.head_tilt = 3.0 + 2.0 * a;
                         p.body_lean = 1.0;
                         p.wing_lift = 6.0 + 4.0 * a;
                         p.tuft_sway = -6.0 * a;
                     })});

    // Looping steps in place: each foot rises in turn while the body sways over the planted one.
    poses.push_back({"walk", frames(8, [](CharacterPose& p, double phase) {
                         // The sign of s chooses the foot. At s = 1 the left one is lifted by 18
                         // and the right stays down; at s = -1 they swap; at s = 0, twice per
                         // cycle, both are down. The absolute values below make the body rise and
                         // the wings open once per step, not once per cycle. The arms swing in
                         // opposite directions around 10. Indices up to 6 are read by the sequence
                         // pack.
                         const double s = wave_sin(phase);
                         p.left_leg.lift = 18.0 * std::max(0.0, s);
                         p.right_leg.lift = 18.0 * std::max(0.0, -s);
                         p.body_dx = 2.5 * s;
                         p.body_dy = -2.5 * std::abs(s);
                         p.left_arm.shoulder = 10.0 - 9.0 * s;
                         p.right_arm.shoulder = 10.0 + 9.0 * s;
                         p.head_tilt = 2.0 * s;
                         p.tuft_sway = -8.0 * s;
                         p.wing_lift = 4.0 * std::abs(s);
                     })});

    // The mouth opens in thirds from shut to fully open, with a slight nod and an arm movement
    // along with it. The sequence pack plays all four frames as its typing run.
    poses.push_back({"talk", sweep(4, [](CharacterPose& p, double a) {
                         p.mouth = MouthStyle::talk;
                         p.mouth_open = a;
                         p.head_dy = 1.0 * a;
                         p.head_tilt = 2.0 * a;
                         p.blush = 0.55;
                         p.right_arm = ArmPose{20.0 + 10.0 * a, 60.0};
                     })});

    // Left and right limbs get different values on purpose of effect: mirrored ones would make the
    // dangling figure look stiff.
    poses.push_back({"drag", still([](CharacterPose& p) {
                         p.eyes = EyeStyle::wide;
                         p.mouth = MouthStyle::round;
                         p.left_arm = ArmPose{105.0, 35.0};
                         p.right_arm = ArmPose{95.0, 45.0};
                         p.left_leg = LegPose{10.0, -6.0};
                         p.right_leg = LegPose{0.0, 5.0};
                         p.wing_lift = 20.0;
                         p.tuft_sway = 16.0;
                         p.blush = 0.6;
                         p.head_tilt = -4.0;
                     })});

    poses.push_back({"surprised", still([](CharacterPose& p) {
                         p.eyes = EyeStyle::wide;
                         p.mouth = MouthStyle::round;
                         p.left_arm = p.right_arm = ArmPose{28.0, 60.0};
                         p.wing_lift = 14.0;
                         p.tuft_sway = 10.0;
                     })});

    // Dozing on its feet; a bubble swells and shrinks as it breathes.
    poses.push_back({"sleep", sweep(4, [](CharacterPose& p, double a) {
                         p.eyes = EyeStyle::closed;
                         p.mouth = MouthStyle::round;
                         p.head_dy = 5.0 + 1.0 * a;
                         p.head_tilt = 8.0;
                         p.tuft_sway = 18.0;
                         p.wing_lift = -10.0;
                         p.left_arm = p.right_arm = ArmPose{3.0, 0.0};
                         p.body_dy = 1.0 * a;
                         p.sleep_bubble = 5.0 + 9.0 * a;
                         p.blush = 0.35;
                     })});

    // Arms high over the head (drawn 12 % taller than the other poses), swaying in a loop.
    poses.push_back({"stretch", frames(4, [](CharacterPose& p, double phase) {
                         // The body leans by up to 2 each way and the head tilts by the same
                         // amount with the opposite sign. Arms, height and face stay constant
                         // through the loop.
                         const double s = wave_sin(phase);
                         p.eyes = EyeStyle::closed;
                         p.mouth = MouthStyle::round;
                         p.arm_reach = 1.42;
                         p.left_arm = ArmPose{160.0, 12.0};
                         p.right_arm = ArmPose{160.0, 12.0};
                         p.body_stretch = 1.04;
                         p.body_dy = -14.0; // up on the toes; keeps the hem clear of the leg band
                         p.body_lean = 2.0 * s;
                         p.head_tilt = -2.0 * s;
                         p.wing_lift = 12.0;
                         p.tuft_sway = -6.0 * s;
                         p.blush = 0.6;
                     })});
    return poses;
}

// Writes 67 files: the base picture plus 66 frames from 18 poses. Pictures use the painter's
// default frame, unlike the smaller ones of the sequence packs.
std::vector<PackFile> build_tavi_pack()
{
    std::vector<PackFile> files;
    // The reference renderer takes its default image from the first base picture name it finds.
    files.push_back({"optimized_detail_clean_same_size.png", encode_png(paint_character(CharacterPose{}))});
    for (const PoseFrames& pose : tavi_poses()) {
        // The frame count alone decides the naming, so cutting a sequence down to one frame also
        // drops the _1 from its file name.
        if (pose.frames.size() == 1) {
            files.push_back({"poses/" + pose.name + ".png", encode_png(paint_character(pose.frames.front()))});
            continue;
        }
        // File numbers start at 1 while frame indices start at 0: index 0 of "wave" becomes
        // poses/wave_1.png.
        for (std::size_t i = 0; i < pose.frames.size(); ++i)
            files.push_back({"poses/" + pose.name + "_" + std::to_string(i + 1) + ".png",
                encode_png(paint_character(pose.frames[i]))});
    }
    return files;
}

} // namespace velquin::art
