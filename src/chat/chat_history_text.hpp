#pragma once
// Reading exported chat logs as text: the encodings such exports come in and every Unicode line break.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

/// Decodes the bytes of a log with the first encoding that accepts them all: UTF-8 (a leading byte-order mark
/// dropped), GB18030, GBK, and Latin-1 as the last resort, which accepts any bytes. Never fails.
/// Bytes that are UTF-8 already are taken over, not copied (a log can be hundreds of megabytes).
std::string decode_chat_log_bytes(std::string bytes);

/// Splits at LF, CR LF, CR and the other Unicode line boundaries (VT, FF, FS, GS, RS, NEL, U+2028, U+2029), as
/// Python's str.splitlines() does: no empty line after a final line break.
std::vector<std::string> split_chat_log_lines(std::string_view text);
/// The same lines as views into `text`, which must outlive them (logs run to hundreds of megabytes).
std::vector<std::string_view> chat_log_line_views(std::string_view text);
/// The number of lines `split_chat_log_lines` gives, without copying them.
std::size_t count_chat_log_lines(std::string_view text);

/// Splits decoded text handed over in pieces into the lines `split_chat_log_lines` gives for the whole, keeping at
/// most `kept_bytes` of each line (a line without breaks can be megabytes; its start is all a parser looks at).
class ChatLogLineSplitter
{
public:
    using OnLine = std::function<void(std::string_view line)>;
    ChatLogLineSplitter(std::size_t kept_bytes, OnLine on_line);
    /// The next piece; a line break may straddle two pieces.
    void feed(std::string_view text);
    /// The end of the text: the last line, when it has no line break.
    void finish();
    std::size_t lines() const { return lines_; }

private:
    void consume(std::string_view text, bool last);
    void append(std::string_view part);
    void emit();

    std::size_t kept_bytes_;
    OnLine on_line_;
    std::string line_;
    std::string pending_; // the bytes of a line break that may continue in the next piece
    bool open_line_ = false;
    std::size_t lines_ = 0;
};

/// One pass over a text from its first byte on: each call gives the next piece, valid until the next call, and an
/// empty piece at the end. Throws std::runtime_error when reading fails.
using ChatLogPass = std::function<std::string_view()>;

/// A text's bytes, read from the start as often as needed (each encoding tried is a pass). One pass at a time.
class ChatLogPieces
{
public:
    using Open = std::function<ChatLogPass()>;
    explicit ChatLogPieces(Open open)
        : open_(std::move(open))
    {
    }
    /// A new pass from the first byte.
    ChatLogPass open() const { return open_(); }
    /// Hands a pass to `on_piece` a piece at a time; false from `on_piece` ends it.
    void operator()(const std::function<bool(std::string_view piece)>& on_piece) const;

private:
    Open open_;
};

/// The text decoded as `decode_chat_log_bytes` decodes the whole, a piece at a time: the encoding is worked out
/// first (a pass per encoding tried), then the returned pass converts as it reads.
ChatLogPass decoded_chat_log_text(const ChatLogPieces& pieces);

/// The pieces of the regular file at `path`, opened once (throws as `read_chat_log_lines` below).
ChatLogPieces chat_log_file_pieces(const std::string& path);

/// Decodes the text as `read_chat_log_lines` does and hands each line to `on_line`; returns the number of lines.
std::size_t read_chat_log_lines(
    const ChatLogPieces& pieces, std::size_t kept_bytes, const std::function<void(std::string_view line)>& on_line);
/// The whole text, decoded (a document read as one, such as an HTML page).
std::string read_chat_log_text(const ChatLogPieces& pieces);

/// Reads the regular file at `path` piece by piece, decodes it as `decode_chat_log_bytes` decodes the whole (a
/// pass over the file per encoding tried) and hands each line to `on_line`, at most `kept_bytes` of it. Memory
/// stays a few pieces whatever the file's size. Returns the number of lines. Throws std::runtime_error naming the
/// path when it is not a regular file or cannot be read.
std::size_t read_chat_log_lines(
    const std::string& path, std::size_t kept_bytes, const std::function<void(std::string_view line)>& on_line);

/// Reads and decodes a regular file. Throws std::runtime_error naming the path when it cannot be read or is not
/// a regular file (a pipe or a device would block start-up).
std::string _read_text_file(const std::string& path);

} // namespace velquin
