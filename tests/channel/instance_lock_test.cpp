// The per-user lock on real files, held by a child process as a second program would: taken once, refused while
// another process holds it, free again the moment that process dies (killed, not ended), and never taken through
// a link planted at its name.

#include "channel/instance_lock.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquin
{
namespace
{

/// A child process that holds the lock on `path` until killed; its pid once it holds it, or -1.
pid_t hold_in_child(const std::string& path)
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const auto lock = InstanceLock::acquire(path);
        const char answer = lock ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 'n';
    const bool read_one = read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (!read_one || answer != 'y') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST(InstanceLock, OneHolderAtATimeAndFreeWhenTheHolderIsKilled)
{
    testing::TempDir dir;
    const std::string path = dir.child("state/pet_instance.lock");
    EXPECT_FALSE(InstanceLock::held_elsewhere(path)) << "no file yet";
    const pid_t holder = hold_in_child(path);
    ASSERT_GT(holder, 0) << "the first process could not take the lock";
    EXPECT_EQ((std::filesystem::status(path).permissions() & std::filesystem::perms::all),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    EXPECT_FALSE(InstanceLock::acquire(path).has_value()) << "a second process took a held lock";
    EXPECT_TRUE(InstanceLock::held_elsewhere(path));

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(InstanceLock::held_elsewhere(path));
    auto mine = InstanceLock::acquire(path);
    ASSERT_TRUE(mine.has_value()) << "the lock of a killed process stayed taken";
    // Let go with the object: another process may take it.
    mine.reset();
    const pid_t next = hold_in_child(path);
    EXPECT_GT(next, 0);
    if (next > 0) {
        kill(next, SIGKILL);
        waitpid(next, nullptr, 0);
    }
}

TEST(InstanceLock, ALinkAtTheNameIsRefusedAndItsTargetLeftAlone)
{
    testing::TempDir dir;
    const std::string target = dir.write("someone_else.txt", "keep");
    const std::string path = dir.child("pet_instance.lock");
    std::filesystem::create_symlink(target, path);
    EXPECT_THROW(InstanceLock::acquire(path), std::runtime_error);
    EXPECT_FALSE(InstanceLock::held_elsewhere(path));
    EXPECT_EQ(dir.read("someone_else.txt"), "keep");

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_THROW(InstanceLock::acquire(path), std::runtime_error) << "a folder at the name";
}

} // namespace
} // namespace velquin
