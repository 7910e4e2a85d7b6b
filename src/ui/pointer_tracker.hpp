#pragma once
// The global pointer position for the frame loop's gaze and pointer watch. Asking the display server where the
// pointer is costs a round trip; on X11 the event loop's thread then waits for Qt's reader thread to hand the answer
// over, and at 30 reads a second that wait was a quarter of an animating pet's CPU time. So a read collects the
// answer to the question sent at the read before and sends the next question: the position is one read old (a frame
// or two, well under what an eye follows) and nothing waits. A read after a pause asks and waits, so a position is
// never older than a moment.

#include <QPoint>
#include <chrono>
#include <cstdint>
#include <optional>

namespace velquin::ui
{

class PointerTracker
{
public:
    PointerTracker();
    ~PointerTracker(); // NOLINT(performance-trivially-destructible): on X11 it drops an answer never collected
    PointerTracker(const PointerTracker&) = delete;
    PointerTracker& operator=(const PointerTracker&) = delete;

    /// The pointer in Qt's global coordinates; nullopt without a screen.
    std::optional<QPoint> position();

    /// An answer older than this is not used: the pointer is asked for again and waited for. Long enough for the
    /// reads a resting character makes while the pointer is far (four a second), so none of them waits.
    static constexpr std::chrono::milliseconds kFreshFor{300};

private:
    using Clock = std::chrono::steady_clock;
    /// The question on its way (X11 only, hence unused elsewhere): its sequence number and when it was sent.
    [[maybe_unused]] std::optional<unsigned int> asked_;
    [[maybe_unused]] Clock::time_point asked_at_{};
    /// Qt's xcb connection (null off X11) and its root window, looked up once: the lookup costs more than a read.
    [[maybe_unused]] bool looked_up_ = false;
    [[maybe_unused]] void* connection_ = nullptr;
    [[maybe_unused]] std::uint32_t root_ = 0;
};

} // namespace velquin::ui
