#include "pet/greeting_marker.hpp"

#include "common/atomic_file.hpp"
#include "common/number_text.hpp"
#include "common/regular_file.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace velquin
{

namespace
{

constexpr const char* kMarkerFile = "pet_startup_seen.txt";

} // namespace

bool GreetingMarker::due(double now) const
{
    try {
        const std::string marker = paths_->_state_path({kMarkerFile});
        std::error_code ec;
        if (!std::filesystem::exists(marker, ec)) {
            return true;
        }
        std::string content = read_regular_file(marker, file_limit::SMALL_STATE);
        if (content.rfind("\xEF\xBB\xBF", 0) == 0) {
            content.erase(0, 3);
        }
        const auto seen = parse_float_text(content);
        return !seen || now - *seen >= COOLDOWN_SECONDS;
    } catch (const std::exception&) {
        return true;
    }
}

void GreetingMarker::mark(double now) const
{
    try {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.6f", now);
        std::error_code ec;
        std::filesystem::create_directories(paths_->_state_root(), ec);
        // Through a temporary file, so a link planted at the name is replaced rather than written through; a lost
        // marker after a power cut only means one more greeting, so no flush to the disk holds up the start.
        atomic_write(paths_->_state_path({kMarkerFile}), buffer, std::string(kMarkerFile) + ".tmp", 0, false);
    } catch (const std::exception&) {
        // The greeting may come again at the next start.
    }
}

} // namespace velquin
