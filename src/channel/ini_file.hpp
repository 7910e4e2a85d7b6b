#pragma once
// The configuration file's INI dialect: sections in brackets, `KEY=value` or `KEY: value`, keys compared without
// regard to case, whole-line comments with '#' or ';', values continued on deeper-indented lines and joined with
// line feeds, a leading byte-order mark ignored. A key given twice in one section, a key line before any section
// header, a line that is neither, or text that is not UTF-8 makes the whole file invalid.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velquin
{

class ConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class IniFile
{
public:
    /// Parses `bytes`; `source` names the file in error messages. Throws ConfigError.
    static IniFile parse(std::string_view bytes, const std::string& source);

    /// Reads and parses a file. A missing file, or one the system will not open, gives an empty configuration
    /// (every key takes its default); invalid content, or something other than a regular file of at most
    /// file_limit::CONFIG bytes at the name, throws ConfigError naming the file.
    static IniFile load(const std::string& path);

    /// Value of `key` in the [DEFAULT] section (case-insensitive), or absent.
    std::optional<std::string> get(std::string_view key) const;

    const std::map<std::string, std::string>& defaults() const { return defaults_; }

private:
    std::map<std::string, std::string> defaults_; // keys lower-cased
};

} // namespace velquin
