#pragma once

#include "character_pose.hpp"
#include "pack.hpp"

#include <string>
#include <vector>

namespace velquin::art
{

/// A named pose of the reference pose pack: one frame is written as a still (poses/NAME.png), several as numbered
/// frames (poses/NAME_1.png, poses/NAME_2.png, ...).
struct PoseFrames {
    std::string name;
    std::vector<CharacterPose> frames;
};

/// The poses of the built-in character, in the order the reference renderer's pose table asks for them.
std::vector<PoseFrames> tavi_poses();

/// The complete `tavi` pack: the base picture and every pose under poses/.
std::vector<PackFile> build_tavi_pack();

} // namespace velquin::art
