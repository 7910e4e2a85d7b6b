#pragma once
// Hands work from a worker thread back to the panel's event loop. A worker may outlive the window it reports to:
// once the window is gone its posts are dropped instead of touching freed widgets.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace velquin::panel
{

class EventLoopPoster
{
public:
    /// Posts run on the thread of `receiver`, and only while it exists.
    explicit EventLoopPoster(QObject* receiver);
    ~EventLoopPoster();
    EventLoopPoster(const EventLoopPoster&) = delete;
    EventLoopPoster& operator=(const EventLoopPoster&) = delete;

    /// A handle a worker keeps; safe to use from any thread, also after the poster is gone.
    class Handle
    {
    public:
        /// Queues `task` to the event loop; does nothing once the receiver is gone.
        void post(std::function<void()> task) const;

    private:
        friend class EventLoopPoster;
        struct State;
        std::shared_ptr<State> state_;
    };

    Handle handle() const { return handle_; }

private:
    Handle handle_;
};

/// Runs `work` on a detached thread: a worker never keeps the panel alive.
void run_detached(std::function<void()> work);

} // namespace velquin::panel
