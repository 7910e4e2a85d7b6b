#include "character_packs.hpp"
#include "character_painter.hpp"

namespace velquin::art
{
namespace
{

/// All layers share this canvas; it is tighter than the pose pack's, because the layered renderer scales the whole
/// canvas (margins included) to the figure height.
const DrawingFrame layer_frame{440, 560, 220.0, 540.0, 0.6};

constexpr unsigned body_parts = part_wings | part_torso | part_scarf;
/// The viewer's left arm hangs the same way in every arm drawing; its hand is drawn by the hand layers. The right arm
/// carries its own hand, so a raised arm never loses it.
constexpr unsigned arm_parts = part_left_sleeve | part_right_sleeve | part_right_hand;
constexpr ArmPose hanging_left{10.0, -4.0};

CharacterPose with_right_arm(ArmPose arm)
{
    CharacterPose pose;
    pose.left_arm = hanging_left;
    pose.right_arm = arm;
    return pose;
}

} // namespace

std::vector<PackFile> build_model_gf_pack()
{
    std::vector<PackFile> files;
    const auto layer = [&](const char* name, const CharacterPose& pose, unsigned parts, bool rim = true) {
        files.push_back({name, encode_png(paint_character(pose, layer_frame, parts, rim))});
    };
    const CharacterPose neutral;
    layer("body_outfit_stand_front.png", neutral, body_parts);
    CharacterPose walking_body;
    walking_body.body_lean = 1.5;
    walking_body.body_dx = 1.5;
    walking_body.wing_lift = 5.0;
    layer("body_outfit_walk_front.png", walking_body, body_parts);

    layer("leg_pants_pose_01.png", neutral, part_legs);
    CharacterPose step;
    step.left_leg.lift = 12.0;
    step.right_leg.spread = 2.0;
    layer("leg_pants_pose_02.png", step, part_legs);

    // Resting, lifted a little, and two raised waving positions.
    layer("arm_sleeve_pose_01.png", with_right_arm({8.0, -4.0}), arm_parts);
    layer("arm_sleeve_pose_02.png", with_right_arm({34.0, 30.0}), arm_parts);
    layer("arm_sleeve_pose_03.png", with_right_arm({150.0, 14.0}), arm_parts);
    layer("arm_sleeve_pose_04.png", with_right_arm({128.0, 58.0}), arm_parts);

    CharacterPose hand = with_right_arm({8.0, -4.0});
    layer("hand_open_pose_01.png", hand, part_left_hand);
    hand.left_arm.elbow = 2.0; // the wrist turns out a little
    layer("hand_open_pose_02.png", hand, part_left_hand);

    layer("head_base_neck.png", neutral, part_face);
    layer("head_complete_front.png", neutral, part_face | part_cheeks);
    layer("hair_back_long.png", neutral, part_hair_back);
    layer("hair_front_long.png", neutral, part_hair_front);

    // Eyes and mouth sit inside the face, which already has the outline.
    layer("eyes_open.png", neutral, part_eyes, false);
    CharacterPose closed;
    closed.eyes = EyeStyle::closed;
    layer("eyes_closed.png", closed, part_eyes, false);
    CharacterPose grin;
    grin.mouth = MouthStyle::grin;
    layer("mouth_smile_open.png", grin, part_mouth, false);

    // The whole figure for the fallback mode: mid-step, and winking with a raised hand.
    CharacterPose walk = step;
    walk.body_dx = 2.5;
    walk.body_dy = -2.5;
    walk.left_arm.shoulder = 1.0;
    walk.right_arm.shoulder = 19.0;
    walk.head_tilt = 2.0;
    walk.tuft_sway = -8.0;
    layer("reference_full_walk.png", walk, all_parts);
    CharacterPose wink;
    wink.eyes = EyeStyle::wink;
    wink.mouth = MouthStyle::grin;
    wink.head_tilt = 5.0;
    wink.blush = 0.7;
    wink.right_arm = ArmPose{30.0, 110.0};
    layer("reference_full_wink.png", wink, all_parts);
    return files;
}

} // namespace velquin::art
