#include "pet/position_store.hpp"

#include "common/atomic_file.hpp"
#include "common/number_text.hpp"
#include "common/numbers.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"

#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velquin
{

namespace
{

/// A saved coordinate: a decimal real rounded half to even. Absurd values are kept inside int range; the clamp
/// that follows puts them on the screen anyway.
std::optional<int> position_coordinate(const std::string& part)
{
    const std::optional<double> value = parse_float_text(text::trim(part));
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return static_cast<int>(clamp(round_half_even(*value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace

std::optional<std::pair<int, int>> PositionStore::load() const
{
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path_, ec)) {
            return std::nullopt;
        }
        const std::string content = read_regular_file(path_, file_limit::SMALL_STATE);
        if (!text::is_valid_utf8(content)) {
            return std::nullopt;
        }
        const std::vector<std::string> parts = text::split(text::trim(content), ",");
        if (parts.size() != 2) {
            return std::nullopt;
        }
        const std::optional<int> saved_x = position_coordinate(parts[0]);
        const std::optional<int> saved_y = position_coordinate(parts[1]);
        if (!saved_x || !saved_y) {
            return std::nullopt;
        }
        return std::make_pair(*saved_x, *saved_y);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PositionStore::save(double x, double y) const
{
    try {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
        // Through a temporary file, so a link planted at the name is replaced rather than written through.
        const std::filesystem::path target(path_);
        atomic_write(path_,
            std::to_string(truncate(x)) + "," + std::to_string(truncate(y)),
            target.filename().string() + ".tmp");
    } catch (const std::exception&) {
        // A position that could not be saved only means the next start uses the default corner.
    }
}

} // namespace velquin
