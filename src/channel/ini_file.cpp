/*
 * Turns INI text into a map of the [DEFAULT] section's keys and values. Loading reads the bytes
 * and passes them to parsing, which drops the byte-order mark, checks the encoding and has the
 * lexer label the lines. One walk over the labels gathers value pieces by entry and checks the
 * rules; a second joins the pieces. Other sections go through the same checks, but their values
 * are dropped.
 */
#include "channel/ini_file.hpp"

#include "channel/ini_lexer.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"

#include <set>
#include <sstream>
#include <vector>

namespace velquin
{

namespace
{

// Backslashes and single quotes gain a backslash, so it's becomes 'it\'s' and the closing quote
// stays unambiguous.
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
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // stray continuation byte such as 0x80 matches no pattern and gets 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length tests come first, so a sequence cut off by the end of the text is reported at
        // its lead byte.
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
    bytes = without_bom(bytes);
    if (!text::is_valid_utf8(bytes)) {
        throw ConfigError(source + ": " + utf8_error(bytes));
    }

    const std::vector<IniLine> lines = lex_ini_lines(split_ini_lines(bytes));
    // The pieces of each entry's value (by line index), joined at the end; only [DEFAULT] entries are kept.
    std::map<std::size_t, std::vector<std::string>> pieces;
    std::set<std::string> seen_sections;
    // Keyed by section and key together, so the same key may stand in two different sections.
    std::set<std::pair<std::string, std::string>> seen_options;
    std::vector<std::string> parse_errors;

    for (std::size_t index = 0; index < lines.size(); ++index) {
        const IniLine& line = lines[index];
        const std::size_t line_number = index + 1;
        switch (line.kind) {
        case IniLineKind::Comment:
            continue;
        case IniLineKind::Blank:
            // A blank line inside a value is an empty piece of it (trailing ones are trimmed at the end).
            if (line.owner != IniLine::kNone) {
                pieces[line.owner].emplace_back();
            }
            continue;
        case IniLineKind::Continuation:
            pieces[line.owner].push_back(line.stripped);
            continue;
        case IniLineKind::Section:
            // [DEFAULT] may be opened more than once. Its keys are still checked across all its
            // parts, because options are recorded by section name and not by header line.
            if (line.name != kIniDefaultSection && !seen_sections.insert(line.name).second) {
                throw ConfigError(line_ref(source, line_number) + "section " + quoted(line.name) + " already exists");
            }
            continue;
        case IniLineKind::Entry:
        case IniLineKind::Invalid:
            break;
        }
        // Only entries and invalid lines get this far, so blank lines and comments may stand above
        // the first header.
        if (line.header == IniLine::kNone) {
            throw ConfigError("File contains no section headers.\nfile: " + quoted(source)
                + ", line: " + std::to_string(line_number) + "\n" + quoted(line.text));
        }
        if (line.kind == IniLineKind::Invalid || line.name.empty()) {
            parse_errors.push_back("\t[line " + std::string(line_number < 10 ? " " : "") + std::to_string(line_number)
                + "]: " + quoted(line.text));
            // An invalid line has no key to record. An entry with an empty key, such as "=x", goes
            // on to the duplicate check, so a second one in the section throws there, ahead of the
            // collected errors.
            if (line.kind == IniLineKind::Invalid) {
                continue;
            }
        }
        const std::string& section = lines[line.header].name;
        if (!seen_options.insert({section, line.name}).second) {
            throw ConfigError(line_ref(source, line_number) + "option " + quoted(line.name) + " in section "
                + quoted(section) + " already exists");
        }
        // The value on the key's own line is the first piece. An owner always precedes the lines
        // that continue it, so this assignment cannot wipe out pieces already added.
        pieces[index] = {line.value};
    }
    // Checked only after the whole walk, so one message lists every malformed line.
    if (!parse_errors.empty()) {
        std::string message = "Source contains parsing errors: " + quoted(source);
        for (const auto& error : parse_errors) {
            message += "\n" + error;
        }
        throw ConfigError(message);
    }
    IniFile result;
    for (auto& [index, value] : pieces) {
        const IniLine& line = lines[index];
        if (lines[line.header].name == kIniDefaultSection) {
            // Pieces "a", "", "b", "" join to "a", an empty line, "b" and a final line feed, which
            // the trim removes.
            result.defaults_[line.name] = text::trim_right(text::join(value, "\n"));
        }
    }
    return result;
}

IniFile IniFile::load(const std::string& path)
{
    std::optional<std::string> bytes;
    try {
        bytes = read_regular_file_if_present(path, file_limit::CONFIG);
    } catch (const FileReadError& error) {
        // A file that is not there, or that the system will not open, is no configuration at all; anything else at
        // the name (a folder, a pipe, a device, a file too large to be one) is a broken configuration.
        if (error.problem() == FileReadProblem::Unopenable) {
            return {};
        }
        throw ConfigError(std::string("配置文件无法读取: ") + error.what());
    }
    if (!bytes) {
        return {};
    }
    return parse(*bytes, path);
}

std::optional<std::string> IniFile::get(std::string_view key) const
{
    // The stored keys were lower-cased by the lexer with the same function, so lowering the
    // argument is enough to match them.
    const auto it = defaults_.find(text::lower(key));
    if (it == defaults_.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace velquin
