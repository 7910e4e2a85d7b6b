#pragma once
// The imported chat log, loaded on a worker thread so that the pet's window never waits for a big log: the chat
// takes tone samples from it once it is ready and none before. Start-up's console lines about the import are
// printed when loading ends.

#include "pet/startup.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velquin
{

class ChatLogImport
{
public:
    using Loader = std::function<ChatLogResult(const ChatLogRequest&)>;

    /// Starts loading `request` with `load` on a worker thread.
    ChatLogImport(ChatLogRequest request, Loader load);
    /// Asks a load still running to stop and waits for the worker (a big log stops within a line).
    ~ChatLogImport();
    ChatLogImport(const ChatLogImport&) = delete;
    ChatLogImport& operator=(const ChatLogImport&) = delete;

    /// The history's tone samples once it is ready; empty before, and when the log gave nothing. Any thread.
    std::vector<std::string> style_lines(int limit) const;
    /// Blocks until loading has ended; true when a history is ready.
    bool wait() const;
    /// The ready history, or null (still loading, failed or empty).
    std::shared_ptr<ChatHistory> history() const;

private:
    void run(const std::stop_token& stop, const ChatLogRequest& request, const Loader& load);

    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    bool done_ = false;
    std::shared_ptr<ChatHistory> history_;
    std::jthread worker_;
};

/// The console lines start-up prints about an import: the summary and partner when it worked, the formats the
/// importer knows when it found nothing, the reason when it failed (`error`).
void report_chat_log_import(const ChatLogRequest& request, const ChatLogResult* result, const std::string& error);

} // namespace velquin
