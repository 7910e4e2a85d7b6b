#pragma once
// Reading exported chat logs as text: the encodings such exports come in and every Unicode line break.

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

/// Reads and decodes a regular file. Throws std::runtime_error naming the path when it cannot be read or is not
/// a regular file (a pipe or a device would block start-up).
std::string _read_text_file(const std::string& path);

} // namespace velquin
