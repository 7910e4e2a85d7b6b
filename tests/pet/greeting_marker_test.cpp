/*
 * Checks the half-hour pause between startup greetings. Each case gets its own temporary folder,
 * may put a marker text in it, then asks due() about a chosen time. The marker holds a time in
 * seconds as plain text. The second test writes it through mark(), so writer and reader are
 * checked together.
 */
#include "pet/development_platform.hpp"
#include "pet/greeting_marker.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

StatePaths development_run(const testing::TempDir& program)
{
    return StatePaths(testing::development_platform(program));
}

// The marker as other programs or older runs may have left it: with a byte-order mark, unreadable, in the future.
TEST(GreetingMarker, ReadsWhatIsThereAndCountsAnythingElseAsNoGreeting)
{
    struct Row {
        const char* name;
        std::optional<std::string> content; // absent: no file
        bool due_at_2000; // greeted or not, seen from t = 2000 s
    };
    // At t = 2000 s, "200.5" is 1799.5 s old and still blocks, while "200.0" is exactly 1800 s old
    // and no longer does. The byte-order mark is a separate literal because the digits of 1000
    // would otherwise extend the \xBF escape.
    const std::vector<Row> rows{
        {"no marker", std::nullopt, true},
        {"greeted just under half an hour ago", "200.5", false},
        {"greeted exactly half an hour ago", "200.0", true},
        {"with a byte-order mark",
            "\xEF\xBB\xBF"
            "1000",
            false},
        {"not a number", "yesterday", true},
        {"empty", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir program;
        const StatePaths paths = development_run(program);
        if (row.content) {
            program.write("pet_startup_seen.txt", *row.content);
        }
        EXPECT_EQ(GreetingMarker(paths).due(2000.0), row.due_at_2000);
    }
}

TEST(GreetingMarker, MarkKeepsTheGreetingFromComingBackForHalfAnHour)
{
    testing::TempDir program;
    const StatePaths paths = development_run(program);
    const GreetingMarker marker(paths);
    marker.mark(5000.25);
    EXPECT_EQ(program.read("pet_startup_seen.txt"), "5000.250000");
    EXPECT_FALSE(marker.due(5000.25 + GreetingMarker::COOLDOWN_SECONDS - 0.5));
    EXPECT_TRUE(marker.due(5000.25 + GreetingMarker::COOLDOWN_SECONDS));
}

} // namespace
} // namespace velquin
