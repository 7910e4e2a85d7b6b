#pragma once
// One submitted chat message as the chat worker thread and the event loop share it.

#include "chat/reactions.hpp"
#include "pet/pet_shell.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace velquin
{

/// One submitted chat message. Shared between the event loop and the worker thread: the worker writes only
/// `reply`, and the event loop reads it only after the worker's `finished` flag is set.
struct ChatRequest {
    std::optional<std::string> reply;
    std::string user;
    Reaction reaction;
    std::string quick_reply;
    bool quick_shown = false;
    bool from_conversation = false;
    ConversationRequest conversation_request;
    double started_at = 0.0;
};

/// The running state of one worker thread.
struct ChatWorker {
    std::atomic<bool> finished{false};
};

/// Starts a job on a background thread that never keeps the process alive (tests run it by hand).
using WorkerLauncher = std::function<void(std::function<void()> job)>;

} // namespace velquin
