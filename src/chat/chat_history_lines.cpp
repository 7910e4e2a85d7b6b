#include "chat/chat_history_parse.hpp"
#include "chat/chat_history_text.hpp"
#include "chat/html_entities.hpp"
#include "common/console.hpp"
#include "common/regex.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace velquin
{

namespace
{

constexpr std::size_t MAX_NAME_CHARS = 40;
constexpr std::size_t MAX_MESSAGE_CHARS = 220;
/// How much of a line the patterns look at: several times the longest name and message.
constexpr std::size_t MAX_LINE_BYTES = 2048;
constexpr std::string_view ZERO_WIDTH_SPACE = "\u200B";
constexpr std::string_view BYTE_ORDER_MARK = "\uFEFF";
// Phone exports put left-to-right marks before the lines of attachments and notices.
constexpr std::string_view LEFT_TO_RIGHT_MARK = "\u200E";
constexpr std::string_view RIGHT_TO_LEFT_MARK = "\u200F";

/// The separators of a name from its message. A colon that starts "://" belongs to a URL, and a hyphen between
/// two letters or digits belongs to a word ("Jean-Luc"); neither separates. An arrow "->" separates as a whole,
/// so no ">" is left at the start of the message.
#define COLON_SEP "[:：](?!//)"
#define HYPHEN_SEP "(?:(?<![\\p{L}\\p{N}])-|-(?![\\p{L}\\p{N}]))"
#define NO_URL_CHAR "(?:(?!://).)"
#define HEADER_DATE                                                                                                    \
    "(?:\\d{4}[-/.]\\d{1,2}[-/.]\\d{1,2}|\\d{4}年\\d{1,2}月\\d{1,2}日|\\d{1,2}[-/.]\\d{1,2}(?:[-/.]\\d{2,4})?)"
#define HEADER_TIME "\\d{1,2}:\\d{2}(?::\\d{2})?(?:\\s?[AaPp]\\.?[Mm]\\.?)?"

struct LinePatterns {
    Regex bracket_tag{R"(^\[[^\]]+\]\s*)"};
    std::array<Regex, 3> time_prefixes{
        Regex(R"(^\s*\d{4}[-/.]\d{1,2}[-/.]\d{1,2}[ T]\d{1,2}:\d{1,2}(?::\d{1,2})?(?:\.\d+)?\s*(?:->\s*)?)"),
        Regex(R"(^\s*\d{1,2}[-/.]\d{1,2}\s+\d{1,2}:\d{1,2}(?::\d{1,2})?\s*(?:->\s*)?)"),
        Regex(R"(^\s*\d{1,2}:\d{1,2}(?::\d{1,2})?\s*)"),
    };
    Regex angle_group{R"(^<\s*(.+?)\s*>\s*)"};
    // "01/03/2024, 20:16 - " (or "3/1/24, 8:16 PM - ") opens every entry of a phone messenger's text export.
    Regex entry_prefix{
        R"(^\d{1,2}[-/.]\d{1,2}[-/.]\d{2,4},?\s+\d{1,2}:\d{2}(?::\d{2})?(?:\s?[AaPp]\.?\s?[Mm]\.?)?\s+-\s+)"};
    // A header line naming who wrote the lines below it: a name and a date with a time, in either order. Dates
    // that line normalisation already strips from the front need no leading form here.
    Regex header_name_first{"^(?P<name>.+?)\\s+" HEADER_DATE ",?\\s+" HEADER_TIME "$"};
    Regex header_date_first{"^" HEADER_DATE ",?\\s+" HEADER_TIME "\\s+(?P<name>.+)$"};
    std::array<Regex, 3> timestamps{
        Regex(R"(^\d{4}年\d{1,2}月\d{1,2}日\s+\d{1,2}:\d{2}(?::\d{2})?$)"),
        Regex(R"(^\d{4}[-/.]\d{1,2}[-/.]\d{1,2}\s+\d{1,2}:\d{2}(?::\d{2})?$)"),
        Regex(R"(^\d{1,2}[-/.]\d{1,2}\s+\d{1,2}:\d{2}(?::\d{2})?$)"),
    };
    std::array<Regex, 5> lines{
        Regex("^(?:<(?P<angle>[^>]+)>\\s*)?(?P<name>[^:：-]+?)\\s*(?:->|" COLON_SEP "|" HYPHEN_SEP ")\\s*(?P<msg>.+)$"),
        Regex("^(?P<name>[^:\\-＞>》]+?)\\s*(?:->|->\\s*|＞>\\s*|:(?!//)\\s*)(?P<msg>.+)$"),
        Regex("^(?P<name>" NO_URL_CHAR "+?)\\s*" COLON_SEP "\\s*(?P<msg>.+)$"),
        Regex("^(?P<name>" NO_URL_CHAR "+?)\\s*(?:" HYPHEN_SEP "|—)\\s*(?P<msg>.+)$"),
        Regex("^(?P<name>[^:\\t：＞>》]+?)\\s*\\t+\\s*(?P<msg>.+)$"),
    };
};

#undef COLON_SEP
#undef HYPHEN_SEP
#undef NO_URL_CHAR
#undef HEADER_DATE
#undef HEADER_TIME

const LinePatterns& patterns()
{
    static const LinePatterns compiled;
    return compiled;
}

/// Removes what `pattern` matches at the start of `text`; true when something was removed.
bool strip_leading(const Regex& pattern, std::string& text)
{
    const auto found = pattern.match(text);
    if (!found || found->end() == 0) {
        return false;
    }
    text.erase(0, found->end());
    return true;
}

std::string without_angle_brackets(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c != '<' && c != '>') {
            out += c;
        }
    }
    return text::trim(out);
}

/// A short name with no separator in it, as a messenger's header line holds next to its date.
bool looks_like_name(std::string_view name)
{
    if (text::char_count(name) > MAX_NAME_CHARS) {
        return false;
    }
    for (const std::string_view separator : {":", "：", "\t", "->", "＞", ">", "》"}) {
        if (name.find(separator) != std::string::npos) {
            return false;
        }
    }
    return !without_angle_brackets(name).empty();
}

/// A messenger's header line once its date was removed: a short name with no separator in it.
bool looks_like_header_name(const NormalizedChatLine& line)
{
    return line.time_removed && looks_like_name(line.text);
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

/// The speaker a header line "name date time" or "date time name" names, for the dates normalisation leaves in
/// place. Without this the colon of the time would split the line into a name "小雨 2024-03-01 20" and a message.
std::optional<std::string> header_speaker(const std::string& line)
{
    // Cheap tests first: a header's only colons are those of its time, at the end or after a leading date.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || line.empty()) {
        return std::nullopt;
    }
    const char last = line.back();
    std::optional<RegexMatch> found;
    if (line.size() - colon <= 12 && (is_ascii_digit(last) || last == 'M' || last == 'm' || last == '.')) {
        found = patterns().header_name_first.match(line);
    }
    if (!found && is_ascii_digit(line.front())) {
        found = patterns().header_date_first.match(line);
    }
    if (!found) {
        return std::nullopt;
    }
    const std::string name = text::trim(found->named("name").value_or(""));
    if (!looks_like_name(name) || _is_system_line(name) || _looks_like_timestamp(name)) {
        return std::nullopt;
    }
    // "张三 - 明天 03-01 10:00" is a name and a message that ends in a time, not a header.
    for (const auto& line_pattern : patterns().lines) {
        if (line_pattern.match(name)) {
            return std::nullopt;
        }
    }
    return without_angle_brackets(name);
}

std::vector<ChatPair> parse_blocks(const std::vector<std::string_view>& raw_lines)
{
    std::vector<std::string> lines;
    for (const auto& raw : raw_lines) {
        if (!text::trim(raw).empty()) {
            lines.push_back(_normalize_line(raw));
        }
    }
    std::vector<ChatPair> pairs;
    std::size_t i = 0;
    while (i + 2 < lines.size()) {
        const std::string& speaker = lines[i];
        const std::string& message = lines[i + 2];
        if (!speaker.empty() && text::char_count(speaker) <= MAX_NAME_CHARS && !_looks_like_timestamp(speaker)
            && !_is_system_line(speaker) && _looks_like_timestamp(lines[i + 1]) && !message.empty()
            && !_looks_like_timestamp(message) && !_is_system_line(message)) {
            pairs.emplace_back(speaker, message);
            i += 3;
        } else {
            ++i;
        }
    }
    return pairs;
}

/// The line layout. A speaker named on a line of their own (a name and a colon, or a header line whose date was
/// removed) owns the next free line; free lines after a message continue that message.
std::vector<ChatPair> parse_lines(const std::vector<std::string_view>& raw_lines)
{
    std::vector<ChatPair> pairs;
    std::string last_speaker;
    bool merge = false;
    bool speaker_named_alone = false;
    for (const auto& raw : raw_lines) {
        const NormalizedChatLine normalized = normalize_chat_line(raw);
        const std::string& line = normalized.text;
        if (line.empty() || _is_system_line(line)) {
            continue;
        }

        if (auto speaker = header_speaker(line)) {
            last_speaker = std::move(*speaker);
            merge = true;
            speaker_named_alone = true;
            continue;
        }

        std::optional<RegexMatch> found;
        for (const auto& pattern : patterns().lines) {
            if ((found = pattern.match(line))) {
                break;
            }
        }

        if (!found && normalized.entry_prefix_removed) {
            // An entry without "name: " is the messenger's own notice ("小雨 left"); it continues nothing.
            merge = false;
            speaker_named_alone = false;
            continue;
        }
        if (!found) {
            std::size_t colon = line.find(':');
            if (colon == std::string::npos) {
                colon = line.find("：");
            }
            if (colon != std::string::npos && line.compare(colon, 3, "://") != 0) {
                const std::size_t k = text::char_count(std::string_view(line).substr(0, colon));
                const std::string name = text::trim(std::string_view(line).substr(0, colon));
                const std::string message =
                    text::trim(std::string_view(line).substr(colon + (line[colon] == ':' ? 1 : 3)));
                if (k > 0 && k < MAX_NAME_CHARS && !name.empty() && !_is_system_line(name)
                    && text::char_count(name) <= MAX_NAME_CHARS) {
                    const std::string speaker = without_angle_brackets(name);
                    if (!message.empty() && !_is_system_line(message)) {
                        pairs.emplace_back(speaker, message);
                        speaker_named_alone = false;
                    } else {
                        speaker_named_alone = message.empty();
                    }
                    merge = true;
                    last_speaker = speaker;
                    continue;
                }
            }
            if (looks_like_header_name(normalized)) {
                last_speaker = without_angle_brackets(line);
                merge = true;
                speaker_named_alone = true;
                continue;
            }
            if (speaker_named_alone && !last_speaker.empty()) {
                pairs.emplace_back(last_speaker, line);
                speaker_named_alone = false;
            } else if (merge && !last_speaker.empty() && !pairs.empty()) {
                pairs.back().second += " " + line;
            } else {
                merge = false;
                speaker_named_alone = false;
            }
            continue;
        }

        std::string name = text::trim(found->named("name").value_or(""));
        std::string message = text::trim(found->named("msg").value_or(""));
        if (name.empty()) {
            if (last_speaker.empty()) {
                continue;
            }
            name = last_speaker;
        }
        message = text::trim(text::replace_all(message, ZERO_WIDTH_SPACE, ""));
        if (message.empty() || _is_system_line(message)) {
            continue;
        }
        name = without_angle_brackets(name);
        if (name.empty()) {
            continue;
        }
        last_speaker = name;
        merge = true;
        speaker_named_alone = false;
        pairs.emplace_back(std::move(name), std::move(message));
    }
    return pairs;
}

} // namespace

NormalizedChatLine normalize_chat_line(std::string_view line)
{
    const LinePatterns& p = patterns();
    NormalizedChatLine result;
    std::string text = unescape_html(line);
    text = text::replace_all(text, ZERO_WIDTH_SPACE, "");
    text = text::nfkc(text);
    text = text::trim(text);
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const std::string_view mark : {BYTE_ORDER_MARK, LEFT_TO_RIGHT_MARK, RIGHT_TO_LEFT_MARK}) {
            if (text::starts_with(text, mark)) {
                text.erase(0, mark.size());
                stripped = true;
            }
        }
    }
    strip_leading(p.bracket_tag, text);
    // The prefix opens with a day or month of one or two digits and a date separator; most lines, and dates that
    // open with the year, are spared the pattern.
    const auto date_separator_at = [&text](std::size_t i) {
        return text.size() > i && (text[i] == '/' || text[i] == '.' || text[i] == '-');
    };
    result.entry_prefix_removed = !text.empty() && text[0] >= '0' && text[0] <= '9'
        && (date_separator_at(1) || date_separator_at(2)) && strip_leading(p.entry_prefix, text);
    for (int round = 0; round < 2; ++round) {
        for (const auto& prefix : p.time_prefixes) {
            result.time_removed = strip_leading(prefix, text) || result.time_removed;
        }
    }
    strip_leading(p.angle_group, text);
    result.text = text::trim(text);
    return result;
}

std::string _normalize_line(std::string_view line)
{
    return normalize_chat_line(line).text;
}

bool _looks_like_timestamp(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const auto& pattern : patterns().timestamps) {
        if (pattern.match(text)) {
            return true;
        }
    }
    return false;
}

namespace
{

/// The notices and placeholders of English-language phone exports. Most lines of a Chinese log hold no ASCII
/// letter at all, so they cost one scan.
bool is_english_notice(std::string_view text)
{
    if (std::none_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; })) {
        return false;
    }
    static constexpr std::string_view MARKERS[] = {"end-to-end encrypted",
        "<Media omitted>",
        "Missed voice call",
        "Missed video call",
        "<attached: ",
        "image omitted",
        "video omitted",
        "audio omitted",
        "sticker omitted",
        "GIF omitted",
        "document omitted",
        "Contact card omitted"};
    for (const auto marker : MARKERS) {
        if (text.find(marker) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

bool _is_system_line(std::string_view text)
{
    if (text.empty() || text::starts_with(text, "---") || text::starts_with(text, "===")) {
        return true;
    }
    static constexpr std::string_view MARKERS[] = {"[动画表情]",
        "动画表情",
        "[图片]",
        "[视频]",
        "[语音]",
        "[文件]",
        "撤回",
        "系统消息",
        "消息",
        "聊天记录",
        "deleted",
        "加入群聊",
        "你撤回了一条消息",
        "你撤回了消息",
        "移除群聊",
        "删除了",
        "System",
        "---"};
    for (const auto marker : MARKERS) {
        if (text.find(marker) != std::string_view::npos) {
            return true;
        }
    }
    return is_english_notice(text);
}

std::vector<ChatPair> _parse_text(std::string_view text)
{
    std::vector<std::string_view> raw_lines = chat_log_line_views(text);
    // A name is at most a few dozen characters and a message is cut to MAX_MESSAGE_CHARS, so the start of a line
    // decides everything; the patterns on a megabyte-long line would give up (match limit) and lose the whole file.
    std::size_t cut = 0;
    for (std::string_view& line : raw_lines) {
        if (line.size() > MAX_LINE_BYTES) {
            std::size_t end = MAX_LINE_BYTES;
            while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
                --end; // not inside a character
            }
            line = line.substr(0, end);
            ++cut;
        }
    }
    if (cut > 0) {
        console::info("[聊天记录] " + std::to_string(cut) + " 行超过 " + std::to_string(MAX_LINE_BYTES)
            + " 字节，只读取了每行的开头");
    }
    std::vector<ChatPair> blocks = parse_blocks(raw_lines);
    if (blocks.size() >= 3) {
        return blocks;
    }
    return parse_lines(raw_lines);
}

std::vector<ChatPair> _cleanup_parsed_lines(const std::vector<ChatPair>& pairs)
{
    std::vector<ChatPair> cleaned;
    for (const auto& [speaker, raw_message] : pairs) {
        std::string message = text::trim(raw_message);
        if (message.empty()) {
            continue;
        }
        if (text::char_count(message) > MAX_MESSAGE_CHARS) {
            message = text::trim(text::cut_chars(message, MAX_MESSAGE_CHARS));
        }
        const std::string prefix = speaker + ":";
        if (text::starts_with(message, prefix)) {
            message = text::trim(std::string_view(message).substr(prefix.size()));
        }
        if (message.empty() || _is_system_line(message)) {
            continue;
        }
        cleaned.emplace_back(speaker, std::move(message));
    }
    return cleaned;
}

} // namespace velquin
