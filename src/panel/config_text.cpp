#include "panel/config_text.hpp"

#include "channel/ini_lexer.hpp"
#include "common/atomic_file.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"
#include "panel/config_problem.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

bool is_significant(const IniLine& line)
{
    return line.kind != IniLineKind::Blank && line.kind != IniLineKind::Comment;
}

/// The lines of the text as the editor keeps them: a line end at the very end leaves an empty last line, so an
/// appended key follows one empty line.
std::vector<std::string> editor_lines(std::string_view text)
{
    std::vector<std::string> lines = split_ini_lines(text);
    if (text.empty() || text.back() == '\n' || text.back() == '\r') {
        lines.emplace_back();
    }
    return lines;
}

/// The leading white space of the first significant line at or after `from`, or "" when there is none. A line
/// put just before that line with this indentation neither continues the value above it nor turns the line into
/// a continuation of its own value.
std::string indentation_before(const std::vector<IniLine>& lines, std::size_t from, const std::vector<bool>& dropped)
{
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (!dropped[i] && is_significant(lines[i])) {
            return lines[i].text.substr(0, lines[i].indent_bytes);
        }
    }
    return "";
}

} // namespace

std::string set_ini_value(std::string_view text, std::string_view key, std::string_view value)
{
    if (!is_ini_key(key)) {
        throw std::invalid_argument("not a configuration key: " + std::string(key));
    }
    const std::vector<IniLine> lines = lex_ini_lines(editor_lines(without_bom(text)));
    const std::string lowered_key = text::lower(key);
    const std::string key_line = std::string(key) + "=" + strip_control_characters(value);
    // Lines before any header join the [DEFAULT] header this editor puts on top when the file has none.
    const auto in_default = [&](std::size_t i) {
        return lines[i].header == IniLine::kNone || lines[lines[i].header].name == kIniDefaultSection;
    };
    const auto sets_key = [&](std::size_t i) {
        return lines[i].kind == IniLineKind::Entry && lines[i].name == lowered_key && in_default(i);
    };

    // Lines that do not survive the edit: later settings of the key and the lines that continue its old values.
    std::vector<bool> dropped(lines.size(), false);
    std::size_t key_index = IniLine::kNone;
    bool has_header = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const IniLine& line = lines[i];
        if (sets_key(i)) {
            dropped[i] = key_index != IniLine::kNone;
            key_index = key_index == IniLine::kNone ? i : key_index;
        } else if (line.kind == IniLineKind::Continuation) {
            dropped[i] = sets_key(line.owner);
        }
        has_header = has_header || (line.kind == IniLineKind::Section && line.name == kIniDefaultSection);
    }

    // A key that is not there goes to the end of the file, unless the file ends in another section, where the
    // reader would not look for it: then it follows the last line of the last [DEFAULT] part.
    std::size_t insert_after = IniLine::kNone; // a line index, or kNone for the end
    if (key_index == IniLine::kNone && !in_default(lines.size() - 1)) {
        for (std::size_t i = lines.size(); i-- > 0;) {
            if (in_default(i) && is_significant(lines[i])) {
                insert_after = i;
                break;
            }
        }
    }

    std::vector<std::string> output;
    if (!has_header) {
        output.emplace_back("[DEFAULT]");
    }
    bool written = false;
    const auto insert_key_before = [&](std::size_t next) {
        output.push_back(indentation_before(lines, next, dropped) + key_line);
        written = true;
    };
    if (key_index == IniLine::kNone && !in_default(lines.size() - 1) && insert_after == IniLine::kNone) {
        insert_key_before(0); // no [DEFAULT] part at all: right below the header put on top
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const IniLine& line = lines[i];
        if (dropped[i]) {
            continue;
        }
        if (i == key_index) {
            // Unindented, unless the next setting is indented: the reader would then take it for a continuation
            // of this value, so the line keeps its old indentation instead.
            const bool keep_indent = !indentation_before(lines, i + 1, dropped).empty();
            output.push_back((keep_indent ? line.text.substr(0, line.indent_bytes) : std::string()) + key_line);
            written = true;
            continue;
        }
        std::string kept = line.text;
        if (output.empty()) {
            // A U+FEFF that the dropped empty lines bring to the very start would read as a byte-order mark next
            // time (only files the reader rejects get here: the character is no blank, so its line is no header).
            while (without_bom(kept).size() != kept.size()) {
                kept.erase(0, 3);
            }
        }
        if (!(kept.empty() && output.empty())) {
            output.push_back(kept);
        }
        if (i == insert_after) {
            insert_key_before(i + 1);
        }
    }
    if (!written) {
        output.push_back(key_line);
    }
    return text::trim_right(text::join(output, "\n")) + "\n";
}

namespace
{

/// Where a chain of links starting at `path` ends, also when that file does not exist yet (a link made before the
/// file); `path` itself when it is no link.
fs::path final_link_target(const fs::path& path)
{
    fs::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec) {
            return current;
        }
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) {
            throw std::runtime_error("cannot follow the link " + current.string() + ": " + ec.message());
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw std::runtime_error("too many links from " + path.string());
}

} // namespace

std::string read_config_text(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return "[DEFAULT]\n";
    }
    std::string bytes = read_regular_file(path, file_limit::CONFIG);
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
    // stays a link: the file it finally leads to is replaced through a temporary file in its own folder. When that
    // cannot be done (the folder takes no new files, the disk is full) the save fails and the file stays as it was:
    // writing it in place would leave it cut short when the disk fills up half-way.
    const fs::path target = final_link_target(path);
    std::error_code ec;
    const auto status = fs::status(target, ec);
    const unsigned mode = !ec && fs::exists(status) ? static_cast<unsigned>(status.permissions() & fs::perms::mask) : 0;
    atomic_write(target.string(), text, target.filename().string() + ".tmp", mode);
}

void set_config_values(const std::string& path, const ConfigValues& values)
{
    // A file the pet refuses first loses the lines it cannot read; the window asked about a backup before.
    std::string text = repair_config_text(read_config_text(path));
    for (const auto& [key, value] : values) {
        text = set_ini_value(text, key, value);
    }
    if (const auto problem = config_problem(text)) {
        throw std::runtime_error("没有保存，保存后的文件Velquin也读不了。" + *problem);
    }
    write_config_text(path, text);
}

} // namespace velquin::panel
