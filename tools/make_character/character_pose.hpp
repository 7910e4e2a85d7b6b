#pragma once

namespace velquin::art
{

/// How the eyes are drawn. Every style fits inside the eye box that the puppet renderer paints its eyelids over.
enum class EyeStyle {
    open, ///< round eyes; `eye_open` below 1 lowers the upper lid
    closed, ///< relaxed lash lines curving down (blink bottom, sleep)
    happy, ///< upward arcs, the smiling "^ ^" look
    wide, ///< surprised: a little larger with small highlights
    wink, ///< viewer's left eye open, viewer's right eye a happy arc
};

enum class MouthStyle {
    smile, ///< small closed smile
    grin, ///< open happy mouth with a tongue
    talk, ///< open by `mouth_open` (0 = a closed smile line, 1 = wide open)
    round, ///< small "o", surprised
    wavy, ///< shy, wobbly line
    flat, ///< short straight line, concentrating or disagreeing
};

/// One arm: angles in degrees from hanging straight down. Positive `shoulder` lifts the upper arm away from the body
/// (90 = horizontal, 180 = straight up); `elbow` adds to it for the forearm, so negative values fold the hand back
/// toward the body.
struct ArmPose {
    double shoulder = 8.0;
    double elbow = -4.0;
};

/// One leg seen from the front: `lift` raises the foot (knee bends outward), `spread` moves the foot sideways.
struct LegPose {
    double lift = 0.0;
    double spread = 0.0;
};

/// Everything that varies between drawings of the character. Lengths are in figure pixels of a figure about 512 pixels
/// tall; the first fields move whole groups, the rest are expression details. A default pose is the neutral stance.
struct CharacterPose {
    // Upper body (torso, arms, head, wings) relative to the legs, which always stand on the ground line.
    double body_dx = 0.0;
    double body_dy = 0.0;
    double body_lean = 0.0; ///< degrees, positive leans toward the viewer's right
    double body_stretch = 1.0; ///< vertical scale of the torso (breathing, stretching)

    // Head relative to the neck.
    double head_dx = 0.0;
    double head_dy = 0.0;
    double head_tilt = 0.0; ///< degrees, positive tilts the top toward the viewer's right
    double head_turn = 0.0; ///< -1..1, face features slide toward the viewer's left (-) or right (+)

    EyeStyle eyes = EyeStyle::open;
    double eye_open = 1.0; ///< 0..1 for `open`
    double look_x = 0.0; ///< -1..1 gaze inside the eye
    double look_y = 0.0;

    MouthStyle mouth = MouthStyle::smile;
    double mouth_open = 0.0; ///< 0..1 for `talk`

    double blush = 0.45; ///< 0..1 strength of the cheek colour
    bool shy_lines = false; ///< little hatch marks over the cheeks

    ArmPose left_arm; ///< the arm on the viewer's left
    ArmPose right_arm;
    LegPose left_leg;
    LegPose right_leg;
    double arm_reach = 1.0; ///< cartoon lengthening of both arms (stretching)

    double wing_lift = 0.0; ///< degrees the wings rotate up (positive) or fold down
    double tuft_sway = 0.0; ///< degrees the hair curl on top leans
    double sleep_bubble = 0.0; ///< radius of the sleeping bubble; 0 = none
};

} // namespace velquin::art
