/*
 * Turns the bytes of a chat log into UTF-8 text and lines, either whole in memory or piece by
 * piece. Both ways try UTF-8, then GB18030, then GBK, and fall back to Latin-1. When streaming,
 * the file is read from its start for each encoding check, then once more by a pass that decodes
 * as it goes, and ChatLogLineSplitter cuts that output into lines. A piece is a view that lasts
 * until the next call of its pass, and an empty piece means the end. Passes over one LogFile share
 * its file position, so they must run one after another, never interleaved.
 */
#include "chat/chat_history_text.hpp"

#include "common/atomic_file.hpp"
#include "common/text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iconv.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin
{

namespace
{

/// Strict conversion to UTF-8: any invalid or incomplete sequence makes the whole text fail.
std::optional<std::string> convert_strict(std::string_view bytes, const char* encoding)
{
    const iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    // iconv takes a non-const input pointer but does not write to the input, so the cast leaves
    // the caller's bytes unchanged.
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    bool ok = true;
    while (in_left > 0) {
        char* dest = buffer;
        std::size_t dest_left = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &in_left, &dest, &dest_left);
        out.append(buffer, static_cast<std::size_t>(dest - buffer));
        // E2BIG only says that the buffer is full: `in` has moved past what was converted, and the
        // next round goes on from there. An invalid sequence, or one cut short by the end of the
        // text, ends the attempt.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

// The last resort of both decoding paths: every byte value maps to the code point of the same
// number, so this cannot fail. A code point up to 0xFF takes at most two bytes in UTF-8, hence the
// reserve. The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is
// signed.
std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        out += text::encode_code_point(static_cast<unsigned char>(byte));
    }
    return out;
}

/// Byte length of the line break at text[pos], or 0 when none starts there.
std::size_t line_break_at(std::string_view text, std::size_t pos)
{
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte == '\r') {
        return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    }
    if (byte == '\n' || byte == 0x0B || byte == 0x0C || (byte >= 0x1C && byte <= 0x1E)) {
        return 1;
    }
    // The text is UTF-8, where 0xC2 and 0xE2 only ever start a character. Scanning byte by byte
    // therefore cannot find a break in the middle of another character.
    if (byte == 0xC2 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x85) {
        return 2; // NEL
    }
    if (byte == 0xE2 && pos + 2 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[pos + 2]);
        return last == 0xA8 || last == 0xA9 ? 3 : 0; // U+2028, U+2029
    }
    return 0;
}

} // namespace

std::string decode_chat_log_bytes(std::string bytes)
{
    // UTF-8, by far the most common, is taken over as it is: a log can be hundreds of megabytes.
    if (text::is_valid_utf8(bytes)) {
        if (text::starts_with(bytes, "\xEF\xBB\xBF")) {
            bytes.erase(0, 3);
        }
        return bytes;
    }
    // UTF-8 has to be ruled out first, because many UTF-8 texts also convert from GB18030 without
    // an error and would come out garbled.
    for (const char* encoding : {"GB18030", "GBK"}) {
        if (auto decoded = convert_strict(bytes, encoding)) {
            return std::move(*decoded);
        }
    }
    return latin1_to_utf8(bytes);
}

namespace
{

// Hands each line of `text` to `on_line` as a view, without its line break.
template <typename OnLine> void for_each_chat_log_line(std::string_view text, OnLine&& on_line)
{
    // Empty lines are handed over too, but a break at the very end opens no further line:
    // "a\r\n\nb\n" gives "a", "" and "b".
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const std::size_t length = line_break_at(text, pos)) {
            on_line(text.substr(start, pos - start));
            pos += length;
            start = pos;
        } else {
            ++pos;
        }
    }
    if (start < text.size()) {
        on_line(text.substr(start));
    }
}

} // namespace

// The views point into `text`, so its buffer must outlive them and stay unchanged;
// split_chat_log_lines gives copies instead.
std::vector<std::string_view> chat_log_line_views(std::string_view text)
{
    std::vector<std::string_view> lines;
    for_each_chat_log_line(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

std::size_t count_chat_log_lines(std::string_view text)
{
    std::size_t count = 0;
    for_each_chat_log_line(text, [&count](std::string_view) { ++count; });
    return count;
}

std::vector<std::string> split_chat_log_lines(std::string_view text)
{
    const std::vector<std::string_view> views = chat_log_line_views(text);
    return std::vector<std::string>(views.begin(), views.end());
}

ChatLogLineSplitter::ChatLogLineSplitter(std::size_t kept_bytes, OnLine on_line)
    : kept_bytes_(kept_bytes)
    , on_line_(std::move(on_line))
{
}

// Adds to the current line but stores no more than kept_bytes_ bytes of it, so a huge line costs
// little memory; the cut may fall inside a character. The line counts as open even when its bytes
// are dropped. An empty part opens nothing, which is why text that ends in a break yields no extra
// line.
void ChatLogLineSplitter::append(std::string_view part)
{
    if (part.empty()) {
        return;
    }
    open_line_ = true;
    if (line_.size() < kept_bytes_) {
        line_.append(part.substr(0, kept_bytes_ - line_.size()));
    }
}

// Ends the current line, empty or not. The buffer is reused for the next line, so a callback that
// receives a view must copy what it wants to keep.
void ChatLogLineSplitter::emit()
{
    on_line_(line_);
    line_.clear();
    open_line_ = false;
    ++lines_;
}

void ChatLogLineSplitter::feed(std::string_view piece)
{
    // Bytes held back from the last piece go in front of this one. Usually there are none, and the
    // piece is scanned without a copy.
    if (pending_.empty()) {
        consume(piece, false);
        return;
    }
    std::string joined = std::move(pending_);
    pending_.clear();
    joined.append(piece);
    consume(joined, false);
}

// To be called once after the last piece: held-back bytes are now judged as they stand, so a final
// CR ends its line, and a last line without a break is emitted.
void ChatLogLineSplitter::finish()
{
    const std::string rest = std::move(pending_);
    pending_.clear();
    consume(rest, true);
    if (open_line_) {
        emit();
    }
}

void ChatLogLineSplitter::consume(std::string_view text, bool last)
{
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        // CR, and the first bytes of NEL, U+2028 and U+2029, are decided by what follows them.
        const std::size_t ahead = byte == '\r' || byte == 0xC2 ? 1 : byte == 0xE2 ? 2 : 0;
        // Example: "ab\r" followed by "\ncd". The first call appends "ab" and holds the CR; the
        // next one scans "\r\ncd", finds one break of two bytes, emits "ab" and leaves "cd" open.
        // Deciding on the CR at once would make the LF a second break and add an empty line. At
        // most two bytes are held, 0xE2 and the byte after it.
        if (!last && ahead > 0 && pos + ahead >= text.size()) {
            append(text.substr(start, pos - start));
            pending_ = std::string(text.substr(pos));
            return;
        }
        if (const std::size_t length = line_break_at(text, pos)) {
            append(text.substr(start, pos - start));
            emit();
            pos += length;
            start = pos;
        } else {
            ++pos;
        }
    }
    append(text.substr(start));
}

namespace
{

constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;

/// A regular file opened for reading piece by piece, from the start as often as needed.
class LogFile
{
public:
    explicit LogFile(const std::string& path)
        : path_(path)
    {
        // O_NONBLOCK: a pipe at the name must not hold start-up in open().
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == ENOENT) {
                throw std::runtime_error("不是可读取的文件: " + path);
            }
            throw std::runtime_error("无法读取文件: " + path + " (" + std::strerror(errno) + ")");
        }
        struct stat info {
        };
        // The open above does not block on a pipe, so this test is what turns pipes, directories
        // and devices away. A constructor that throws runs no destructor, so the descriptor is
        // closed by hand.
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd_);
            throw std::runtime_error("不是可读取的文件: " + path);
        }
    }
    ~LogFile() { ::close(fd_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    /// A pass over the file from its first byte on, a piece at a time.
    static ChatLogPass pass(const std::shared_ptr<LogFile>& file)
    {
        // Rewinding moves the position of the shared descriptor, so any earlier pass over the same
        // file is disturbed from here on.
        if (::lseek(file->fd_, 0, SEEK_SET) != 0) {
            file->fail();
        }
        // The pass owns its buffer and a share of the file, which stays open as long as a pass or
        // the ChatLogPieces made from it exists.
        auto piece = std::make_shared<std::string>(PIECE_BYTES, '\0');
        return [file, piece]() { return file->next(*piece); };
    }

private:
    std::string_view next(std::string& piece)
    {
        std::size_t filled = 0;
        // A read may return less than was asked for. Filling the buffer up means that only the end
        // of the file gives a short piece, and an empty one comes only when nothing is left.
        while (filled < piece.size()) {
            const ssize_t got = ::read(fd_, piece.data() + filled, piece.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                fail();
            }
            if (got == 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        return std::string_view(piece.data(), filled);
    }

    [[noreturn]] void fail() const
    {
        throw std::runtime_error("无法读取文件: " + path_ + " (" + std::strerror(errno) + ")");
    }

    std::string path_;
    int fd_ = -1;
};

/// Where the complete UTF-8 sequences of `bytes` end: a sequence cut by the end of a piece waits for the next.
std::size_t complete_utf8_prefix(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    // Looks back at most three bytes for the start of the last character. With E5 B0 at the end,
    // the byte two back announces three bytes, so the prefix stops at n - 2. Three continuation
    // bytes in a row either complete a four-byte character or are invalid; both stay in, as do
    // impossible lead bytes, for the validity test to judge.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[n - back]);
        if ((byte & 0xC0) != 0x80) {
            const std::size_t length = byte < 0x80 ? 1
                : (byte & 0xE0) == 0xC0            ? 2
                : (byte & 0xF0) == 0xE0            ? 3
                : (byte & 0xF8) == 0xF0            ? 4
                                                   : 1;
            return length > back ? n - back : n;
        }
    }
    return n;
}

bool file_is_utf8(const ChatLogPieces& file)
{
    std::string carry;
    bool valid = true;
    file([&](std::string_view piece) {
        std::string joined;
        std::string_view bytes = piece;
        if (!carry.empty()) {
            joined = carry;
            joined.append(piece);
            bytes = joined;
        }
        const std::size_t complete = complete_utf8_prefix(bytes);
        valid = text::is_valid_utf8(bytes.substr(0, complete));
        carry = std::string(bytes.substr(complete));
        // Returning false stops the reading at the first bad piece.
        return valid;
    });
    // Bytes still carried after the last piece are a character the file never completes, and they
    // fail the test. An empty file counts as UTF-8.
    return valid && (carry.empty() || text::is_valid_utf8(carry));
}

/// Converts the whole file from `encoding` strictly, handing the UTF-8 text to `on_text` when there is one; false
/// at the first invalid or incomplete sequence.
template <typename OnText> bool convert_file(const ChatLogPieces& file, const char* encoding, OnText&& on_text)
{
    const iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string carry;
    bool ok = true;
    char buffer[16384];
    file([&](std::string_view piece) {
        std::string joined = carry;
        joined.append(piece);
        char* in = joined.data();
        std::size_t in_left = joined.size();
        carry.clear();
        while (in_left > 0) {
            char* dest = buffer;
            std::size_t dest_left = sizeof buffer;
            const std::size_t result = iconv(cd, &in, &in_left, &dest, &dest_left);
            on_text(std::string_view(buffer, static_cast<std::size_t>(dest - buffer)));
            // EINVAL means the input ends inside a character, which is normal at the end of a
            // piece: the rest is put in front of the next one. Other errors except a full buffer
            // mean that the encoding does not fit.
            if (result == static_cast<std::size_t>(-1) && errno == EINVAL) {
                carry.assign(in, in_left); // a character cut by the end of the piece
                break;
            }
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        return ok;
    });
    iconv_close(cd);
    // A carry left after the last piece is a character cut by the end of the file, so the
    // conversion fails as it does in convert_strict.
    return ok && carry.empty();
}

} // namespace

ChatLogPieces chat_log_file_pieces(const std::string& path)
{
    // The file is opened here, so a missing or unreadable one throws at once and not at the first
    // pass. Every pass then reads this same descriptor, even if the path is replaced meanwhile.
    auto file = std::make_shared<LogFile>(path);
    return ChatLogPieces([file]() { return LogFile::pass(file); });
}

std::size_t read_chat_log_lines(
    const std::string& path, std::size_t kept_bytes, const std::function<void(std::string_view line)>& on_line)
{
    return read_chat_log_lines(chat_log_file_pieces(path), kept_bytes, on_line);
}

void ChatLogPieces::operator()(const std::function<bool(std::string_view piece)>& on_piece) const
{
    const ChatLogPass pass = open();
    for (std::string_view piece = pass(); !piece.empty(); piece = pass()) {
        if (!on_piece(piece)) {
            return;
        }
    }
}

namespace
{

/// Converts a pass from `encoding` as it reads; the whole text is known to convert.
ChatLogPass converting_pass(ChatLogPass raw, const char* encoding)
{
    struct State {
        ChatLogPass raw;
        iconv_t cd = reinterpret_cast<iconv_t>(-1);
        std::string carry;
        std::string out;
        ~State()
        {
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(cd);
            }
        }
    };
    const iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("无法转换编码: ") + encoding);
    }
    // Copies of the returned pass share this state, so the converter is closed once, when the last
    // copy goes.
    auto state = std::make_shared<State>();
    state->raw = std::move(raw);
    state->cd = cd;
    return [state]() -> std::string_view {
        state->out.clear();
        // A tiny piece may hold only part of a character and convert to nothing. Returning that
        // empty result would look like the end of the text, so reading goes on until there is
        // output or the input ends.
        while (state->out.empty()) {
            const std::string_view piece = state->raw();
            if (piece.empty()) {
                return {};
            }
            std::string joined = std::move(state->carry);
            state->carry.clear();
            joined.append(piece);
            char* in = joined.data();
            std::size_t in_left = joined.size();
            char buffer[16384];
            while (in_left > 0) {
                char* dest = buffer;
                std::size_t dest_left = sizeof buffer;
                const std::size_t result = iconv(state->cd, &in, &in_left, &dest, &dest_left);
                state->out.append(buffer, static_cast<std::size_t>(dest - buffer));
                if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
                    state->carry.assign(in, in_left); // a character cut by the end of the piece
                    break;
                }
            }
        }
        return state->out;
    };
}

} // namespace

ChatLogPass decoded_chat_log_text(const ChatLogPieces& pieces)
{
    // Each check reads from the start and is over before the next pass is opened. Only the pass
    // returned at the end delivers text.
    if (file_is_utf8(pieces)) {
        struct Start {
            bool done = false;
            std::string bytes; // the first piece, with the mark gone; it may straddle tiny pieces
        };
        auto start = std::make_shared<Start>();
        ChatLogPass raw = pieces.open();
        return [raw, start]() -> std::string_view {
            if (start->done) {
                // Swapping frees the first piece's memory, which clear() would keep. It also ends
                // the life of the view that the first call returned.
                std::string().swap(start->bytes);
                return raw();
            }
            start->done = true;
            // The mark is three bytes long and pieces may be shorter, so they are gathered until
            // it can be recognised.
            for (std::string_view piece = raw(); !piece.empty(); piece = raw()) {
                start->bytes.append(piece);
                if (start->bytes.size() >= 3) {
                    break;
                }
            }
            if (text::starts_with(start->bytes, "\xEF\xBB\xBF")) {
                start->bytes.erase(0, 3);
            }
            // If the mark was all there was, an empty view here would end the pass early, so the
            // next raw piece is asked for.
            return start->bytes.empty() ? raw() : std::string_view(start->bytes);
        };
    }
    const auto ignore = [](std::string_view) {};
    for (const char* encoding : {"GB18030", "GBK"}) {
        if (convert_file(pieces, encoding, ignore)) {
            return converting_pass(pieces.open(), encoding);
        }
    }
    auto out = std::make_shared<std::string>();
    ChatLogPass raw = pieces.open();
    return [raw, out]() -> std::string_view {
        *out = latin1_to_utf8(raw());
        return *out;
    };
}

std::string read_chat_log_text(const ChatLogPieces& pieces)
{
    std::string text;
    const ChatLogPass pass = decoded_chat_log_text(pieces);
    for (std::string_view piece = pass(); !piece.empty(); piece = pass()) {
        text.append(piece);
    }
    return text;
}

std::size_t read_chat_log_lines(
    const ChatLogPieces& file, std::size_t kept_bytes, const std::function<void(std::string_view line)>& on_line)
{
    ChatLogLineSplitter splitter(kept_bytes, on_line);
    const ChatLogPass pass = decoded_chat_log_text(file);
    for (std::string_view piece = pass(); !piece.empty(); piece = pass()) {
        splitter.feed(piece);
    }
    // Must come before the count is taken, since it may emit one more line.
    splitter.finish();
    return splitter.lines();
}

std::string _read_text_file(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined is reported like one
    // that is not a regular file.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("不是可读取的文件: " + path);
    }
    std::string bytes;
    try {
        bytes = read_file_bytes(path);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("无法读取文件: " + path + " (" + error.what() + ")");
    }
    return decode_chat_log_bytes(std::move(bytes));
}

} // namespace velquin
