#pragma once
// Wall-clock time seam; tests use a fake clock.

#include <string>

namespace velquin
{

class Clock
{
public:
    virtual ~Clock() = default;
    /// Seconds since the Unix epoch, with fraction.
    virtual double now() const = 0;
    /// Local time of `seconds` formatted with strftime's `format`.
    virtual std::string local_time_text(double seconds, const char* format = "%Y-%m-%d %H:%M:%S") const;
    std::string local_now_text(const char* format = "%Y-%m-%d %H:%M:%S") const
    {
        return local_time_text(now(), format);
    }
};

class SystemClock final : public Clock
{
public:
    double now() const override;
};

} // namespace velquin
