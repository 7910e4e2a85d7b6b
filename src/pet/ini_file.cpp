/*
 * Reads the whole text in one pass, line by line, while remembering the current section, the
 * indentation of the last header or key line, and the value that a deeper line would extend.
 * Values are gathered as pieces and joined only after the last line. Sections other than DEFAULT
 * are checked just as strictly, but their values are dropped. Some errors throw at once, while
 * lines that cannot be read as a key are collected and reported together.
 */
#include "pet/ini_file.hpp"

#include "common/text.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

namespace velquin
{

namespace
{

constexpr std::string_view kDefaultSection = "DEFAULT";

std::vector<std::string> split_lines(std::string_view s)
{
    // Universal line ends: \r\n, \r and \n. Each line keeps no terminator.
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(current);
            current.clear();
            // A carriage return and line feed pair ends one line, not two; without the skip, line
            // numbers in errors would double and values would gain blank lines.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                ++i;
            }
        } else {
            current.push_back(c);
        }
    }
    // Text after the last terminator is a line too, but a final terminator adds no empty line.
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

/// Code-point index of the first non-white-space character, or 0 for a blank line.
std::size_t indent_of(const std::string& line)
{
    const std::u32string cps = text::to_u32(line);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (!text::is_space(cps[i])) {
            return i;
        }
    }
    return 0;
}

// Wraps text in single quotes for messages, with a backslash before quotes and backslashes: it's
// becomes 'it\'s'.
std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\\' || c == '\'') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "'";
}

std::string line_ref(const std::string& source, std::size_t line_number)
{
    std::ostringstream os;
    os << "While reading from " << quoted(source) << " [line " << (line_number < 10 ? " " : "") << line_number << "]: ";
    return os.str();
}

std::string utf8_error(std::string_view bytes)
{
    // Locate the first offending byte for a helpful message.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells the sequence length: 110xxxxx means 2, 1110xxxx means 3, 11110xxx
        // means 4. Zero marks a byte that cannot begin a character. For the bytes 41 FF the
        // message names 0xff in position 1.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > bytes.size() || !text::is_valid_utf8(bytes.substr(i, len))) {
            std::ostringstream os;
            os << "'utf-8' codec can't decode byte 0x" << std::hex << static_cast<int>(c) << std::dec << " in position "
               << i << ": invalid byte";
            return os.str();
        }
        i += len;
    }
    return "'utf-8' codec can't decode the text";
}

} // namespace

IniFile IniFile::parse(std::string_view bytes, const std::string& source)
{
    // Removed before validation, so positions in a UTF-8 error count from the byte after the mark.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    if (!text::is_valid_utf8(bytes)) {
        throw ConfigError(source + ": " + utf8_error(bytes));
    }

    IniFile result;
    std::map<std::string, std::vector<std::string>> defaults; // pieces of each value, joined at the end
    std::set<std::string> seen_sections;
    std::set<std::pair<std::string, std::string>> seen_options;
    std::vector<std::string> parse_errors;

    bool in_section = false;
    std::string section;
    // Points into a map entry. Map nodes do not move, so it stays valid while later keys are
    // inserted.
    std::vector<std::string>* current_value = nullptr; // the value that continuation lines extend
    std::map<std::string, std::vector<std::string>> ignored; // options of other sections
    std::size_t indent_level = 0;

    const std::vector<std::string> lines = split_lines(bytes);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const std::size_t line_number = index + 1;
        const std::string stripped = text::trim(line);
        const bool is_comment = !stripped.empty() && (stripped[0] == '#' || stripped[0] == ';');
        // This test comes before the indentation test, so an indented comment inside a continued
        // value neither joins the value nor ends it.
        if (stripped.empty() || is_comment) {
            // Blank lines may sit inside a continued value; comment lines are skipped entirely.
            if (!is_comment && current_value) {
                current_value->push_back("");
            }
            continue;
        }
        const std::size_t indent = indent_of(line);
        // Compared with the line that began the value, not with the previous continuation. After
        // "KEY = a" at column 0, a line "  b" gives the pieces a and b, joined later with a line
        // feed; even "x=1" is plain text when indented like this.
        if (current_value && indent > indent_level) {
            current_value->push_back(stripped);
            continue;
        }
        indent_level = indent;
        if (stripped.front() == '[') {
            // The last bracket closes the name, so "[a]b]" names the section a]b, and whatever
            // follows that bracket is ignored. The check on close demands at least one character
            // in the name.
            const std::size_t close = stripped.rfind(']');
            if (close != std::string::npos && close >= 2) {
                section = stripped.substr(1, close - 1);
                in_section = true;
                // Ends the value above the header, so an indented line right below it is read as a
                // new key.
                current_value = nullptr;
                // DEFAULT may appear several times and its keys gather in one map; a repeated key
                // is still caught by seen_options. The comparison is case-sensitive, unlike that
                // of keys.
                if (section != kDefaultSection) {
                    if (seen_sections.count(section)) {
                        throw ConfigError(
                            line_ref(source, line_number) + "section " + quoted(section) + " already exists");
                    }
                    seen_sections.insert(section);
                }
                continue;
            }
        }
        if (!in_section) {
            throw ConfigError("File contains no section headers.\nfile: " + quoted(source)
                + ", line: " + std::to_string(line_number) + "\n" + quoted(line));
        }
        // Whichever sign comes first splits the line: "A: b=c" has the key a and the value "b=c".
        const std::size_t separator = stripped.find_first_of("=:");
        if (separator == std::string::npos) {
            parse_errors.push_back("\t[line " + std::string(line_number < 10 ? " " : "") + std::to_string(line_number)
                + "]: " + quoted(line));
            // With no value open, deeper lines that follow are judged on their own instead of
            // joining the previous key.
            current_value = nullptr;
            continue;
        }
        const std::string key = text::lower(text::trim(stripped.substr(0, separator)));
        if (key.empty()) {
            parse_errors.push_back("\t[line " + std::string(line_number < 10 ? " " : "") + std::to_string(line_number)
                + "]: " + quoted(line));
        }
        if (!seen_options.insert({section, key}).second) {
            throw ConfigError(line_ref(source, line_number) + "option " + quoted(key) + " in section " + quoted(section)
                + " already exists");
        }
        auto& target = section == kDefaultSection ? defaults : ignored;
        auto& pieces = target[key];
        pieces = {text::trim(stripped.substr(separator + 1))};
        current_value = &pieces;
    }
    if (!parse_errors.empty()) {
        std::string message = "Source contains parsing errors: " + quoted(source);
        for (const auto& error : parse_errors) {
            message += "\n" + error;
        }
        throw ConfigError(message);
    }
    for (auto& [key, pieces] : defaults) {
        // Trimming the end removes blank lines gathered after a value, while those between its
        // lines stay.
        result.defaults_[key] = text::trim_right(text::join(pieces, "\n"));
    }
    return result;
}

IniFile IniFile::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return {};
    }
    return parse(bytes, path);
}

std::optional<std::string> IniFile::get(std::string_view key) const
{
    // Lowered the same way as in parse, so both spellings meet. A key written without a value is
    // present, not absent.
    const auto it = defaults_.find(text::lower(key));
    if (it == defaults_.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace velquin
