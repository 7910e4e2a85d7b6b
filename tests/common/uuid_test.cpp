/*
 * Draws 200 identifiers of each kind, checks their shape with a full match and their uniqueness
 * with a set.
 */
#include "common/regex.hpp"
#include "common/uuid.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace velquin
{
namespace
{

TEST(Uuid, CanonicalVersion4Form)
{
    // The fixed 4 is the version digit; the digit after the next dash is 8, 9, a or b because its
    // top two bits must be 10.
    const Regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = uuid4_text();
        ASSERT_TRUE(shape.full_match(id).has_value()) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, ShortIdIsTwelveLowerHex)
{
    // Twelve hex digits hold 48 bits.
    const Regex shape("[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = short_id();
        ASSERT_TRUE(shape.full_match(id).has_value()) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
} // namespace velquin
