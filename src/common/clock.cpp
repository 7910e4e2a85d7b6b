#include "common/clock.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace velquin
{

std::string Clock::local_time_text(double seconds, const char* format) const
{
    if (format == nullptr || *format == '\0') {
        return {};
    }
    // Python's time.localtime() floors a fractional timestamp.
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    if (::localtime_r(&whole, &parts) == nullptr) {
        return {};
    }
    // strftime returns 0 both for "too small" and for an empty result; grow a few times, then accept empty.
    for (std::size_t size = 128; size <= 16384; size *= 4) {
        std::vector<char> buffer(size);
        const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &parts);
        if (length > 0) {
            return std::string(buffer.data(), length);
        }
    }
    return {};
}

double SystemClock::now() const
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace velquin
