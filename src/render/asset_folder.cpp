/*
 * Helpers for locating artwork folders and testing their contents, plus a floored remainder; the
 * file checks report errors as false.
 */
#include "render/asset_folder.hpp"

#include "common/platform.hpp"

#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::render
{

std::optional<fs::path> given_asset_folder(const std::optional<std::string>& given)
{
    if (!given || given->empty()) {
        return std::nullopt;
    }
    const std::string& path = *given;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // Normalising works on the text alone, so "/a/b/../c" becomes "/a/c" without resolving links.
    // If no absolute form can be had, the given path is normalised instead.
    return (ec ? fs::path(path) : absolute).lexically_normal();
}

RendererFolders expand_folders(const RendererFolders& folders)
{
    RendererFolders expanded = folders;
    for (std::optional<std::string>* folder :
        {&expanded.source_dir, &expanded.tavi_dir, &expanded.model_dir, &expanded.live2d_dir}) {
        // Absent folders stay absent, so the choice of a default is still open to the caller.
        if (*folder) {
            **folder = expand_user(**folder, folders.home);
        }
    }
    return expanded;
}

bool file_exists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool holds_png(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The extension match is case-sensitive, and a folder named "x.png" does not count.
        if (it->path().extension() == ".png" && file_exists(it->path())) {
            return true;
        }
    }
    return false;
}

double floor_mod(double a, double b)
{
    const double r = std::fmod(a, b);
    // fmod takes the sign of a, so a nonzero remainder of the wrong sign is shifted by b: for -1
    // and 360 it is -1, giving 359.
    return (r != 0.0 && ((r < 0.0) != (b < 0.0))) ? r + b : r;
}

} // namespace velquin::render
