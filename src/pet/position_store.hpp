#pragma once
// The saved window position: one "x,y" line in the state folder, read at start and written after a drag, a way
// back onto the screen and (for some shells) at quit. Never fails: a file that cannot be read or written only
// means the next start uses the default corner.

#include <optional>
#include <string>
#include <utility>

namespace velquin
{

class PositionStore
{
public:
    explicit PositionStore(std::string path)
        : path_(std::move(path))
    {
    }

    /// The saved corner: two decimal numbers rounded half to even, or absent for a missing, unreadable or
    /// malformed file.
    std::optional<std::pair<int, int>> load() const;
    /// Writes both coordinates truncated toward zero, creating the folder first.
    void save(double x, double y) const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace velquin
