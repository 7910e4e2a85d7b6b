/*
 * Loads a chat log on a worker thread that starts in the constructor and is joined in the
 * destructor. The worker reports the outcome on the console, then publishes the history and the
 * end of loading together under one mutex. Readers take a shared pointer under that mutex, or
 * block until loading has ended.
 */
#include "pet/chat_log_import.hpp"

#include "chat/chat_history.hpp"
#include "common/console.hpp"

#include <exception>

namespace velquin
{

// A null `result` means that loading threw, and only then is `error` used. A result that is not
// enabled means the log was read but gave no history.
void report_chat_log_import(const ChatLogRequest& request, const ChatLogResult* result, const std::string& error)
{
    if (!result) {
        console::info("加载聊天记录失败: " + error);
        return;
    }
    if (result->enabled) {
        console::info(
            "导入聊天记录: " + request.path + "，" + result->summary + " 对方默认识别为：" + result->partner_name);
        return;
    }
    console::info("聊天记录导入未命中：" + request.path);
    console::info("可能原因：文件不是常见导出格式，或编码异常。示例支持格式：");
    console::info("  张三: 你好");
    console::info("  [2026-01-01 10:00:00] 张三: 你好");
    console::info("  10-01 10:00 张三 -> 你好");
    console::info("");
    console::info("当前解析结果：" + result->summary);
}

// The thread may run before the constructor returns, so it owns the moved request and loader, and
// `worker_` is declared last so that the mutex and the other members already exist.
ChatLogImport::ChatLogImport(ChatLogRequest request, Loader load)
    : worker_([this, request = std::move(request), load = std::move(load)](
                  std::stop_token stop) { run(stop, request, load); })
{
}

// The join has to end before the members are destroyed, because `run` still writes to them.
ChatLogImport::~ChatLogImport()
{
    worker_.request_stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ChatLogImport::run(const std::stop_token& stop, const ChatLogRequest& request, const Loader& load)
{
    std::shared_ptr<ChatHistory> ready;
    try {
        // Only this copy carries the stop token, through which the loader learns that it should
        // give up.
        ChatLogRequest stoppable = request;
        stoppable.stop = stop;
        const ChatLogResult result = load(stoppable);
        report_chat_log_import(request, &result, "");
        if (result.enabled) {
            ready = result.history;
        }
    } catch (const std::exception& error) {
        if (!stop.stop_requested()) { // a pet that quits mid-way needs no line about it
            report_chat_log_import(request, nullptr, error.what());
        }
    }
    // Set after failures too, with a null history, so that `wait` returns whichever way loading
    // ended.
    const std::lock_guard lock(mutex_);
    history_ = std::move(ready);
    done_ = true;
    ended_.notify_all();
}

std::vector<std::string> ChatLogImport::style_lines(int limit) const
{
    // The copy keeps the history alive while it is read outside the lock; `history` takes the
    // mutex itself, so it must not be held here.
    const std::shared_ptr<ChatHistory> ready = history();
    return ready ? ready->style_lines(limit) : std::vector<std::string>{};
}

bool ChatLogImport::wait() const
{
    std::unique_lock lock(mutex_);
    // The predicate covers a load that ended before this call as well as spurious wake-ups.
    ended_.wait(lock, [this] { return done_; });
    return history_ != nullptr;
}

std::shared_ptr<ChatHistory> ChatLogImport::history() const
{
    const std::lock_guard lock(mutex_);
    return history_;
}

} // namespace velquin
