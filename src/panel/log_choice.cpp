#include "panel/log_choice.hpp"

#include <filesystem>

namespace velquin::panel
{

namespace fs = std::filesystem;

std::optional<std::string> log_to_open(const std::string& err_path, const std::string& log_path)
{
    std::error_code ec;
    // An empty error log only means the last start went fine; the start log says more then.
    if (fs::is_regular_file(err_path, ec) && fs::file_size(err_path, ec) > 0 && !ec) {
        return err_path;
    }
    if (fs::exists(log_path, ec)) {
        return log_path;
    }
    return std::nullopt;
}

} // namespace velquin::panel
