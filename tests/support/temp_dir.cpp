/*
 * Gives each test its own folder and resolves relative names against it for writing and reading.
 * The constructor claims the folder and the destructor deletes the whole tree. File contents pass
 * through binary streams, so bytes are not translated.
 */
#include "temp_dir.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace velquin::testing
{

TempDir::TempDir()
{
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("velquin-test-" + std::to_string(device()));
        std::error_code ec;
        // Yields false when the name already exists, so a folder made by someone else is not
        // adopted; another random number is then tried.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken rights from the folder, which would block removal. The error_code
    // overloads keep filesystem errors from throwing out of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& bytes) const
{
    const auto target = path_ / relative;
    // An existing parent folder is no error here.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
    return target.string();
}

std::string TempDir::mkdir(const std::string& relative) const
{
    const auto target = path_ / relative;
    std::filesystem::create_directories(target);
    return target.string();
}

std::string TempDir::read_path(const std::string& path)
{
    // Takes the path as given, not relative to the folder; an empty file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempDir::read(const std::string& relative) const
{
    std::ifstream in(path_ / relative, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + (path_ / relative).string());
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace velquin::testing
