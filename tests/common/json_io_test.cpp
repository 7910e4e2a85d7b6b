/*
 * Pins down how JSON text is read and written. Documents go through parse and dump, and the output
 * is compared with fixed texts for each layout and each way of treating non-ASCII characters.
 * Input that cannot be accepted has to surface as std::runtime_error, and the tests read its
 * message as well as its type, which is why they use try blocks with a recorded failure instead of
 * a plain throw assertion. The file reader is held to the same error type, with the path added to
 * the message.
 */
#include "common/json_io.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace velquin::json_io
{
namespace
{

using testing::TempDir;

// The expected texts below are what Python's json.dumps writes for the same values.
const char* const kDocument = R"({"a":1,"b":[1,2],"c":{},"d":[],"e":{"x":[{},[]]},"ü":true,"n":null,"s":"猫"})";

TEST(JsonDump, LayoutsMatchPythonByteForByte)
{
    const Json doc = parse(kDocument);
    EXPECT_EQ(dump(doc, Layout::OneLine, NonAscii::Escaped),
        R"({"a": 1, "b": [1, 2], "c": {}, "d": [], "e": {"x": [{}, []]}, "\u00fc": true, "n": null, "s": "\u732b"})");
    EXPECT_EQ(dump(doc, Layout::OneLine, NonAscii::AsIs),
        R"({"a": 1, "b": [1, 2], "c": {}, "d": [], "e": {"x": [{}, []]}, "ü": true, "n": null, "s": "猫"})");
    // Empty containers stay closed on one line at any depth, while a container with content puts
    // each element on its own line, two spaces deeper per level.
    EXPECT_EQ(dump(doc, Layout::Indent2, NonAscii::AsIs), R"({
  "a": 1,
  "b": [
    1,
    2
  ],
  "c": {},
  "d": [],
  "e": {
    "x": [
      {},
      []
    ]
  },
  "ü": true,
  "n": null,
  "s": "猫"
})");
    EXPECT_EQ(dump(Json::object(), Layout::Indent2, NonAscii::AsIs), "{}");
    EXPECT_EQ(dump(Json::array(), Layout::OneLine, NonAscii::AsIs), "[]");
}

TEST(JsonDump, KeysKeepInsertionOrder)
{
    Json doc;
    doc["zeta"] = 1;
    doc["alpha"] = 2;
    doc["mid"] = 3;
    // Sorting the keys would put "alpha" first; they have to come out in the order they were
    // assigned.
    EXPECT_EQ(dump(doc, Layout::OneLine, NonAscii::AsIs), R"({"zeta": 1, "alpha": 2, "mid": 3})");
}

TEST(JsonDump, NumbersAsPythonRepr)
{
    struct Row {
        Json value;
        const char* text;
    };
    // The rows sit on both sides of the points where Python's repr changes notation: 1e15 is
    // written out but 1e16 takes an exponent, and 0.0001 is written out but 1e-05 is not.
    // Exponents have at least two digits, and whole doubles keep ".0" so that they differ from
    // integers. The largest unsigned 64-bit value would turn negative if it passed through a
    // signed type.
    const std::vector<Row> rows = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1700000000.5, "1700000000.5"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1.5e-7, "1.5e-07"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {42, "42"},
        {-7, "-7"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {true, "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(dump(row.value, Layout::OneLine, NonAscii::Escaped), row.text);
    }
}

TEST(JsonDump, StringEscapesInBothModes)
{
    struct Row {
        const char* name;
        // A std::string rather than a pointer, because one row holds a NUL byte and needs its
        // explicit length of 3.
        std::string value;
        const char* escaped;
        const char* as_is;
    };
    // Code points above U+FFFF need two escapes. For U+1F600, subtracting 0x10000 leaves 0xF600;
    // its upper ten bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
    const std::vector<Row> rows = {
        {"short escapes", "\"\\\n\r\t\b\f", R"("\"\\\n\r\t\b\f")", R"("\"\\\n\r\t\b\f")"},
        {"other controls", std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")", R"("\u0001\u001f\u0000")"},
        {"slash stays", "a/b", R"("a/b")", R"("a/b")"},
        {"delete escaped only with ensure_ascii", "\x7f", R"("\u007f")", "\"\x7f\""},
        {"latin and cjk", "é猫", R"("\u00e9\u732b")", R"("é猫")"},
        {"emoji as surrogate pair", "😀", R"("\ud83d\ude00")", R"("😀")"},
        {"broken bytes become U+FFFD", "a\xFF", R"("a\ufffd")", "\"a\xEF\xBF\xBD\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dump(Json(row.value), Layout::OneLine, NonAscii::Escaped), row.escaped);
        EXPECT_EQ(dump(Json(row.value), Layout::OneLine, NonAscii::AsIs), row.as_is);
    }
    Json keyed;
    keyed["ключ"] = "v";
    EXPECT_EQ(dump(keyed, Layout::Indent2, NonAscii::Escaped), "{\n  \"\\u043a\\u043b\\u044e\\u0447\": \"v\"\n}");
}

TEST(JsonDump, RoundTripsThroughParse)
{
    const Json doc = parse(R"({"t":"你好😀\n","f":[0.1,1e16,-0.0],"o":{"k":[]}})");
    // All four combinations of layout and escaping must carry the same document; only the text may
    // differ.
    for (const Layout layout : {Layout::OneLine, Layout::Indent2}) {
        for (const NonAscii mode : {NonAscii::AsIs, NonAscii::Escaped}) {
            EXPECT_EQ(parse(dump(doc, layout, mode)), doc);
        }
    }
}

TEST(JsonParse, BomAndErrors)
{
    // The three bytes of a leading byte order mark are skipped, but a mark with nothing after it
    // counts as an empty document and is an error below.
    EXPECT_EQ(parse("\xEF\xBB\xBF{\"a\": [1]}")["a"][0], 1);
    EXPECT_EQ(parse(" [] ").size(), 0u);
    // The last text starts with a complete document; what follows it must still be refused rather
    // than ignored.
    for (const char* bad : {"", "{\"a\": }", "[1, 2", "\xEF\xBB\xBF", "{\"a\":1} x"}) {
        SCOPED_TRACE(bad);
        try {
            parse(bad);
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
        }
    }
}

// A hostile file nested far deeper than any real one is refused with a message instead of overflowing the stack
// later (writing and comparing recurse per level); brackets inside strings are text, not nesting.
TEST(JsonParse, NestingIsLimited)
{
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit itself is allowed. For example, nested(2) is "[[]]", and since one-element arrays
    // need no separators, the dump equals the input exactly.
    EXPECT_EQ(dump(parse(nested(MAX_NESTING)), Layout::OneLine, NonAscii::AsIs), nested(MAX_NESTING));
    // The value is 5000 brackets, a quote and a brace, hence 5002 characters once the backslash is
    // consumed. The escaped quote matters: code that took it for the end of the string would count
    // the brace after it as nesting.
    const std::string brackets = "\"" + std::string(5000, '[') + "\\\"{\"";
    EXPECT_EQ(parse("{\"a\": " + brackets + "}")["a"].get<std::string>().size(), 5002u);
    // The second and third texts are also malformed: one never closes its arrays, the other has
    // braces where keys belong. The depth message is still the one expected, so nesting has to be
    // judged before the grammar error is reported.
    for (const std::string& deep : {nested(MAX_NESTING + 1),
             std::string(1000000, '[') + "1",
             "{\"facts\": " + std::string(200000, '{') + std::string(200000, '}')}) {
        try {
            parse(deep);
            ADD_FAILURE() << "parsed a document of " << deep.size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "JSON document nested deeper than 1000 levels");
        }
    }
}

// Found by fuzzing animation.json: a number too large for a double escaped as nlohmann's out_of_range, which the
// readers (catching std::runtime_error) let through.
TEST(JsonParse, NumberOutOfRangeIsAnError)
{
    // A double ends near 1.8e308, so both numbers overflow, one at the top level and one negative
    // inside an object.
    for (const char* huge : {"1e999", "{\"actions\": -4444e4444}"}) {
        SCOPED_TRACE(huge);
        try {
            parse(huge);
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("out_of_range"), std::string::npos) << e.what();
        }
    }
}

TEST(JsonParse, ReadFileNamesThePath)
{
    TempDir dir;
    const std::string good = dir.write("good.json", "\xEF\xBB\xBF{\"名字\": \"猫\"}");
    EXPECT_EQ(read_file(good)["名字"], "猫");

    const std::string bad = dir.write("bad.json", "{oops");
    // Both a file that does not parse and one that does not exist must name the path, so a user
    // can tell which file is meant.
    for (const std::string& path : {bad, dir.child("missing.json")}) {
        SCOPED_TRACE(path);
        try {
            read_file(path);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace velquin::json_io
