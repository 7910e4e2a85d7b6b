// Memory of a chat-log import follows what it keeps, not the log's size. This program counts every byte the heap
// holds (its own operator new and delete), so the peak during an import is measured, not guessed from timing.

#include "chat/chat_history.hpp"
#include "support/temp_dir.hpp"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>
#include <new>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <zip.h>

namespace
{

std::atomic<long long> held_bytes{0};
std::atomic<long long> peak_bytes{0};

void* counted_allocation(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const long long now = held_bytes += static_cast<long long>(::malloc_usable_size(block));
    long long peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) { }
    return block;
}

void counted_release(void* block) noexcept
{
    if (block != nullptr) {
        held_bytes -= static_cast<long long>(::malloc_usable_size(block));
        std::free(block);
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return counted_allocation(size);
}
void* operator new[](std::size_t size)
{
    return counted_allocation(size);
}
void operator delete(void* block) noexcept
{
    counted_release(block);
}
void operator delete[](void* block) noexcept
{
    counted_release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    counted_release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    counted_release(block);
}

namespace velquin
{
namespace
{

constexpr std::size_t LOG_BYTES = std::size_t{24} << 20;

/// A log of about LOG_BYTES made of `unit` repeated, with the few lines in `kept` at its end.
std::string write_log(
    const testing::TempDir& folder, const std::string& name, const std::string& unit, const std::string& kept)
{
    std::string bytes;
    bytes.reserve(LOG_BYTES + kept.size());
    while (bytes.size() < LOG_BYTES) {
        bytes += unit;
    }
    bytes += "\n" + kept;
    return folder.write(name, bytes);
}

TEST(ChatHistoryMemory, PeakFollowsTheKeptMessagesNotTheLogSize)
{
    const testing::TempDir folder;
    const std::string kept = "小红: 晚安\n我: 晚安呀\n小红: 明天见\n";
    const struct {
        const char* name;
        std::string unit;
    } rows[] = {
        {"notices.txt", "小红: [图片]\n我: 撤回了一条消息\n"}, // parsed, then dropped by the cleanup
        {"no speakers.txt", "随便写写，没有名字也没有冒号的一行字\n"}, // nothing matches
        {"one long line.txt", "没有换行的一行很长的字"}, // one 24 MB line before the kept ones
    };
    for (const auto& row : rows) {
        const std::string path = write_log(folder, row.name, row.unit, kept);
        const long long before = held_bytes.load();
        peak_bytes = before;
        long long after = 0;
        {
            const ChatHistory history(path);
            after = held_bytes.load();
            EXPECT_EQ(history.messages().size(), 3u) << row.name;
            EXPECT_EQ(history.partner_name(), "小红") << row.name;
        }
        // The whole log would be 24 MB; reading it a megabyte at a time needs a few pieces at most.
        EXPECT_LT(peak_bytes.load() - before, 8LL << 20) << row.name;
        EXPECT_LT(after - before, 64LL << 10) << row.name;
    }
}

TEST(ChatHistoryMemory, AnArchiveIsInflatedAPieceAtATime)
{
    const testing::TempDir folder;
    std::string notices;
    while (notices.size() < LOG_BYTES) {
        notices += "小红: [图片]\n";
    }
    std::string kept = "小红: 晚安\n我: 晚安呀\n";
    const std::string archive = folder.child("export.zip");
    {
        int error = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, bytes] : {std::pair{"a/notices.txt", &notices}, std::pair{"b/kept.txt", &kept}}) {
            zip_source_t* source = zip_source_buffer(zip, bytes->data(), bytes->size(), 0);
            ASSERT_GE(zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8), 0);
        }
        ASSERT_EQ(zip_close(zip), 0);
    }
    notices = std::string();
    const long long before = held_bytes.load();
    peak_bytes = before;
    {
        const ChatHistory history(archive);
        EXPECT_EQ(history.messages().size(), 2u);
    }
    EXPECT_LT(peak_bytes.load() - before, 8LL << 20);
}

TEST(ChatHistoryMemory, ALogOfManyMessagesHoldsAboutWhatItKeeps)
{
    const testing::TempDir folder;
    const std::string path = write_log(folder, "chat.txt", "小红: 今天天气不错呀，我们出去走走吧\n我: 好呀\n", "");
    const long long before = held_bytes.load();
    peak_bytes = before;
    const ChatHistory history(path);
    const long long kept = held_bytes.load() - before;
    EXPECT_GT(history.messages().size(), 400'000u);
    // Bounded by the kept messages (with the list's growth and the speakers counted while the names are worked
    // out), not by the text, its lines and the messages before cleaning all at once.
    // Two and a half times: a sanitizer's allocator reports each block's exact size, so what is kept (many small
    // strings) counts for less there than under the system allocator, while the parser's buffers count the same.
    // The whole document's tree, as the earlier reader built it, is far above either bound.
    EXPECT_LT(peak_bytes.load() - before, 5 * kept / 2 + (4LL << 20)) << "kept " << kept;
}

/// A messenger's JSON export of about LOG_BYTES: `entry` repeated in its message list, then `kept`.
std::string write_json_export(
    const testing::TempDir& folder, const std::string& name, const std::string& entry, const std::string& kept)
{
    std::string bytes = R"({"name": "小红", "type": "personal_chat", "id": 42, "messages": [)";
    bytes.reserve(LOG_BYTES + kept.size() + 64);
    while (bytes.size() < LOG_BYTES) {
        bytes += entry + ",\n";
    }
    bytes += kept + "]}\n";
    return folder.write(name, bytes);
}

TEST(ChatHistoryMemory, AJsonDocumentIsWalkedAsItStreams)
{
    const testing::TempDir folder;
    const std::string kept =
        R"({"id": 9, "type": "message", "from": "小红", "text": ["晚", {"type": "bold", "text": "安"}]},)"
        R"({"id": 10, "type": "message", "from": "我", "text": "晚安呀"},)"
        R"({"id": 11, "type": "message", "from": "小红", "text": "明天见"})";
    const struct {
        const char* name;
        std::string entry;
    } rows[] = {
        {"pictures.json", // parsed, then dropped by the cleanup
            R"({"id": 1, "type": "message", "date": "2024-03-01T20:15:03", "from": "小红", "from_id": "user1",)"
            R"( "photo": "photos/1.jpg", "text": "[图片]", "text_entities": [{"type": "plain", "text": "[图片]"}]})"},
        {"service.json", // the messenger's own entries
            R"({"id": 2, "type": "service", "actor": "小红", "action": "pin_message", "text": "", "members": ["小红"]})"},
        {"no speakers.json", R"({"id": 3, "reactions": [{"emoji": "👍", "count": 2}], "media": {"w": 1, "h": 2}})"},
    };
    for (const auto& row : rows) {
        const std::string path = write_json_export(folder, row.name, row.entry, kept);
        const long long before = held_bytes.load();
        peak_bytes = before;
        long long after = 0;
        {
            const ChatHistory history(path);
            after = held_bytes.load();
            EXPECT_EQ(
                history.messages(), (std::vector<ChatPair>{{"小红", "晚安"}, {"我", "晚安呀"}, {"小红", "明天见"}}))
                << row.name;
        }
        // The tree of the whole document would be several times its 24 MB.
        EXPECT_LT(peak_bytes.load() - before, 8LL << 20) << row.name;
        EXPECT_LT(after - before, 64LL << 10) << row.name;
    }
}

TEST(ChatHistoryMemory, AJsonDocumentOfManyMessagesHoldsAboutWhatItKeeps)
{
    const testing::TempDir folder;
    const std::string path = write_json_export(folder,
        "chat.json",
        R"({"id": 1, "type": "message", "from": "小红", "text": "今天天气不错呀，我们出去走走吧"},)"
        R"({"id": 2, "type": "message", "from": "我", "text": "好呀"})",
        R"({"id": 3, "type": "message", "from": "我", "text": "走吧"})");
    const long long before = held_bytes.load();
    peak_bytes = before;
    const ChatHistory history(path);
    const long long kept = held_bytes.load() - before;
    EXPECT_GT(history.messages().size(), 200'000u);
    // Two and a half times: a sanitizer's allocator reports each block's exact size, so what is kept (many small
    // strings) counts for less there than under the system allocator, while the parser's buffers count the same.
    // The whole document's tree, as the earlier reader built it, is far above either bound.
    EXPECT_LT(peak_bytes.load() - before, 5 * kept / 2 + (4LL << 20)) << "kept " << kept;
}

TEST(ChatHistoryMemory, AStopEndsTheImportWithoutAHistory)
{
    const testing::TempDir folder;
    std::stop_source stop;
    stop.request_stop();
    for (const std::string& path : {write_log(folder, "chat.txt", "小红: 你好\n", ""),
             write_json_export(
                 folder, "chat.json", R"({"from": "小红", "text": "你好"})", R"({"from": "我", "text": "嗯"})")}) {
        EXPECT_THROW(ChatHistory(path, "", "", stop.get_token()), std::runtime_error) << path;
    }
}

} // namespace
} // namespace velquin
