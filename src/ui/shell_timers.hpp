#pragma once
// The timers of a pet shell on the Qt event loop: one-shot timers that can be cancelled and the frame timer. A
// callback's exception is reported on the console and never crosses into Qt.

#include "pet/pet_shell.hpp"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace velquin::ui
{

class ShellTimers
{
public:
    ShellTimers() = default;
    ~ShellTimers();
    ShellTimers(const ShellTimers&) = delete;
    ShellTimers& operator=(const ShellTimers&) = delete;

    /// Fires `callback` once after `milliseconds` (precise timer, so a re-armed frame tick keeps its pace).
    PetShell::TimerId start(int milliseconds, std::function<void()> callback);
    /// Cancelling an unknown or fired timer does nothing.
    void cancel(PetShell::TimerId id);
    /// The one-shot frame timer (one QTimer, reused every tick) and its arming.
    void set_frame_tick(std::function<void()> tick);
    void arm_frame(int milliseconds);
    /// Stops everything: after this no callback of this object runs again.
    void stop_all();

    std::size_t pending() const { return one_shots_.size(); }
    const QTimer* frame_timer() const { return frame_.get(); }

private:
    std::map<PetShell::TimerId, std::unique_ptr<QTimer>> one_shots_;
    std::unique_ptr<QTimer> frame_;
    PetShell::TimerId last_id_ = 0;
    bool stopped_ = false;
};

/// Runs `work`, printing an escaping exception as "[状态信息] {what}: {error}" instead of letting it into Qt.
void run_guarded(const char* what, const std::function<void()>& work) noexcept;

/// The timer half of a pet shell, shared by both windows: every PetShell timer call goes to one ShellTimers.
class TimedShell : public PetShell
{
public:
    TimerId start_timer(int milliseconds, std::function<void()> callback) override
    {
        return timers_.start(milliseconds, std::move(callback));
    }
    void cancel_timer(TimerId id) override { timers_.cancel(id); }
    void set_frame_tick(std::function<void()> tick) override { timers_.set_frame_tick(std::move(tick)); }
    void arm_frame_timer(int milliseconds) override { timers_.arm_frame(milliseconds); }

protected:
    ShellTimers timers_;
};

} // namespace velquin::ui
