// The weather recognisers on any message.
#include "chat/weather_query.hpp"
#include "fuzz_support.hpp"

// Passes each input to both recognisers and drops their results, so a run fails by crashing or
// throwing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message = velquin::fuzz::as_text(data, size);
    velquin::_is_weather_query(message);
    velquin::_weather_location_from_message(message);
    return 0;
}
