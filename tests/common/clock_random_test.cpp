/*
 * Checks the clock and the random source of the running machine, mostly by bounds, since their
 * values differ from run to run. The time texts can be compared exactly because each block sets TZ
 * and calls tzset before formatting. The zone is state of the whole process, so tzset runs once
 * more after both guards have gone out of scope.
 */
#include "common/clock.hpp"
#include "common/random.hpp"
#include "support/env_guard.hpp"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <set>

namespace velquin
{
namespace
{

using testing::EnvGuard;

TEST(SystemClock, NowIsEpochSecondsWithFraction)
{
    // std::time drops the fraction, so this lower bound holds even when both readings fall in the
    // same second.
    const double before = static_cast<double>(std::time(nullptr));
    const double now = SystemClock().now();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 5.0);
}

TEST(SystemClock, LocalTimeTextFollowsTheZoneAndFloors)
{
    const SystemClock clock;
    {
        EnvGuard tz("TZ", "UTC");
        ::tzset();
        EXPECT_EQ(clock.local_time_text(1700000000.9), "2023-11-14 22:13:20");
        // Flooring -0.5 gives second -1, the last one of 1969; truncating toward zero would print
        // 1970-01-01 00:00:00.
        EXPECT_EQ(clock.local_time_text(-0.5, "%Y-%m-%d %H:%M:%S"), "1969-12-31 23:59:59");
        EXPECT_EQ(clock.local_time_text(1700000000.0, "%H时%M分"), "22时13分");
        EXPECT_EQ(clock.local_time_text(1700000000.0, ""), "");
    }
    {
        EnvGuard tz("TZ", "Asia/Shanghai");
        ::tzset();
        EXPECT_EQ(clock.local_time_text(1700000000.0), "2023-11-15 06:13:20");
    }
    ::tzset();
}

TEST(SystemRandom, RangesAreRespected)
{
    SystemRandom random;
    std::set<long long> ints;
    // With three possible values, 2000 fair draws miss one with a chance near 3 * (2/3)^2000, so
    // the set comparison after the loop does not fail by bad luck.
    for (int i = 0; i < 2000; ++i) {
        const long long v = random.uniform_int(-1, 1);
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 1);
        ints.insert(v);
        const double d = random.uniform(2.0, 3.0);
        ASSERT_GE(d, 2.0);
        ASSERT_LE(d, 3.0);
        const double u = random.unit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    EXPECT_EQ(ints, (std::set<long long>{-1, 0, 1})); // both ends included
    EXPECT_EQ(random.uniform_int(5, 5), 5);
    EXPECT_THROW(random.uniform_int(2, 1), std::invalid_argument);
    EXPECT_THROW(random.choice_index(0), std::out_of_range);
}

TEST(SystemRandom, TwoInstancesAreSeededDifferently)
{
    SystemRandom a;
    SystemRandom b;
    bool differs = false;
    for (int i = 0; i < 8 && !differs; ++i) {
        // Two independent generators agree on one pair about once in a billion, so eight equal
        // pairs mean a shared seed.
        differs = a.uniform_int(0, 1'000'000'000) != b.uniform_int(0, 1'000'000'000);
    }
    EXPECT_TRUE(differs);
}

} // namespace
} // namespace velquin
