#pragma once

#include <filesystem>
#include <string>

namespace velquin::testing
{

/// A fresh folder under the system temporary folder, removed with everything in it when the guard ends.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    /// Path of a child entry (not created).
    std::string child(const std::string& relative) const { return (path_ / relative).string(); }
    /// Writes a file (creating parent folders) and returns its path.
    std::string write(const std::string& relative, const std::string& bytes) const;
    /// Creates a sub-folder (with parents) and returns its path.
    std::string mkdir(const std::string& relative) const;
    /// Reads a file's bytes; throws when missing.
    std::string read(const std::string& relative) const;
    /// Reads any file's bytes; throws when missing.
    static std::string read_path(const std::string& path);

private:
    std::filesystem::path path_;
};

} // namespace velquin::testing
