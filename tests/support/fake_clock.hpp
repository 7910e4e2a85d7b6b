#pragma once

#include "common/clock.hpp"

#include <atomic>

namespace velquin::testing
{

/// A clock that stands still until the test moves it. A worker thread may read it while the test moves it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double start = 1'700'000'000.0)
        : now_(start)
    {
    }
    double now() const override { return now_.load(); }
    void set(double seconds) { now_.store(seconds); }
    void advance(double seconds) { now_.store(now_.load() + seconds); }

private:
    std::atomic<double> now_;
};

} // namespace velquin::testing
