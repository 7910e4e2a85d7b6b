#pragma once
// The forgiving readers behind ChatHistory: line normalisation, the line tests, and the text, HTML and JSON
// parsers that turn an exported chat log into (speaker, message) pairs in log order.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin
{

/// One message of a log: (speaker, message).
using ChatPair = std::pair<std::string, std::string>;

/// A normalised line and whether a leading date or time was removed from it (a messenger's header line
/// "2024-03-01 20:15:03 小雨" then leaves only the speaker's name).
struct NormalizedChatLine {
    std::string text;
    bool time_removed = false;
    /// A phone messenger's entry prefix "date, time - " was removed: the line opens an entry of its own, either
    /// "name: message" or a notice of the messenger.
    bool entry_prefix_removed = false;
};

/// Character references, zero-width spaces, NFKC, byte-order marks and direction marks, a leading bracketed tag,
/// a phone messenger's entry prefix, leading dates and times and a leading angle-bracket group removed; trimmed.
NormalizedChatLine normalize_chat_line(std::string_view line);
std::string _normalize_line(std::string_view line);

/// A date and time alone on a line, in one of the forms the block layout of exports uses.
bool _looks_like_timestamp(std::string_view text);
/// Empty, a separator rule, or a notice of the messenger rather than something a person wrote.
bool _is_system_line(std::string_view text);

/// How much of a line the text patterns look at: several times the longest name and message.
inline constexpr std::size_t MAX_CHAT_LINE_BYTES = 2048;

/// The plain-text parser fed one line at a time, so a log of any size is read without holding it: both layouts
/// run side by side until three blocks decide for the block layout. Gives what `_parse_text` gives for the whole.
class ChatTextParser
{
public:
    /// With `clean`, each pair goes through `clean_chat_pair` as soon as later lines cannot change it, and only
    /// what the cleanup keeps is held.
    explicit ChatTextParser(bool clean);
    ~ChatTextParser();
    ChatTextParser(const ChatTextParser&) = delete;
    ChatTextParser& operator=(const ChatTextParser&) = delete;

    /// The next raw line, without its line break (only the first MAX_CHAT_LINE_BYTES bytes are looked at).
    void add_line(std::string_view raw);
    /// The pairs of the layout that won; prints one console line when some lines were cut.
    std::vector<ChatPair> finish();
    /// Pairs found in the layout that won, before cleaning.
    std::size_t parsed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Pairs from a plain-text export: the block layout (name, timestamp, message) when it yields at least three
/// pairs, else the line layout.
std::vector<ChatPair> _parse_text(std::string_view text);
/// Pairs from an HTML export: from the message elements or table rows a page marks up with names and texts,
/// else from its text (style sheets and scripts dropped, every tag a line break) read as a text export.
std::vector<ChatPair> _parse_html(std::string_view text);
/// Pairs from a JSON export, walking lists and objects; text that is not JSON yields no pairs. Throws
/// std::runtime_error for a document nested too deeply to walk.
std::vector<ChatPair> _parse_json(std::string_view text);

/// What `_parse_json` gives for the text of `pass`, read as it streams by: memory follows the object being read
/// and the pairs found, not the document. With `clean`, each pair goes through `clean_chat_pair` at once and only
/// what it keeps is held; `found` is set to the pairs before cleaning. Throws as `_parse_json` does.
std::vector<ChatPair> parse_json_pass(const std::function<std::string_view()>& pass, bool clean, std::size_t& found);

/// One pair as the cleanup below leaves it, or nothing when the cleanup drops it.
std::optional<ChatPair> clean_chat_pair(const std::string& speaker, std::string message);
/// Trims, cuts to 220 characters, removes a repeated "speaker:" prefix, and drops empty and system messages.
std::vector<ChatPair> _cleanup_parsed_lines(const std::vector<ChatPair>& pairs);

} // namespace velquin
