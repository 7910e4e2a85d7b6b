#include "panel/config_text.hpp"

#include "common/atomic_file.hpp"
#include "common/text.hpp"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

std::vector<std::string> split_lf_lines(std::string_view text)
{
    std::string normalised;
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalised.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            normalised.push_back(text[i]);
        }
    }
    return text::split(normalised, "\n");
}

bool is_comment(const std::string& stripped)
{
    return !stripped.empty() && (stripped[0] == '#' || stripped[0] == ';');
}

/// Code points of leading white space.
std::size_t indent_of(const std::string& line)
{
    const std::u32string cps = text::to_u32(line);
    std::size_t i = 0;
    while (i < cps.size() && text::is_space(cps[i])) {
        ++i;
    }
    return i;
}

/// Whether the line sets `key` as the configuration reader sees it.
bool sets_key(const std::string& line, const std::string& lowered_key)
{
    const std::string stripped = text::trim(line);
    if (stripped.empty() || is_comment(stripped) || stripped[0] == '[') {
        return false;
    }
    const std::size_t separator = stripped.find_first_of("=:");
    if (separator == std::string::npos) {
        return false;
    }
    return text::lower(text::trim(stripped.substr(0, separator))) == lowered_key;
}

/// Index one past the lines that continue the value started at `key_line` (deeper indented, non-comment lines,
/// possibly with blank or comment lines between them, which are kept).
std::size_t continuation_end(const std::vector<std::string>& lines, std::size_t key_line)
{
    const std::size_t key_indent = indent_of(lines[key_line]);
    std::size_t end = key_line + 1;
    for (std::size_t j = key_line + 1; j < lines.size(); ++j) {
        const std::string stripped = text::trim(lines[j]);
        if (stripped.empty() || is_comment(stripped)) {
            continue;
        }
        if (indent_of(lines[j]) <= key_indent) {
            break;
        }
        end = j + 1;
    }
    return end;
}

} // namespace

std::string strip_control_characters(std::string_view value)
{
    std::u32string kept;
    for (const char32_t cp : text::to_u32(value)) {
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
        if (!control) {
            kept.push_back(cp);
        }
    }
    return text::from_u32(kept);
}

std::string set_ini_value(std::string_view text, std::string_view key, std::string_view value)
{
    const std::vector<std::string> lines = split_lf_lines(text);
    const std::string lowered_key = text::lower(key);
    const std::string key_line = std::string(key) + "=" + strip_control_characters(value);

    // Lines that do not survive the edit: later settings of the key and the value lines that continue any of its
    // old values. A header among those (indented under the key, so part of its value to the reader) is no header
    // of the result, and none of them can be the next setting that decides the key line's indentation.
    std::vector<bool> dropped(lines.size(), false);
    bool key_seen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sets_key(lines[i], lowered_key)) {
            dropped[i] = key_seen;
            key_seen = true;
            const std::size_t end = continuation_end(lines, i);
            for (std::size_t j = i + 1; j < end; ++j) {
                const std::string stripped = text::trim(lines[j]);
                dropped[j] = !stripped.empty() && !is_comment(stripped);
            }
            i = end - 1;
        }
    }
    std::vector<std::string> output;
    bool has_header = false;
    for (std::size_t i = 0; i < lines.size() && !has_header; ++i) {
        has_header = !dropped[i] && text::lower(text::trim(lines[i])) == "[default]";
    }
    if (!has_header) {
        output.emplace_back("[DEFAULT]");
    }

    bool replaced = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (sets_key(line, lowered_key)) {
            const std::size_t end = continuation_end(lines, i);
            if (!replaced) {
                // Unindented, unless the next setting is indented: the reader would then take it for a
                // continuation of this value, so the line keeps its old indentation instead.
                std::size_t next = end;
                while (next < lines.size()
                    && (dropped[next] || text::trim(lines[next]).empty() || is_comment(text::trim(lines[next])))) {
                    ++next;
                }
                const bool keep_indent = next < lines.size() && indent_of(lines[next]) > 0;
                const std::size_t indent = keep_indent ? indent_of(line) : 0;
                output.push_back(text::from_u32(text::to_u32(line).substr(0, indent)) + key_line);
                replaced = true;
            }
            // Blank and comment lines inside the old continuation stay; its value lines go with it.
            for (std::size_t j = i + 1; j < end; ++j) {
                if (!dropped[j]) {
                    output.push_back(lines[j]);
                }
            }
            i = end - 1;
            continue;
        }
        if (line.empty() && output.empty()) {
            continue;
        }
        output.push_back(line);
    }
    if (!replaced) {
        output.push_back(key_line);
    }
    return text::trim_right(text::join(output, "\n")) + "\n";
}

std::string read_config_text(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return "[DEFAULT]\n";
    }
    std::string bytes = read_file_bytes(path);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        bytes.erase(0, 3);
    }
    return bytes;
}

void write_config_text(const std::string& path, std::string_view text)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            throw std::runtime_error("cannot create " + parent.string() + ": " + ec.message());
        }
    }
    // Replaced in one step so a crash mid-write never leaves half a configuration (the pet would refuse to
    // start); the file keeps its permissions (owner-only once it holds a key). A link to a file kept elsewhere
    // stays a link: the file it finally leads to is replaced in its own folder. Only a dangling link, or a target
    // whose folder takes no new files, is written through in place.
    std::error_code ec;
    const auto link_status = fs::symlink_status(path, ec);
    fs::path target(path);
    if (!ec && fs::is_symlink(link_status)) {
        target = fs::canonical(path, ec);
        if (ec) {
            write_file_bytes(path, text);
            return;
        }
    }
    const auto status = fs::status(target, ec);
    const unsigned mode = !ec && fs::exists(status) ? static_cast<unsigned>(status.permissions() & fs::perms::mask) : 0;
    const std::string tmp_name = target.filename().string() + ".tmp";
    if (target == fs::path(path)) {
        atomic_write(path, text, tmp_name, mode);
        return;
    }
    try {
        atomic_write(target.string(), text, tmp_name, mode);
    } catch (const std::runtime_error&) {
        write_file_bytes(target.string(), text);
    }
}

void set_config_values(const std::string& path, const ConfigValues& values)
{
    std::string text = read_config_text(path);
    for (const auto& [key, value] : values) {
        text = set_ini_value(text, key, value);
    }
    write_config_text(path, text);
}

} // namespace velquin::panel
