#pragma once
// One submitted chat message as the chat worker thread and the event loop share it.

#include "chat/ai_client.hpp"
#include "chat/reactions.hpp"
#include "pet/pet_shell.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace velquin
{

/// The reply as the service writes it: the worker replaces the text as it grows, the event loop takes a copy on
/// its tick. Its own lock, held only for the copy.
class GrowingReply
{
public:
    void set(const std::string& text)
    {
        const std::lock_guard lock(mutex_);
        text_ = text;
        ++version_;
    }
    /// The text so far and how many times it grew (0: no words yet).
    std::pair<std::string, std::uint64_t> get() const
    {
        const std::lock_guard lock(mutex_);
        return {text_, version_};
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    std::uint64_t version_ = 0;
};

/// One submitted chat message. Shared between the event loop and the worker thread: the worker writes `reply` and
/// the outcome fields next to it, and the event loop reads them only after the worker's `finished` flag is set;
/// while it runs they share only `growing` (locked) and `cancelled` (atomic).
struct ChatRequest {
    // ---- written by the worker before it finishes ----
    std::optional<std::string> reply;
    /// `reply` is the quick reply because the service gave none.
    bool local_reply = false;
    /// The service's answer was cut off; `reply` holds what arrived.
    bool reply_cut = false;
    /// Why the service gave nothing (None when it answered or was not asked).
    AIFailure failure = AIFailure::None;
    long failure_status = 0;
    /// The chat service answered: it works (again).
    bool from_service = false;
    // ---- shared while the worker runs ----
    GrowingReply growing;
    /// Set by the event loop when nobody waits for the answer any more (stopped or replaced): the stream ends.
    std::atomic<bool> cancelled{false};
    // ---- event loop only ----
    std::string user;
    Reaction reaction;
    std::string quick_reply;
    bool quick_shown = false;
    bool from_conversation = false;
    ConversationRequest conversation_request;
    double started_at = 0.0;
    /// The streamed words are showing (since the first of them), and what of them was last shown when.
    bool words_shown = false;
    std::uint64_t shown_version = 0;
    double shown_at = 0.0;
};

/// The running state of one worker thread.
struct ChatWorker {
    std::atomic<bool> finished{false};
};

/// Starts a job on a background thread that never keeps the process alive (tests run it by hand).
using WorkerLauncher = std::function<void(std::function<void()> job)>;

} // namespace velquin
