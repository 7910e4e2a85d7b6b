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
    // Compiled once, on first use; C++ guarantees that concurrent first calls initialise it a
    // single time.
    static const LinePatterns compiled;
    return compiled;
}

/// Removes what `pattern` matches at the start of `text`; true when something was removed.
bool strip_leading(const Regex& pattern, std::string& text)
{
    const auto found = pattern.match(text);
    // An empty match removes nothing and must not be reported as a removal, because
    // normalize_chat_line derives time_removed from this result.
    if (!found || found->end() == 0) {
        return false;
    }
    text.erase(0, found->end());
    return true;
}

std::string without_angle_brackets(std::string_view name)
{
    std::string out;
    // Going byte by byte cannot damage UTF-8, since these two ASCII values do not occur inside
    // multi-byte characters.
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

/// Where the pairs of one layout go: with cleaning on, each pair is cleaned once it is complete and only what the
/// cleanup keeps is held, so memory follows the kept messages rather than the log.
class PairCollector
{
public:
    explicit PairCollector(bool clean)
        : clean_(clean)
    {
    }
    /// A pair that later lines cannot change.
    void add(ChatPair pair)
    {
        ++found_;
        keep(std::move(pair));
    }
    /// A pair that continuation lines may still extend (the line layout's last pair).
    void add_open(ChatPair pair)
    {
        close();
        ++found_;
        open_ = std::move(pair);
    }
    bool has_open() const { return open_.has_value(); }
    void extend_open(std::string_view line)
    {
        // The cleanup keeps the first 220 characters; past that, more continuation text cannot change the result.
        if (!clean_ || open_->second.size() < MAX_MESSAGE_CHARS * 4 + 64) {
            open_->second += " ";
            open_->second += line;
        }
    }
    void close()
    {
        if (open_) {
            keep(std::move(*open_));
            open_.reset();
        }
    }
    std::size_t found() const { return found_; }
    std::vector<ChatPair> take()
    {
        close();
        return std::move(pairs_);
    }

private:
    void keep(ChatPair pair)
    {
        if (!clean_) {
            pairs_.push_back(std::move(pair));
        } else if (auto cleaned = clean_chat_pair(pair.first, std::move(pair.second))) {
            pairs_.push_back(std::move(*cleaned));
        }
    }

    bool clean_;
    std::vector<ChatPair> pairs_;
    std::optional<ChatPair> open_;
    std::size_t found_ = 0;
};

/// The block layout: a speaker line, a timestamp line and a message line, over the non-blank lines.
class BlockLayout
{
public:
    explicit BlockLayout(bool clean)
        : pairs(clean)
    {
    }
    void add(std::string line)
    {
        window_.push_back(std::move(line));
        if (window_.size() < 3) {
            return;
        }
        const std::string& speaker = window_[0];
        const std::string& message = window_[2];
        if (!speaker.empty() && text::char_count(speaker) <= MAX_NAME_CHARS && !_looks_like_timestamp(speaker)
            && !_is_system_line(speaker) && _looks_like_timestamp(window_[1]) && !message.empty()
            && !_looks_like_timestamp(message) && !_is_system_line(message)) {
            pairs.add({speaker, message});
            window_.clear();
        } else {
            window_.erase(window_.begin());
        }
    }

    PairCollector pairs;

private:
    std::vector<std::string> window_;
};

/// The line layout. A speaker named on a line of their own (a name and a colon, or a header line whose date was
/// removed) owns the next free line; free lines after a message continue that message.
class LineLayout
{
public:
    explicit LineLayout(bool clean)
        : pairs(clean)
    {
    }
    void add(const NormalizedChatLine& normalized);

    PairCollector pairs;

private:
    std::string last_speaker_;
    bool merge_ = false;
    bool speaker_named_alone_ = false;
};

void LineLayout::add(const NormalizedChatLine& normalized)
{
    const std::string& line = normalized.text;
    if (line.empty() || _is_system_line(line)) {
        return;
    }

    if (auto speaker = header_speaker(line)) {
        last_speaker_ = std::move(*speaker);
        merge_ = true;
        speaker_named_alone_ = true;
        return;
    }

    std::optional<RegexMatch> found;
    for (const auto& pattern : patterns().lines) {
        if ((found = pattern.match(line))) {
            break;
        }
    }

    if (!found && normalized.entry_prefix_removed) {
        // An entry without "name: " is the messenger's own notice ("小雨 left"); it continues nothing.
        merge_ = false;
        speaker_named_alone_ = false;
        return;
    }
    if (!found) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            colon = line.find("：");
        }
        if (colon != std::string::npos && line.compare(colon, 3, "://") != 0) {
            const std::size_t k = text::char_count(std::string_view(line).substr(0, colon));
            const std::string name = text::trim(std::string_view(line).substr(0, colon));
            const std::string message = text::trim(std::string_view(line).substr(colon + (line[colon] == ':' ? 1 : 3)));
            if (k > 0 && k < MAX_NAME_CHARS && !name.empty() && !_is_system_line(name)
                && text::char_count(name) <= MAX_NAME_CHARS) {
                const std::string speaker = without_angle_brackets(name);
                if (!message.empty() && !_is_system_line(message)) {
                    pairs.add_open({speaker, message});
                    speaker_named_alone_ = false;
                } else {
                    speaker_named_alone_ = message.empty();
                }
                merge_ = true;
                last_speaker_ = speaker;
                return;
            }
        }
        if (looks_like_header_name(normalized)) {
            last_speaker_ = without_angle_brackets(line);
            merge_ = true;
            speaker_named_alone_ = true;
            return;
        }
        if (speaker_named_alone_ && !last_speaker_.empty()) {
            pairs.add_open({last_speaker_, line});
            speaker_named_alone_ = false;
        } else if (merge_ && !last_speaker_.empty() && pairs.has_open()) {
            pairs.extend_open(line);
        } else {
            merge_ = false;
            speaker_named_alone_ = false;
        }
        return;
    }

    std::string name = text::trim(found->named("name").value_or(""));
    std::string message = text::trim(found->named("msg").value_or(""));
    if (name.empty()) {
        if (last_speaker_.empty()) {
            return;
        }
        name = last_speaker_;
    }
    message = text::trim(text::replace_all(message, ZERO_WIDTH_SPACE, ""));
    if (message.empty() || _is_system_line(message)) {
        return;
    }
    name = without_angle_brackets(name);
    if (name.empty()) {
        return;
    }
    last_speaker_ = name;
    merge_ = true;
    speaker_named_alone_ = false;
    pairs.add_open({std::move(name), std::move(message)});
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

struct ChatTextParser::State {
    explicit State(bool clean)
        : blocks(clean)
        , lines(clean)
    {
    }
    BlockLayout blocks;
    std::optional<LineLayout> lines;
    std::size_t cut = 0;
    bool finished = false;
};

ChatTextParser::ChatTextParser(bool clean)
    : state_(std::make_unique<State>(clean))
{
    state_->lines.emplace(clean);
}

ChatTextParser::~ChatTextParser() = default;

void ChatTextParser::add_line(std::string_view raw)
{
    // A name is at most a few dozen characters and a message is cut to MAX_MESSAGE_CHARS, so the start of a line
    // decides everything; the patterns on a megabyte-long line would give up (match limit) and lose the whole file.
    if (raw.size() > MAX_CHAT_LINE_BYTES) {
        std::size_t end = MAX_CHAT_LINE_BYTES;
        while (end > 0 && (static_cast<unsigned char>(raw[end]) & 0xC0) == 0x80) {
            --end; // not inside a character
        }
        raw = raw.substr(0, end);
        ++state_->cut;
    }
    if (text::trim(raw).empty()) {
        return; // blank: neither layout looks at it
    }
    NormalizedChatLine normalized = normalize_chat_line(raw);
    if (state_->lines) {
        state_->lines->add(normalized);
    }
    state_->blocks.add(std::move(normalized.text));
    // Three blocks decide for the block layout; the line layout's pairs are no longer needed.
    if (state_->lines && state_->blocks.pairs.found() >= 3) {
        state_->lines.reset();
    }
}

std::vector<ChatPair> ChatTextParser::finish()
{
    if (state_->cut > 0 && !state_->finished) {
        console::info("[聊天记录] " + std::to_string(state_->cut) + " 行超过 " + std::to_string(MAX_CHAT_LINE_BYTES)
            + " 字节，只读取了每行的开头");
    }
    state_->finished = true;
    return state_->lines ? state_->lines->pairs.take() : state_->blocks.pairs.take();
}

std::size_t ChatTextParser::parsed() const
{
    return state_->lines ? state_->lines->pairs.found() : state_->blocks.pairs.found();
}

std::vector<ChatPair> _parse_text(std::string_view text)
{
    ChatTextParser parser(false);
    for (const std::string_view line : chat_log_line_views(text)) {
        parser.add_line(line);
    }
    return parser.finish();
}

std::optional<ChatPair> clean_chat_pair(const std::string& speaker, std::string message)
{
    message = text::trim(message);
    if (message.empty()) {
        return std::nullopt;
    }
    if (text::char_count(message) > MAX_MESSAGE_CHARS) {
        message = text::trim(text::cut_chars(message, MAX_MESSAGE_CHARS));
    }
    const std::string prefix = speaker + ":";
    if (text::starts_with(message, prefix)) {
        message = text::trim(std::string_view(message).substr(prefix.size()));
    }
    if (message.empty() || _is_system_line(message)) {
        return std::nullopt;
    }
    return ChatPair{speaker, std::move(message)};
}

std::vector<ChatPair> _cleanup_parsed_lines(const std::vector<ChatPair>& pairs)
{
    std::vector<ChatPair> cleaned;
    for (const auto& [speaker, raw_message] : pairs) {
        if (auto pair = clean_chat_pair(speaker, raw_message)) {
            cleaned.push_back(std::move(*pair));
        }
    }
    return cleaned;
}

} // namespace velquin
