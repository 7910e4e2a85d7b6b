// Chat logs in ZIP archives, read in place: the folder layout of an export read back in path order, entries that
// try to leave the archive's folder (absolute names, ".." steps, symbolic links) read under confined names or not at
// all, nothing written to the temporary folder, and what killed runs of earlier versions left there removed.

#include "chat/chat_history.hpp"
#include "chat/chat_history_archive.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using Pairs = std::vector<ChatPair>;

struct Entry {
    std::string name;
    std::string bytes;
    bool symlink = false;
};

/// Writes an archive with the entries exactly as named (libzip stores any name it is given).
void write_zip(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        if (entry.symlink) {
            ASSERT_EQ(zip_file_set_external_attributes(
                          archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16),
                0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

bool holds(const std::string& path, const std::string& marker)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(marker) != std::string::npos;
}

/// Points the system temporary folder at a private one, so every extraction folder can be seen.
class ChatArchive : public ::testing::Test
{
protected:
    testing::TempDir dir;
    std::string temp_root = dir.mkdir("tmp");
    testing::EnvGuard tmpdir{"TMPDIR", temp_root};

    bool temp_root_empty() const { return fs::is_empty(temp_root); }
};

TEST_F(ChatArchive, FolderLayoutInPathOrderAndTheTemporaryFolderRemoved)
{
    const std::string archive = dir.child("export.ZIP");
    write_zip(archive,
        {{"sub/b.json", R"({"messages": [{"sender": "张三", "content": "晚上吃什么"}]})"},
            {"sub/", ""},
            {"notes.md", "张三: 不读这个\n"},
            {"a.txt", "张三: 早\n我: 早呀\n"}});
    ChatHistory history;
    EXPECT_TRUE(history.load(archive));
    EXPECT_EQ(history.messages(), (Pairs{{"张三", "早"}, {"我", "早呀"}, {"张三", "晚上吃什么"}}));
    EXPECT_EQ(history.source_count(), 2);
    EXPECT_EQ(history.total_lines(), 3);
    EXPECT_TRUE(temp_root_empty());
}

TEST_F(ChatArchive, EntriesNeverLeaveTheTemporaryFolder)
{
    const std::string marker = "越界-" + std::to_string(::getpid());
    const std::string archive = dir.child("evil.zip");
    write_zip(archive,
        {{"../evil.txt", "张三: " + marker + "-dotdot\n"},
            {"/tmp/abs.txt", "张三: " + marker + "-absolute\n"},
            {"a/../../../up.txt", "张三: " + marker + "-deep\n"},
            {"link.txt", "/etc/hostname", true},
            {"ok.txt", "我: 在\n"}});
    ChatHistory history;
    EXPECT_TRUE(history.load(archive));

    // Confined entries are still read; the link is neither created nor followed.
    EXPECT_EQ(history.messages(),
        (Pairs{
            {"张三", marker + "-deep"}, {"张三", marker + "-dotdot"}, {"我", "在"}, {"张三", marker + "-absolute"}}));
    EXPECT_FALSE(fs::exists(dir.child("evil.txt")));
    EXPECT_FALSE(fs::exists(dir.child("up.txt")));
    EXPECT_FALSE(holds("/tmp/abs.txt", marker));
    EXPECT_FALSE(holds("/tmp/evil.txt", marker));
    EXPECT_TRUE(temp_root_empty());
}

TEST_F(ChatArchive, BrokenArchiveFailsAndLeavesNothing)
{
    const std::string archive = dir.write("broken.zip", "PK\x03\x04 not really an archive");
    ChatHistory history;
    try {
        history.load(archive);
        FAIL() << "a broken archive loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(archive), std::string::npos) << error.what();
    }
    EXPECT_TRUE(temp_root_empty());
}

TEST_F(ChatArchive, WhatAKilledRunLeftIsRemovedByTheNextOne)
{
    // A process that has ended: a child that exited and was reaped.
    const pid_t ended = fork();
    if (ended == 0) {
        _exit(0);
    }
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const fs::path root(temp_root);
    const auto folder = [&](const std::string& name) {
        fs::create_directories(root / name / "inner");
        std::ofstream(root / name / "inner" / "big.txt") << "extracted";
        return root / name;
    };
    const fs::path dead = folder("velquin-chatlog-" + std::to_string(ended) + "-Ab12Cd");
    const fs::path alive = folder("velquin-chatlog-" + std::to_string(getpid()) + "-Ef34Gh");
    const fs::path old_name_stale = folder("velquin-chatlog-Xy56Zw");
    fs::last_write_time(old_name_stale, fs::file_time_type::clock::now() - std::chrono::hours(2));
    const fs::path old_name_fresh = folder("velquin-chatlog-Qr78St");
    const fs::path unrelated = folder("other-program-Ab12Cd");
    // A link named like a leftover must never lead the removal elsewhere.
    const fs::path target = folder("target-of-link");
    fs::create_directory_symlink(target, root / ("velquin-chatlog-" + std::to_string(ended) + "-Link00"));

    const std::string archive = dir.child("export.zip");
    write_zip(archive, {{"a.txt", "张三: 早\n我: 早呀\n"}});
    ChatHistory history;
    EXPECT_TRUE(history.load(archive));

    EXPECT_FALSE(fs::exists(dead)) << "its process has ended";
    EXPECT_FALSE(fs::exists(old_name_stale)) << "an older name untouched for hours";
    for (const fs::path& kept : {alive, old_name_fresh, unrelated, target}) {
        EXPECT_TRUE(fs::exists(kept / "inner" / "big.txt")) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(root / ("velquin-chatlog-" + std::to_string(ended) + "-Link00")));
}

TEST_F(ChatArchive, EntriesAreReadInPlaceTheLaterOfTwoNamesCountsAndTheCapHolds)
{
    const std::string archive = dir.child("export.zip");
    write_zip(archive,
        {{"a.txt", "张三: 旧的\n"},
            {"b.txt", "\xD0\xA1\xD3\xEA: \xBD\xF1\xCC\xEC\n"}, // GB18030: 小雨: 今天
            {"./a.txt", "张三: 新的\n"}});
    ChatHistory history;
    EXPECT_TRUE(history.load(archive));
    EXPECT_EQ(history.messages(), (Pairs{{"张三", "新的"}, {"小雨", "今天"}}));
    EXPECT_EQ(history.source_count(), 2);

    const auto any_file = [](const fs::path&) { return true; };
    ChatLogArchive small(archive, 20, any_file);
    ASSERT_EQ(small.logs().size(), 2u);
    std::string read;
    small.pieces(small.logs()[0])([&](std::string_view piece) {
        EXPECT_TRUE(temp_root_empty()) << "nothing is unpacked";
        read.append(piece);
        return true;
    });
    EXPECT_EQ(read, "张三: 新的\n");
    // A second pass over the same entry (another encoding tried) does not count again; the next entry passes
    // the cap of 20 bytes.
    small.pieces(small.logs()[0])([](std::string_view) { return true; });
    try {
        small.pieces(small.logs()[1])([](std::string_view) { return true; });
        FAIL() << "the cap did not hold";
    } catch (const ChatLogArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find(archive), std::string::npos) << error.what();
    }
}

TEST(ChatArchivePaths, ConfinedEntryNames)
{
    const struct {
        const char* name;
        const char* expected;
    } rows[] = {
        {"a.txt", "a.txt"},
        {"sub/b.json", "sub/b.json"},
        {"../evil.txt", "evil.txt"},
        {"/tmp/abs.txt", "tmp/abs.txt"},
        {"C:\\logs\\..\\x.txt", "logs/x.txt"},
        {"./a/./../b.txt", "a/b.txt"},
        {"../..", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(confined_entry_path(row.name), fs::path(row.expected));
    }
}

} // namespace
} // namespace velquin
