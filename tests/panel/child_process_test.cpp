/*
 * Runs real shell commands to check that a child's exit code, its two output streams and its
 * working folder come through, and that a time-out or a failed start is thrown as an exception. A
 * non-zero exit code is a normal result, not an exception.
 */
#include "panel/child_process.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

TEST(RunAndWait, ExitCodeOutputAndWorkingFolder)
{
    testing::TempDir dir;
    // The shell's printf turns \351 into the single byte 0xE9, which is not valid UTF-8 when a
    // space follows.
    const ProcessOutput result =
        run_and_wait({"/bin/sh", {"-c", "pwd; printf 'caf\\351 ok' >&2; exit 3"}, dir.str()}, 10.0);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, dir.str() + "\n");
    EXPECT_EQ(result.err, "caf\xEF\xBF\xBD ok") << "undecodable bytes are replaced";
}

TEST(RunAndWait, TimeOutKillsTheWholeGroup)
{
    testing::TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    try {
        // The child starts a grandchild that holds the output open; both must go.
        run_and_wait({"/bin/sh", {"-c", "sleep 30 & sleep 30"}, dir.str()}, 0.3);
        ADD_FAILURE() << "no time-out";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("timed out after 0.3 seconds"), std::string::npos) << error.what();
    }
    // Far below the 30 seconds of the sleeps: a run that waited for either process would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RunAndWait, MissingProgramThrows)
{
    testing::TempDir dir;
    EXPECT_THROW(run_and_wait({dir.child("nothing-here"), {}, dir.str()}, 5.0), std::runtime_error);
}

} // namespace
} // namespace velquin::panel
