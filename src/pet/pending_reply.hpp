#pragma once
// The one chat message whose answer is on its way: the request the worker thread answers, the worker's finished
// flag, and the reaction noted when the message was sent. Empty when nothing is pending. Event-loop thread only;
// the worker itself touches only the request's `reply` and its own flag.

#include "chat/reactions.hpp"
#include "pet/chat_request.hpp"

#include <memory>
#include <optional>

namespace velquin
{

class PendingReply
{
public:
    /// A new message replaces whatever was pending (its worker finishes unheard).
    void begin(std::shared_ptr<ChatRequest> request, std::shared_ptr<ChatWorker> worker)
    {
        request_ = std::move(request);
        worker_ = std::move(worker);
    }
    /// The reaction detected in the message, noted before its request is made.
    void note_reaction(const Reaction& reaction) { noted_reaction_ = reaction; }

    /// The worker has not finished yet.
    bool worker_running() const { return worker_ && !worker_->finished.load(std::memory_order_acquire); }
    bool pending() const { return request_ || worker_; }
    const std::shared_ptr<ChatRequest>& request() const { return request_; }
    /// The reaction to act with: the request's own, else the one noted when the message was sent.
    std::optional<Reaction> reaction() const
    {
        if (request_ && !request_->reaction.name.empty()) {
            return request_->reaction;
        }
        return noted_reaction_;
    }
    /// Forgets the request; a worker still running finishes unheard.
    void clear()
    {
        request_.reset();
        worker_.reset();
        noted_reaction_.reset();
    }

private:
    std::shared_ptr<ChatRequest> request_;
    std::shared_ptr<ChatWorker> worker_;
    std::optional<Reaction> noted_reaction_;
};

} // namespace velquin
