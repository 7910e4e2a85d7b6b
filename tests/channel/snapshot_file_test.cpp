#include "channel/snapshot_file.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;

unsigned long long inode_of(const std::string& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

// Records longer and shorter than the one before: each reads back whole, with nothing of a longer one left over.
TEST(SnapshotFile, EachRecordReadsBackWholeWhateverItsLength)
{
    testing::TempDir dir;
    const std::string record = dir.child("pet_status.json");
    std::set<unsigned long long> files;
    {
        SnapshotFile snapshot(record, "pet_status.tmp");
        for (const std::string& bytes : {std::string(365, 'a'),
                 std::string("{}"),
                 std::string(364, 'b'),
                 std::string(3000, 'c'),
                 std::string("{\"x\": 1}"),
                 std::string(365, 'd')}) {
            snapshot.write(bytes);
            EXPECT_EQ(dir.read("pet_status.json"), bytes);
            files.insert(inode_of(record));
        }
#ifdef __linux__
        EXPECT_EQ(files.size(), 2U) << "the writer takes turns with two files instead of making one each time";
        EXPECT_TRUE(fs::exists(dir.child("pet_status.tmp")));
#endif
    }
    EXPECT_EQ(dir.read("pet_status.json"), std::string(365, 'd')) << "the record stays after the writer ends";
    EXPECT_FALSE(fs::exists(dir.child("pet_status.tmp"))) << "the waiting copy goes with the writer";
}

// A file put at either name by someone else (a link to another file, a record of an earlier run) is never written
// into: the writer rewrites only files it made itself.
TEST(SnapshotFile, NeverWritesIntoAFileItDidNotMake)
{
    const struct {
        const char* name;
        /// Plants `victim` after the writer's first two records.
        void (*plant)(const testing::TempDir& dir, const std::string& victim);
    } cases[] = {
        {"hard link under the temporary name",
            [](const testing::TempDir& dir, const std::string& victim) {
                fs::remove(dir.child("pet_status.tmp"));
                fs::create_hard_link(victim, dir.child("pet_status.tmp"));
            }},
        {"symbolic link under the temporary name",
            [](const testing::TempDir& dir, const std::string& victim) {
                fs::remove(dir.child("pet_status.tmp"));
                fs::create_symlink(victim, dir.child("pet_status.tmp"));
            }},
        {"hard link in place of the record",
            [](const testing::TempDir& dir, const std::string& victim) {
                fs::remove(dir.child("pet_status.json"));
                fs::create_hard_link(victim, dir.child("pet_status.json"));
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string victim = dir.write("elsewhere/notes.txt", "keep me");
        dir.write("pet_status.json", "an earlier run's record");
        SnapshotFile snapshot(dir.child("pet_status.json"), "pet_status.tmp");
        snapshot.write("first");
        snapshot.write("second");
        c.plant(dir, victim);
        for (const char* bytes : {"third", "fourth", "fifth", "sixth"}) {
            snapshot.write(bytes);
            EXPECT_EQ(dir.read("pet_status.json"), bytes);
        }
        EXPECT_EQ(testing::TempDir::read_path(victim), "keep me");
    }
}

} // namespace
} // namespace velquin
