/*
 * Explains and repairs configuration text that IniFile::parse rejects. config_problem and
 * repair_config_text both return early when the parser accepts the bytes. Otherwise analyse gives
 * each line a keep-or-drop verdict, from which the first builds a message and the second the
 * remaining text. Sharing that analysis keeps the lines a message counts equal to the lines a
 * repair removes. Nothing here touches the disk.
 */
#include "panel/config_problem.hpp"

#include "channel/ini_file.hpp"
#include "channel/ini_lexer.hpp"
#include "common/text.hpp"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace velquin::panel
{

namespace
{

// The parser itself decides, so the line rules in analyse come into play just for text it has
// thrown on.
bool accepted(std::string_view bytes)
{
    try {
        IniFile::parse(bytes, "pet_config.ini");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string line_no(std::size_t index)
{
    return "第 " + std::to_string(index + 1) + " 行";
}

/// A line as the message quotes it: short, on one line.
std::string quoted(const std::string& text)
{
    const std::string cut = text::cut_chars(text::trim(text), 40);
    return "“" + cut + (text::char_count(text::trim(text)) > 40 ? "…" : "") + "”";
}

/// The first byte of `line` that is not part of valid UTF-8, as "0x96".
std::string first_bad_byte(const std::string& line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // The lead byte gives the sequence length, or 0 for a byte that cannot start one: 0xE4
        // asks for 3 bytes, while 0x96 gets 0 and is reported at once.
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > line.size() || !text::is_valid_utf8(std::string_view(line).substr(i, len))) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", c);
            return hex;
        }
        i += len - 1;
    }
    return "";
}

/// What the reader keeps and drops, line by line; shared by the description and the repair so both name the
/// same lines.
struct LineVerdict {
    bool keep = true;
    std::string why; // for a dropped line: what is wrong with it
};

// verdicts runs parallel to lines; first_headless is an index into lines and stays kNone unless
// needs_header is set.
struct Analysis {
    std::vector<std::string> lines;
    std::vector<LineVerdict> verdicts;
    bool needs_header = false;
    std::size_t first_headless = IniLine::kNone;
};

Analysis analyse(std::string_view bytes)
{
    Analysis result;
    result.lines = split_ini_lines(without_bom(bytes));
    result.verdicts.resize(result.lines.size());
    // Lines that are not UTF-8 go first: the lexer only reads text.
    std::vector<std::string> readable;
    std::vector<std::size_t> original;
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        if (!text::is_valid_utf8(result.lines[i])) {
            result.verdicts[i] = {false, "有不是 UTF-8 文字的字节（" + first_bad_byte(result.lines[i]) + "）"};
            continue;
        }
        readable.push_back(result.lines[i]);
        original.push_back(i);
    }
    const std::vector<IniLine> lexed = lex_ini_lines(readable);
    std::set<std::string> sections;
    std::set<std::pair<std::string, std::string>> options;
    // Indexed like lexed, as line.owner is, so a continuation can look up whether its setting was
    // dropped.
    std::vector<bool> kept(lexed.size(), true);
    bool skipping_section = false;
    for (std::size_t k = 0; k < lexed.size(); ++k) {
        const IniLine& line = lexed[k];
        LineVerdict& verdict = result.verdicts[original[k]];
        const auto drop = [&](std::string why) {
            verdict = {false, std::move(why)};
            kept[k] = false;
        };
        switch (line.kind) {
        case IniLineKind::Blank:
        case IniLineKind::Comment:
            continue;
        case IniLineKind::Continuation:
            if (!kept[line.owner]) {
                // An empty reason marks a line that falls with an earlier one; config_problem
                // counts it but does not describe it.
                drop("");
            }
            continue;
        case IniLineKind::Section:
            // [DEFAULT] may come back and its settings still count; a second [a] is dropped with
            // the settings after it, until a header that is kept.
            skipping_section = line.name != kIniDefaultSection && !sections.insert(line.name).second;
            if (skipping_section) {
                drop("又出现了一次节 [" + line.name + "]");
            }
            continue;
        case IniLineKind::Entry:
        case IniLineKind::Invalid:
            break;
        }
        if (skipping_section) {
            drop("");
            continue;
        }
        if (line.kind == IniLineKind::Invalid) {
            drop("既不是“名字=值”的设置，也不是注释：" + quoted(line.text));
            continue;
        }
        if (line.name.empty()) {
            drop("的设置没有名字：" + quoted(line.text));
            continue;
        }
        // Settings above the first header belong to [DEFAULT], where the repair puts them, so
        // name=1 up there makes name=2 under a later [DEFAULT] a duplicate.
        const std::string section =
            line.header == IniLine::kNone ? std::string(kIniDefaultSection) : lexed[line.header].name;
        if (line.header == IniLine::kNone) {
            result.needs_header = true;
            if (result.first_headless == IniLine::kNone) {
                result.first_headless = original[k];
            }
        }
        if (!options.insert({section, line.name}).second) {
            drop("又设置了一次 " + text::trim(line.text.substr(0, line.text.find_first_of("=:")))
                + "（同一个设置只能写一次）");
        }
    }
    return result;
}

} // namespace

std::optional<std::string> config_problem(std::string_view bytes)
{
    if (accepted(bytes)) {
        return std::nullopt;
    }
    const Analysis analysis = analyse(bytes);
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < analysis.verdicts.size() && reasons.size() < 3; ++i) {
        if (!analysis.verdicts[i].keep && !analysis.verdicts[i].why.empty()) {
            reasons.push_back(line_no(i) + analysis.verdicts[i].why);
        }
    }
    // A missing header removes no line, so it is named just when no single line is at fault.
    if (reasons.empty() && analysis.needs_header) {
        reasons.push_back(line_no(analysis.first_headless) + "的设置前面没有 [DEFAULT] 这样的节标题");
    }
    std::size_t dropped = 0;
    for (const auto& verdict : analysis.verdicts) {
        dropped += verdict.keep ? 0 : 1;
    }
    std::string message = "配置文件有误：";
    message += reasons.empty() ? "Velquin读不懂这个文件" : text::join(reasons, "；");
    // A repeated header with two settings gives one reason but three dropped lines, so the message
    // adds 2 more.
    if (dropped > reasons.size() && !reasons.empty()) {
        message += "；另有 " + std::to_string(dropped - reasons.size()) + " 行也读不了";
    }
    message += "。Velquin用这个文件启动不了；保存设置时可以修复它（会先问是否备份）。";
    return message;
}

std::string repair_config_text(std::string_view bytes)
{
    if (accepted(bytes)) {
        return std::string(bytes);
    }
    const Analysis analysis = analyse(bytes);
    std::vector<std::string> output;
    // Has to come first so the headless settings fall under it; a later [DEFAULT] can stay, since
    // analyse lets that section repeat.
    if (analysis.needs_header) {
        output.emplace_back("[DEFAULT]");
    }
    for (std::size_t i = 0; i < analysis.lines.size(); ++i) {
        if (analysis.verdicts[i].keep) {
            output.push_back(analysis.lines[i]);
        }
    }
    return text::join(output, "\n") + "\n";
}

std::string config_backup_path(const std::string& config_path)
{
    return config_path + ".bak";
}

} // namespace velquin::panel
