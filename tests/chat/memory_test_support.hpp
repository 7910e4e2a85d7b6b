#pragma once
// Shared set-up of the memory tests: a fresh folder, a clock that stands still at a known local time (the zone
// is pinned to UTC so time texts are fixed), and numbered ids so whole files can be compared byte for byte.

#include "chat/conversation_memory.hpp"
#include "common/json_io.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace velquin::testing
{

/// Sets TZ for the test and restores the earlier zone afterwards (tzset both times).
class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneGuard()
    {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

private:
    std::optional<std::string> old_;
};

/// "000000000001", "000000000002", ...: 12 hex digits like real ids, but predictable.
inline ConversationMemory::IdGenerator numbered_ids()
{
    auto counter = std::make_shared<unsigned>(0);
    return [counter] {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%012x", ++*counter);
        return std::string(buffer);
    };
}

class MemoryTest : public ::testing::Test
{
protected:
    using Json = json_io::Json;

    /// 1'700'000'000 is 2023-11-14 22:13:20 UTC.
    static constexpr const char* kNow = "2023-11-14 22:13:20";

    std::string file() const { return dir.child("pet_memory.json"); }
    std::unique_ptr<ConversationMemory> open(int recent_limit = 16) const
    {
        return std::make_unique<ConversationMemory>(file(), recent_limit, clock, numbered_ids());
    }
    std::string file_bytes() const { return dir.read("pet_memory.json"); }
    Json file_json() const { return json_io::parse(file_bytes()); }
    void write_file(const Json& doc) const
    {
        dir.write("pet_memory.json", json_io::dump(doc, json_io::Layout::Indent2, json_io::NonAscii::AsIs));
    }
    static Json texts_of(const Json& list)
    {
        Json texts = Json::array();
        for (const Json& item : list) {
            texts.push_back(item.at("text"));
        }
        return texts;
    }

    TimeZoneGuard zone{"UTC"};
    TempDir dir;
    FakeClock clock{1'700'000'000.0};
};

} // namespace velquin::testing
