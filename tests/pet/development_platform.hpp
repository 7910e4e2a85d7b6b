#pragma once
// A development run of the pet whose program folder (and home) is a temporary folder: state files land there and
// no environment variable from the machine running the tests is seen.

#include "common/platform.hpp"
#include "support/temp_dir.hpp"

namespace velquin::testing
{

inline Platform development_platform(const TempDir& program)
{
    Platform platform;
    platform.os = OsKind::Other;
    platform.packaged = false;
    platform.home = program.str();
    platform.program_folder = program.str();
    platform.getenv = Platform::env_from({});
    return platform;
}

} // namespace velquin::testing
