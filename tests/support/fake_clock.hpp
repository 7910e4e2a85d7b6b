#pragma once

#include "common/clock.hpp"

namespace velquin::testing
{

/// A clock that stands still until the test moves it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double start = 1'700'000'000.0)
        : now_(start)
    {
    }
    double now() const override { return now_; }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_;
};

} // namespace velquin::testing
