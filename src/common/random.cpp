/*
 * Implements the production random source on a 64-bit Mersenne Twister seeded once, at
 * construction, from the system. Each draw advances the engine without a lock, so threads must not
 * share an object unguarded.
 */
#include "common/random.hpp"

#include <array>

namespace velquin
{

namespace
{

std::mt19937_64 seeded_engine()
{
    std::random_device device;
    // Several words are mixed, since one alone would allow few distinct sequences.
    std::array<std::random_device::result_type, 8> seed{};
    for (auto& word : seed) {
        word = device();
    }
    std::seed_seq sequence(seed.begin(), seed.end());
    return std::mt19937_64(sequence);
}

} // namespace

SystemRandom::SystemRandom()
    : engine_(seeded_engine())
{
}

double SystemRandom::uniform(double low, double high)
{
    // Python's random.uniform: low + (high - low) * random(), so reversed bounds work too.
    return low + (high - low) * std::generate_canonical<double, 53>(engine_);
}

long long SystemRandom::uniform_int(long long low, long long high)
{
    // The standard distribution has undefined behaviour for reversed bounds.
    if (low > high) {
        throw std::invalid_argument("empty range for uniform_int");
    }
    return std::uniform_int_distribution<long long>(low, high)(engine_);
}

} // namespace velquin
