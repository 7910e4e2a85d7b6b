#pragma once
// Randomness seam; production draws from a seeded engine, tests script the values.

#include <cstddef>
#include <random>
#include <stdexcept>
#include <vector>

namespace velquin
{

class Random
{
public:
    virtual ~Random() = default;
    /// Uniform real in [low, high].
    virtual double uniform(double low, double high) = 0;
    /// Uniform integer in [low, high], both ends included.
    virtual long long uniform_int(long long low, long long high) = 0;
    /// Uniform real in [0, 1).
    virtual double unit() { return uniform(0.0, 1.0); }

    /// Uniform index for a choice among `count` items.
    std::size_t choice_index(std::size_t count)
    {
        if (count == 0) {
            throw std::out_of_range("choice from an empty sequence");
        }
        return static_cast<std::size_t>(uniform_int(0, static_cast<long long>(count) - 1));
    }
    template <typename T> const T& choice(const std::vector<T>& items) { return items[choice_index(items.size())]; }
};

class SystemRandom final : public Random
{
public:
    SystemRandom();
    double uniform(double low, double high) override;
    long long uniform_int(long long low, long long high) override;

private:
    std::mt19937_64 engine_;
};

} // namespace velquin
