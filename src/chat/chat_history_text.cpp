#include "chat/chat_history_text.hpp"

#include "common/atomic_file.hpp"
#include "common/text.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iconv.h>
#include <optional>
#include <stdexcept>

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
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    bool ok = true;
    while (in_left > 0) {
        char* dest = buffer;
        std::size_t dest_left = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &in_left, &dest, &dest_left);
        out.append(buffer, static_cast<std::size_t>(dest - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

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

std::string _read_text_file(const std::string& path)
{
    std::error_code error;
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
