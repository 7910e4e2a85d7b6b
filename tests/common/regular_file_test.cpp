/*
 * Checks that reading a regular file respects a size limit and refuses pipes, devices, folders and
 * sockets without hanging on them. The tests plant such things in a TempDir and compare the kind
 * of problem reported, which problem_of takes out of the exception. The variant for optional files
 * differs in one point: a missing file gives an empty result instead of an error.
 */
#include "common/regular_file.hpp"
#include "support/hostile_files.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velquin
{
namespace
{

using testing::TempDir;

// Returns the problem of a read that is expected to fail and checks that the message names the
// path. If the read succeeds, Missing is only a filler value; the recorded failure keeps a caller
// that expects Missing from passing.
FileReadProblem problem_of(const std::string& path, std::size_t limit)
{
    try {
        read_regular_file(path, limit);
    } catch (const FileReadError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << "names the file: " << error.what();
        return error.problem();
    }
    ADD_FAILURE() << path << " was read";
    return FileReadProblem::Missing;
}

TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesEverythingElseWithoutWaiting)
{
    TempDir dir;
    const std::string path = dir.write("exact.txt", std::string(100, 'x'));
    // The limit is inclusive: 100 bytes pass at 100 and are TooLarge at 99 below. An empty file
    // passes even at 0.
    EXPECT_EQ(read_regular_file(path, 100), std::string(100, 'x'));
    EXPECT_EQ(read_regular_file(dir.write("empty.txt", ""), 0), "");
    std::filesystem::create_symlink(path, dir.child("link.txt"));
    EXPECT_EQ(read_regular_file(dir.child("link.txt"), 100).size(), 100u) << "a link to a file is read";

    EXPECT_EQ(problem_of(path, 99), FileReadProblem::TooLarge);
    EXPECT_EQ(problem_of(dir.child("absent"), 100), FileReadProblem::Missing);
    std::filesystem::create_symlink(dir.child("absent"), dir.child("dangling"));
    EXPECT_EQ(problem_of(dir.child("dangling"), 100), FileReadProblem::Missing);

    const struct {
        testing::Hostile kind;
        FileReadProblem expected;
    } hostile[] = {
        {testing::Hostile::Fifo, FileReadProblem::NotRegular},
        {testing::Hostile::DevZeroLink, FileReadProblem::NotRegular},
        {testing::Hostile::Folder, FileReadProblem::NotRegular},
        {testing::Hostile::Oversized, FileReadProblem::TooLarge},
    };
    for (const auto& row : hostile) {
        const std::string planted = dir.child("planted");
        // The same name serves every row, so this relies on plant_hostile replacing what the row
        // before left there.
        testing::plant_hostile(row.kind, planted, 1 << 20);
        SCOPED_TRACE(planted);
        EXPECT_EQ(problem_of(planted, 4096), row.expected);
    }

    // A socket cannot even be opened.
    const std::string socket_path = dir.child("sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy adds no terminator; the zeroed address and the byte held back supply it.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(problem_of(socket_path, 4096), FileReadProblem::NotRegular);
    ::close(fd);
}

// Nothing at the name is an answer, not an error; everything else is as the plain read has it.
TEST(ReadRegularFile, IfPresentAnswersNothingForAMissingFileOnly)
{
    TempDir dir;
    EXPECT_EQ(read_regular_file_if_present(dir.child("absent"), 100), std::nullopt);
    EXPECT_EQ(read_regular_file_if_present(dir.child("absent/below"), 100), std::nullopt) << "a missing folder";
    EXPECT_EQ(read_regular_file_if_present(dir.write("here.txt", "abc"), 100), "abc");
    testing::plant_hostile(testing::Hostile::Folder, dir.child("folder"), 0);
    EXPECT_THROW(read_regular_file_if_present(dir.child("folder"), 100), FileReadError);
    // The file exists with 3 bytes, so a limit of 2 is an error and not an empty result.
    EXPECT_THROW(read_regular_file_if_present(dir.child("here.txt"), 2), FileReadError);
}

} // namespace
} // namespace velquin
