// A writer killed with SIGKILL at a random moment while it replaces a file the other program reads must leave the
// old or the new record on disk, whole; a reader running alongside must never see anything else.

#include "common/atomic_file.hpp"
#include "crash_records.hpp"
#include "support/temp_dir.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velquin::testing
{
namespace
{

namespace fs = std::filesystem;

std::string writer_program()
{
    const char* build = std::getenv("VELQUIN_BUILD_DIR");
    return (fs::path(build ? build : ".") / "tests" / "velquin_crash_writer").string();
}

pid_t start_writer(RecordKind kind, const std::string& folder, long long first_generation)
{
    const std::string program = writer_program();
    const std::string kind_name(record_kind_name(kind));
    const std::string first = std::to_string(first_generation);
    char* argv[] = {const_cast<char*>(program.c_str()),
        const_cast<char*>(kind_name.c_str()),
        const_cast<char*>(folder.c_str()),
        const_cast<char*>(first.c_str()),
        nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    return pid;
}

// The writer of one round: killed and reaped however the round ends, so a failed assertion leaves no process
// behind.
class WriterProcess
{
public:
    WriterProcess(RecordKind kind, const std::string& folder, long long first_generation)
        : pid_(start_writer(kind, folder, first_generation))
    {
    }
    ~WriterProcess()
    {
        if (pid_ > 0) {
            kill_and_reap();
        }
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// Kills with SIGKILL and returns the wait status.
    int kill_and_reap()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

// The complete record's generation, or absent with the reason in `failure`.
std::optional<long long> read_complete(RecordKind kind, const std::string& path, std::string& failure)
{
    std::string bytes;
    try {
        bytes = read_file_bytes(path);
    } catch (const std::exception& e) {
        failure = e.what();
        return std::nullopt;
    }
    auto generation = complete_record_generation(kind, bytes);
    if (!generation) {
        failure = "incomplete record of " + std::to_string(bytes.size()) + " bytes";
    }
    return generation;
}

// A writer's temporary file: it exists only between the start of a write and the rename that ends it.
bool temporary_file_in(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.path().extension() == ".tmp") {
            return true;
        }
    }
    return false;
}

class KillWriter : public ::testing::TestWithParam<RecordKind>
{
};

TEST_P(KillWriter, ReaderFindsTheOldOrTheNewRecordWhole)
{
    const RecordKind kind = GetParam();
    TempDir dir;
    const std::string folder = dir.str();
    prepare_record_folder(kind, folder);
    write_record(kind, folder, 0);
    const std::string path = record_path(kind, folder);
    ASSERT_EQ(complete_record_generation(kind, read_file_bytes(path)), 0) << "the check must accept a whole record";

    std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
    std::uniform_int_distribution<int> run_for_us(0, 10000);
    long long newest = 0;
    int kills_during_a_write = 0;
    int reads_while_writing = 0;
    // Up to 100 rounds, fewer on a machine so busy that they would take over a minute.
    constexpr int kMaxRounds = 100;
    constexpr int kMinRounds = 20;
    const auto budget_end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int rounds = 0;
    for (; rounds < kMaxRounds && (rounds < kMinRounds || std::chrono::steady_clock::now() < budget_end); ++rounds) {
        const int round = rounds;
        WriterProcess writer(kind, folder, newest + 1);
        ASSERT_GT(writer.pid(), 0) << "cannot start " << writer_program();
        // The kill lands at a random moment after the writer's first finished record, so it meets a writer at
        // work rather than one still starting; until then, and until the kill, read alongside it.
        std::optional<std::chrono::steady_clock::time_point> kill_at;
        const long long first = newest + 1;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::string failure;
            const auto seen = read_complete(kind, path, failure);
            ASSERT_TRUE(seen) << "while writing, round " << round << ": " << failure;
            ASSERT_GE(*seen, newest) << "a reader saw an older record after a newer one";
            newest = *seen;
            ++reads_while_writing;
            if (!kill_at && newest >= first) {
                kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(run_for_us(random));
            }
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the writer finished no record";
        } while (!kill_at || std::chrono::steady_clock::now() < *kill_at);
        // Every other round waits for the next temporary file to appear and kills at once, which lands the kill
        // in the middle of a write far more often than chance does for the quick, unsynced snapshots.
        if (round % 2 == 1) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!temporary_file_in(folder) && std::chrono::steady_clock::now() < until) { }
        }
        const int status = writer.kill_and_reap();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself (exit " << WEXITSTATUS(status) << ")";

        if (temporary_file_in(folder)) {
            ++kills_during_a_write;
        }
        std::string failure;
        const auto left = read_complete(kind, path, failure);
        ASSERT_TRUE(left) << "after the kill, round " << round << ": " << failure;
        ASSERT_GE(*left, newest);
        newest = *left;
    }
    RecordProperty("kills_during_a_write", kills_during_a_write);
    RecordProperty("newest_generation", static_cast<int>(newest));
    std::printf("%s: %d kills, %d of them in the middle of a write, %d reads alongside, %lld generations\n",
        std::string(record_kind_name(kind)).c_str(),
        rounds,
        kills_during_a_write,
        reads_while_writing,
        newest);
    // Without kills that interrupt a write the test would prove nothing.
    EXPECT_GT(kills_during_a_write, 0);
}

// A disk that fills up part-way through a save: the file size limit makes every write past it fail as a full disk
// does (EFBIG instead of ENOSPC), for root too and without a file system of its own. The linked configuration must
// keep its old text whole wherever the write stops, and a save that fits must give the new text.
TEST(FullDisk, LinkedConfigurationKeepsTheOldTextOrTakesTheNew)
{
    TempDir dir;
    const std::string folder = dir.str();
    prepare_record_folder(RecordKind::LinkedConfig, folder);
    write_record(RecordKind::LinkedConfig, folder, 1);
    const std::string path = record_path(RecordKind::LinkedConfig, folder);
    const std::size_t size = read_file_bytes(path).size();
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit unlimited{};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    long long generation = 1;
    for (const std::size_t limit :
        {std::size_t{0}, std::size_t{1}, std::size_t{4096}, size / 2, size - 1, size + 4096}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        rlimit small = unlimited;
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
        bool saved = true;
        try {
            write_record(RecordKind::LinkedConfig, folder, generation + 1);
        } catch (const std::exception&) {
            saved = false;
        }
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        EXPECT_EQ(saved, limit > size) << "a save fails exactly when the disk cannot take the whole file";
        generation += saved ? 1 : 0;
        std::string failure;
        EXPECT_EQ(read_complete(RecordKind::LinkedConfig, path, failure), generation) << failure;
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_FALSE(temporary_file_in(folder));
    }
    std::signal(SIGXFSZ, old_handler);
}

INSTANTIATE_TEST_SUITE_P(Records,
    KillWriter,
    ::testing::Values(RecordKind::Status,
        RecordKind::Command,
        RecordKind::Memory,
        RecordKind::Config,
        RecordKind::LinkedConfig,
        RecordKind::Reminders),
    [](const ::testing::TestParamInfo<RecordKind>& info) { return std::string(record_kind_name(info.param)); });

} // namespace
} // namespace velquin::testing
