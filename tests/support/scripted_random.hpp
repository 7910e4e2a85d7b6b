#pragma once

#include "common/random.hpp"

#include <deque>
#include <stdexcept>

namespace velquin::testing
{

/// Returns scripted values in order. Reals are given as a fraction of the requested range ([0, 1] maps to
/// [low, high]); integers are given as the value itself and must lie in range. When a script runs out the
/// fallback is used: the low end of the range, or a fixed fraction when set.
class ScriptedRandom final : public Random
{
public:
    void push_fraction(double fraction) { fractions_.push_back(fraction); }
    void push_int(long long value) { ints_.push_back(value); }
    void set_default_fraction(double fraction) { default_fraction_ = fraction; }

    double uniform(double low, double high) override
    {
        double f = default_fraction_;
        if (!fractions_.empty()) {
            f = fractions_.front();
            fractions_.pop_front();
        }
        ++real_calls;
        return low + (high - low) * f;
    }

    long long uniform_int(long long low, long long high) override
    {
        ++int_calls;
        if (ints_.empty()) {
            return low;
        }
        const long long v = ints_.front();
        ints_.pop_front();
        if (v < low || v > high) {
            throw std::out_of_range("scripted integer outside the requested range");
        }
        return v;
    }

    int real_calls = 0;
    int int_calls = 0;

private:
    std::deque<double> fractions_;
    std::deque<long long> ints_;
    double default_fraction_ = 0.0;
};

} // namespace velquin::testing
