#include "panel/widgets/event_loop_poster.hpp"

#include <QMetaObject>
#include <QPointer>
#include <thread>

namespace velquin::panel
{

struct EventLoopPoster::Handle::State {
    std::mutex mutex;
    QPointer<QObject> receiver;
};

EventLoopPoster::EventLoopPoster(QObject* receiver)
{
    handle_.state_ = std::make_shared<Handle::State>();
    handle_.state_->receiver = receiver;
}

EventLoopPoster::~EventLoopPoster()
{
    const std::lock_guard lock(handle_.state_->mutex);
    handle_.state_->receiver = nullptr;
}

void EventLoopPoster::Handle::post(std::function<void()> task) const
{
    if (!state_) {
        return;
    }
    // Holding the lock keeps the receiver from being cleared between the check and the queueing; a receiver
    // destroyed later simply never runs the queued call.
    const std::lock_guard lock(state_->mutex);
    if (QObject* receiver = state_->receiver.data()) {
        QMetaObject::invokeMethod(receiver, std::move(task), Qt::QueuedConnection);
    }
}

void run_detached(std::function<void()> work)
{
    std::thread([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // Workers report through their posts; nothing may escape a thread.
        }
    }).detach();
}

} // namespace velquin::panel
