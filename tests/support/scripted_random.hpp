#pragma once

#include "common/random.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>

namespace velquin::testing
{

/// Returns scripted values in order. Reals are given as a fraction of the requested range ([0, 1] maps to
/// [low, high]); integers are given as the value itself and must lie in range. When a script runs out the
/// fallback is used: the low end of the range, or a fixed fraction when set, or a seeded engine when seeded.
///
/// Choices, the draws over [0, 1] that decide a branch (which idle action, whether to drift), can be scripted
/// apart from the other reals. A test that scripts only its choices and fixes every other real with
/// `set_default_fraction` does not depend on how the code orders its draws.
class ScriptedRandom final : public Random
{
public:
    void push_fraction(double fraction) { fractions_.push_back(fraction); }
    void push_choice(double value) { choices_.push_back(value); }
    void push_int(long long value) { ints_.push_back(value); }
    void set_default_fraction(double fraction) { default_fraction_ = fraction; }
    /// Unscripted draws come from an engine with this seed: for checking a rule over long random runs.
    void seed(std::uint32_t seed) { engine_.emplace(seed); }

    double uniform(double low, double high) override
    {
        ++real_calls;
        if (low == 0.0 && high == 1.0 && !choices_.empty()) {
            const double v = choices_.front();
            choices_.pop_front();
            return v;
        }
        double f = default_fraction_;
        if (!fractions_.empty()) {
            f = fractions_.front();
            fractions_.pop_front();
        } else if (engine_) {
            f = std::uniform_real_distribution<double>(0.0, 1.0)(*engine_);
        }
        return low + (high - low) * f;
    }

    long long uniform_int(long long low, long long high) override
    {
        ++int_calls;
        if (ints_.empty()) {
            return engine_ ? std::uniform_int_distribution<long long>(low, high)(*engine_) : low;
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
    std::deque<double> choices_;
    std::deque<long long> ints_;
    double default_fraction_ = 0.0;
    std::optional<std::mt19937> engine_;
};

} // namespace velquin::testing
