/*
 * Checks that writing or copying a file through a temporary name leaves either the complete new
 * content or the untouched old one, with no temporary behind. The tests build their files in a
 * TempDir, call atomic_write or atomic_copy, then look at content, mode and the temporary name.
 * Expected failures go through error_of, which turns the exception into text to search.
 * FileSizeLimit makes a write break off part-way; it changes settings of the whole process, so it
 * is confined to small blocks. The last test covers the plain byte helpers, which take no
 * temporary name.
 */
#include "common/atomic_file.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using testing::TempDir;

unsigned mode_of(const std::string& path)
{
    // Zeroed, because a failed stat only records a test failure and the function goes on: the mode
    // then comes out as 0 instead of garbage.
    struct stat info {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777u;
}

std::string error_of(const std::function<void()>& action)
{
    // Only runtime_error and what derives from it becomes text; another exception passes through
    // and fails the test.
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Holds none of the phrases the callers search for, so a call that wrongly succeeds fails
    // their checks.
    return "no error";
}

// Lowers the file size limit for the scope so writes fail part-way even for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with EFBIG instead, so this must be in place before the limit drops.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // The hard limit stays as it was, since an unprivileged process could not raise it again
        // in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // Restored after the limit, the reverse of the constructor, so the low limit never meets
        // the default handler.
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemporary)
{
    TempDir dir;
    // The old content is far longer than the 10 bytes written next, so overwriting without cutting
    // the file would leave a tail of x.
    const std::string target = dir.write("pet_status.json", std::string(10000, 'x'));
    atomic_write(target, "{\"新\": 1}", "pet_status.tmp");
    EXPECT_EQ(dir.read("pet_status.json"), "{\"新\": 1}");
    EXPECT_FALSE(fs::exists(dir.child("pet_status.tmp")));

    // Here the target does not exist yet and the content is empty: an empty file must still
    // appear.
    atomic_write(dir.child("fresh.json"), "", "fresh.tmp");
    EXPECT_EQ(dir.read("fresh.json"), "");
}

TEST(AtomicWrite, AReaderOfTheOldRecordKeepsItWholeThroughLaterWrites)
{
    // Snapshots (no sync) and synced files take different ways into place; neither may touch a record a reader
    // still holds, however many writes follow.
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "synced" : "snapshot");
        TempDir dir;
        const std::string old_record(5000, 'o');
        const std::string target = dir.write("pet_status.json", old_record);
        // Opened before the writes but read only after them. Rewriting the same file in place
        // would show this reader the new bytes.
        std::ifstream reader(target, std::ios::binary);
        ASSERT_TRUE(reader);
        // One write would not reveal a displaced old file being reused for the next record; the
        // second and third would.
        for (const char* record : {"{\"n\": 1}", "{\"n\": 2}", "{\"n\": 3}"}) {
            atomic_write(target, record, "pet_status.tmp", 0, sync);
            EXPECT_EQ(dir.read("pet_status.json"), record);
            EXPECT_FALSE(fs::exists(dir.child("pet_status.tmp")));
        }
        const std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
        EXPECT_EQ(seen, old_record);
    }
}

TEST(AtomicWrite, AFileLeftUnderTheTemporaryNameIsReplacedNotRewritten)
{
    TempDir dir;
    const std::string target = dir.write("pet_status.json", "old");
    const std::string left = dir.write("pet_status.tmp", "left by a crash");
    // Holds the leftover file open, so the check below can tell a new file under that name from
    // the old one being overwritten.
    std::ifstream reader(left, std::ios::binary);
    atomic_write(target, "new", "pet_status.tmp", 0, false);
    EXPECT_EQ(dir.read("pet_status.json"), "new");
    const std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "left by a crash");
}

TEST(AtomicWrite, GivesPersonalDataMode0600)
{
    TempDir dir;
    const std::string target = dir.write("pet_memory.json", "old");
    ::chmod(target.c_str(), 0644);
    // A temporary left behind by a crash with wide permissions must not pass them on.
    const std::string stale = dir.write("pet_memory.json.tmp", "stale");
    ::chmod(stale.c_str(), 0666);
    // The target had 0644 and the leftover 0666, so 0600 can come only from the argument.
    atomic_write(target, "secret", "pet_memory.json.tmp", 0600);
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(dir.read("pet_memory.json"), "secret");
    EXPECT_FALSE(fs::exists(stale));
}

TEST(AtomicWrite, FailuresKeepTheTargetAndRemoveTheTemporary)
{
    TempDir dir;
    {
        SCOPED_TRACE("target is a folder");
        const std::string folder = dir.mkdir("pet_command.json");
        const std::string message = error_of([&] { atomic_write(folder, "{}", "pet_command.tmp"); });
        EXPECT_NE(message.find("pet_command.json"), std::string::npos) << message;
        EXPECT_NE(message.find("directory"), std::string::npos) << message;
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::exists(dir.child("pet_command.tmp")));
    }
    {
        SCOPED_TRACE("write fails part-way");
        const std::string target = dir.write("big.json", "previous");
        std::string message;
        {
            // The limit holds for the whole process, test output to a file included, so the block
            // ends before the checks. Of 100000 bytes at most 4096 fit, which leaves a partly
            // written temporary to clean up.
            FileSizeLimit limit(4096);
            message = error_of([&] { atomic_write(target, std::string(100000, 'y'), "big.tmp"); });
        }
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        EXPECT_EQ(dir.read("big.json"), "previous");
        EXPECT_FALSE(fs::exists(dir.child("big.tmp")));
    }
    {
        SCOPED_TRACE("folder missing");
        const std::string message = error_of([&] { atomic_write(dir.child("gone/x.json"), "{}", "x.tmp"); });
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
}

TEST(AtomicWrite, ReadOnlyFolderKeepsTheTarget)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores folder permissions; the part-way write failure covers this path";
    }
    TempDir dir;
    const std::string folder = dir.mkdir("ro");
    const std::string target = dir.write("ro/pet_status.json", "old");
    ::chmod(folder.c_str(), 0555);
    // Turning the failure into text lets the next line put the mode back; entries could not be
    // removed from a folder left at 0555.
    const std::string message = error_of([&] { atomic_write(target, "new", "pet_status.tmp"); });
    ::chmod(folder.c_str(), 0755);
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    EXPECT_EQ(dir.read("ro/pet_status.json"), "old");
    EXPECT_FALSE(fs::exists(dir.child("ro/pet_status.tmp")));
}

TEST(AtomicCopy, ReplacesALinkPlantedAtTheCopyAndRefusesWhatIsNoFile)
{
    TempDir dir;
    const std::string source = dir.write("pet_memory.json", std::string(200000, 'm'));
    const std::string elsewhere = dir.write("elsewhere/victim.txt", "keep me");
    // The mode of a new file depends on the umask, so it is noted here rather than assumed.
    const unsigned elsewhere_mode = mode_of(elsewhere);
    fs::create_symlink(elsewhere, dir.child("pet_memory.json.unreadable"));
    // A copy that followed the link would overwrite victim.txt and set its mode to 0600; both are
    // checked below.
    atomic_copy(source, dir.child("pet_memory.json.unreadable"), "pet_memory.json.unreadable.tmp", 0600);
    EXPECT_FALSE(fs::is_symlink(dir.child("pet_memory.json.unreadable")));
    EXPECT_EQ(dir.read("pet_memory.json.unreadable"), std::string(200000, 'm'));
    EXPECT_EQ(mode_of(dir.child("pet_memory.json.unreadable")), 0600u);
    EXPECT_EQ(dir.read("elsewhere/victim.txt"), "keep me");
    EXPECT_EQ(mode_of(elsewhere), elsewhere_mode) << "the link's target keeps its mode";

    ASSERT_EQ(::mkfifo(dir.child("pipe").c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and there is none, so the refusal
    // must come without such a wait.
    const std::string message = error_of([&] { atomic_copy(dir.child("pipe"), dir.child("copy"), "copy.tmp"); });
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir.child("copy")));
    {
        SCOPED_TRACE("full disk");
        const std::string previous = dir.write("copy", "previous");
        {
            FileSizeLimit limit(4096);
            EXPECT_NE(
                error_of([&] { atomic_copy(source, previous, "copy.tmp"); }).find("File too large"), std::string::npos);
        }
        EXPECT_EQ(dir.read("copy"), "previous");
        EXPECT_FALSE(fs::exists(dir.child("copy.tmp")));
    }
}

TEST(FileBytes, WriteReadAndErrors)
{
    TempDir dir;
    const std::string path = dir.child("data.bin");
    // The length is spelled out because the zero byte would otherwise end the string after "a":
    // one byte each for a, zero and 0xFF, plus three for the character.
    const std::string bytes("a\0\xFF猫", 6);
    write_file_bytes(path, bytes);
    EXPECT_EQ(read_file_bytes(path), bytes);
    // One byte over six: anything left of the longer content would show in the next read.
    write_file_bytes(path, "x");
    EXPECT_EQ(read_file_bytes(path), "x");

    const std::string missing = dir.child("missing.bin");
    EXPECT_NE(
        error_of([&] { read_file_bytes(missing); }).find(missing + ": No such file or directory"), std::string::npos);
    EXPECT_NE(error_of([&] { read_file_bytes(dir.str()); }).find("Is a directory"), std::string::npos);
    EXPECT_NE(
        error_of([&] { write_file_bytes(dir.child("no/such.bin"), "x"); }).find("No such file"), std::string::npos);
}

} // namespace
} // namespace velquin
