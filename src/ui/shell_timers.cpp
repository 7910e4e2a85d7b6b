/*
 * Runs a shell's delayed work on QTimers, with each callback wrapped in run_guarded(). One-shots
 * stay in a map under their id until they fire, are cancelled or are cleared; the frame timer
 * exists only after set_frame_tick(), and arm_frame() does nothing before that. stop_all() is
 * final, as stopped_ is never reset.
 */
#include "ui/shell_timers.hpp"

#include "common/console.hpp"

#include <exception>
#include <string>

namespace velquin::ui
{

void run_guarded(const char* what, const std::function<void()>& work) noexcept
{
    try {
        work();
    } catch (const std::exception& error) {
        console::error(std::string("[状态信息] ") + what + ": " + error.what());
    } catch (...) {
        console::error(std::string("[状态信息] ") + what + ": unknown error");
    }
}

ShellTimers::~ShellTimers()
{
    stop_all();
}

PetShell::TimerId ShellTimers::start(int milliseconds, std::function<void()> callback)
{
    const PetShell::TimerId id = ++last_id_;
    // The caller still gets a fresh id, which cancel() simply won't find.
    if (stopped_) {
        return id;
    }
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, id, callback = std::move(callback)] {
        // Forget the timer before running the callback: the callback may start or cancel timers itself. The
        // QTimer is deleted later, since it is still inside its own signal here.
        auto node = one_shots_.extract(id);
        if (node.empty()) {
            return;
        }
        node.mapped().release()->deleteLater();
        run_guarded("定时任务出错", callback);
    });
    // Even a delay of 0 fires from the event loop, not inside start(), so the entry is in the map
    // by then.
    timer->start(std::max(0, milliseconds));
    one_shots_.emplace(id, std::move(timer));
    return id;
}

void ShellTimers::cancel(PetShell::TimerId id)
{
    one_shots_.erase(id);
}

void ShellTimers::set_frame_tick(std::function<void()> tick)
{
    if (stopped_) {
        return;
    }
    frame_ = std::make_unique<QTimer>();
    frame_->setTimerType(Qt::PreciseTimer);
    frame_->setSingleShot(true);
    QObject::connect(frame_.get(), &QTimer::timeout, [tick = std::move(tick)] { run_guarded("本帧出错", tick); });
}

void ShellTimers::arm_frame(int milliseconds)
{
    if (!stopped_ && frame_) {
        frame_->start(std::max(0, milliseconds));
    }
}

void ShellTimers::stop_all()
{
    stopped_ = true;
    one_shots_.clear();
    if (frame_) {
        // Stopped but not deleted: the frame tick itself may lead here, and deleting the timer
        // would destroy the callback while it runs.
        frame_->stop();
    }
}

} // namespace velquin::ui
