/*
 * Turns JSON text into a document tree and back, with output that matches Python's json module
 * character for character in its escapes, float digits and spacing. Reading strips a byte-order
 * mark, bounds the nesting on the raw text and only then runs the parser, so the recursive code
 * that later walks the tree has a known depth limit. Writing goes through one recursive writer
 * that appends to a single string, handing strings and floats to helpers that append to the same
 * buffer. Parser errors leave as std::runtime_error, and file reading adds the path to them.
 */
#include "common/json_io.hpp"

#include "common/regular_file.hpp"
#include "common/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace velquin::json_io
{

namespace
{

// Writes one UTF-16 unit, so a code point above U+FFFF needs two calls. The six characters and the
// terminator fit the buffer because the mask keeps the value to four hex digits.
void append_hex4(std::string& out, unsigned value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value & 0xFFFFu);
    out += buffer;
}

// The escapes Python's json encoder writes; everything else non-printable becomes \u00XX.
bool append_short_escape(std::string& out, char32_t cp)
{
    switch (cp) {
    case '"':
        out += "\\\"";
        return true;
    case '\\':
        out += "\\\\";
        return true;
    case '\n':
        out += "\\n";
        return true;
    case '\r':
        out += "\\r";
        return true;
    case '\t':
        out += "\\t";
        return true;
    case '\b':
        out += "\\b";
        return true;
    case '\f':
        out += "\\f";
        return true;
    default:
        return false;
    }
}

void append_string(std::string& out, const std::string& value, NonAscii non_ascii)
{
    out.push_back('"');
    // Decoding first also turns stray invalid bytes into U+FFFD, so the output is always valid UTF-8.
    for (const char32_t cp : text::to_u32(value)) {
        // Short escapes go first: the quote and the backslash lie in the printable range below and
        // would otherwise be written raw, ending or corrupting the string.
        if (append_short_escape(out, cp)) {
            continue;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (cp >= 0x7F && non_ascii == NonAscii::AsIs) {
            out += text::encode_code_point(cp);
        } else if (cp < 0x10000) {
            append_hex4(out, cp); // control characters, and DEL as ensure_ascii does
        } else {
            const char32_t v = cp - 0x10000;
            append_hex4(out, 0xD800 + (v >> 10));
            append_hex4(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out.push_back('"');
}

// Python's float repr: the shortest digits that read back to the same double, fixed notation while the decimal
// exponent lies in [-4, 16), and ".0" on integral values.
void append_double(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    // to_chars writes no terminating zero, so the length has to come from the returned pointer.
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e_pos = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_pos);
    const int exponent = std::stoi(std::string(sci.substr(e_pos + 1)));
    const bool negative = !mantissa.empty() && mantissa.front() == '-';
    // The sign is taken off first so that `digits` holds digits alone and its size can be compared
    // with `point`. Negative zero keeps its sign and comes out as -0.0.
    if (negative) {
        mantissa.remove_prefix(1);
        out.push_back('-');
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    const int point = exponent + 1; // digits before the decimal point
    // The bounds are the exponent range shifted by one: 0.0001 has exponent -4 and point -3 and
    // stays fixed, while 0.00001 has point -4 and becomes 1e-05. At the top, 1e15 has point 16 and
    // is written out, and 1e16 becomes 1e+16.
    if (point > -4 && point <= 16) {
        // Three cases by where the point falls: 0.00012 has digits 12 and point -3, giving 0. then
        // 000 then 12; 100 has digit 1 and point 3, so two zeros and .0 follow; 1234.5 has point 4
        // and is split after four digits.
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(point) - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(point));
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    char exp_text[16];
    // At least two exponent digits, as Python writes them; three-digit exponents such as e+300 are
    // not cut.
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp_text;
}

struct Writer {
    Layout layout;
    NonAscii non_ascii;
    std::string out;

    void newline(int depth)
    {
        out.push_back('\n');
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    // The comma goes out before the line break, so indented lines end in a bare comma with no
    // trailing space. The caller passes the depth of the item, one more than that of its
    // container.
    void open_item(bool first, int depth)
    {
        if (layout == Layout::Indent2) {
            if (!first) {
                out.push_back(',');
            }
            newline(depth);
        } else if (!first) {
            out += ", ";
        }
    }

    void write(const Json& value, int depth)
    {
        switch (value.type()) {
        case Json::value_t::object: {
            // Empty containers return early in both layouts; otherwise Indent2 would put a line
            // break between the brackets.
            if (value.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                open_item(first, depth + 1);
                first = false;
                append_string(out, key, non_ascii);
                out += ": ";
                write(item, depth + 1);
            }
            if (layout == Layout::Indent2) {
                newline(depth);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const Json& item : value) {
                open_item(first, depth + 1);
                first = false;
                write(item, depth + 1);
            }
            if (layout == Layout::Indent2) {
                newline(depth);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>(), non_ascii);
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        // Kept apart from the signed case because values above the int64 maximum would turn
        // negative if read as signed.
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            append_double(out, value.get<double>());
            return;
        case Json::value_t::binary:
            // This is a std::invalid_argument, not the std::runtime_error that reading throws, so
            // a handler for the latter does not catch it.
            throw std::invalid_argument("binary values cannot be written as JSON");
        case Json::value_t::null:
        case Json::value_t::discarded:
            out += "null";
            return;
        }
    }
};

// Writing, copying and comparing a document recurse once per level, so a hostile file nested a million levels deep
// would exhaust the stack long after parsing. Counted on the text before parsing: brackets inside strings do not
// count, and for text that is not JSON the parser's own error follows anyway.
void check_nesting(std::string_view text)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // The flag covers exactly one character, so in a string ending with two backslashes
            // the second clears it and the closing quote still counts.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Level 1000 passes and the 1001st opening bracket throws.
            if (++depth > MAX_NESTING) {
                throw std::runtime_error("JSON document nested deeper than " + std::to_string(MAX_NESTING) + " levels");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

} // namespace

Json parse(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    check_nesting(text);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // Not only syntax errors: a number beyond double's range ("1e999") is an out_of_range error.
        throw std::runtime_error(e.what());
    }
}

Json read_file(const std::string& path, std::size_t max_bytes)
{
    // Read outside the try block, so a read failure keeps its own exception type and message
    // instead of being rethrown as a plain std::runtime_error with the path added.
    const std::string bytes = read_regular_file(path, max_bytes);
    try {
        return parse(bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

std::string dump(const Json& value, Layout layout, NonAscii non_ascii)
{
    Writer writer{layout, non_ascii, {}};
    writer.write(value, 0);
    // A member is not moved implicitly on return; without std::move the whole text would be
    // copied.
    return std::move(writer.out);
}

} // namespace velquin::json_io
