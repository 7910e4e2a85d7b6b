#pragma once
// The state files of a pet started from a PetFolder, as the panel of that build-tree run finds them: in the
// program folder, as the pet keeps them.

#include "channel/state_paths.hpp"
#include "common/platform.hpp"
#include "x11_session.hpp"

namespace velquin::testing::x11
{

inline StatePaths pet_folder_state_paths(const PetFolder& folder)
{
    Platform platform;
    platform.home = folder.str();
    platform.program_folder = folder.str();
    platform.executable_path = folder.program;
    platform.getenv = Platform::env_from({});
    return StatePaths(platform);
}

} // namespace velquin::testing::x11
