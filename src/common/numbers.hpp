#pragma once
// Number conventions shared by rendering, status files and weather text.

#include <algorithm>
#include <cmath>

namespace velquin
{

/// Rounds to the nearest integer, ties to the even neighbour (as Python's round()).
inline double round_half_even(double value)
{
    return std::nearbyint(value); // the default floating-point rounding mode is to-nearest-even
}

/// Rounds to `digits` decimals, ties to even on the scaled value.
inline double round_half_even(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::nearbyint(value * scale) / scale;
}

/// Drops the fraction toward zero (as Python's int() on a float).
inline long long truncate(double value)
{
    return static_cast<long long>(std::trunc(value));
}

template <typename T> constexpr T clamp(T value, T low, T high)
{
    return value < low ? low : (high < value ? high : value);
}

/// Hermite ease 3t^2 - 2t^3 of `t` clamped to [0, 1].
inline double smoothstep(double t)
{
    t = clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

} // namespace velquin
