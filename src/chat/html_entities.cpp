/*
 * Decodes HTML character references in one pass from left to right. `unescape_html` copies plain
 * text up to each "&" and lets `replace_reference` decode what follows, through
 * `numeric_reference` for numbers and `find_named` for names. The byte count that comes back tells
 * the loop where to go on, with 0 meaning that the "&" is ordinary text.
 */
#include "chat/html_entities.hpp"

#include "common/text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace velquin
{

namespace
{

struct HtmlNamedReference {
    std::string_view name;
    std::string_view value;
};

struct HtmlRemappedCodePoint {
    char32_t number;
    std::string_view value;
};

#include "chat/html_entities_table.inc"

// Counts characters, not bytes, and leaves out the closing ";".
constexpr std::size_t MAX_NAME_CHARS = 32;
constexpr char32_t REPLACEMENT = 0xFFFD;

// This is a binary search, so the table must stay sorted by name in byte order. The key has no "&"
// but includes the ";" if the text had one, which makes the forms with and without it separate
// entries.
const std::string_view* find_named(std::string_view name)
{
    const auto* first = std::begin(HTML_NAMED_REFERENCES);
    const auto* last = std::end(HTML_NAMED_REFERENCES);
    const auto* found = std::lower_bound(
        first, last, name, [](const HtmlNamedReference& entry, std::string_view key) { return entry.name < key; });
    return found != last && found->name == name ? &found->value : nullptr;
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 turns an uppercase letter into lowercase, so "F" and "f" both give 15. The
    // caller must pass a valid hexadecimal digit.
    return (c | 0x20) - 'a' + 10;
}

std::string numeric_reference(std::string_view digits, int base)
{
    // Anything past the last code point only has to stay "too large"; saturate instead of overflowing.
    std::uint64_t number = 0;
    for (const char c : digits) {
        number = std::min<std::uint64_t>(number * static_cast<std::uint64_t>(base) + digit_value(c), 0x7FFFFFFF);
    }
    const auto cp = static_cast<char32_t>(number);
    // The remapping is looked up first, so it takes precedence over the replacement and dropping
    // rules below.
    for (const auto& remapped : HTML_REMAPPED_CODE_POINTS) {
        if (remapped.number == cp) {
            return std::string(remapped.value);
        }
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return text::encode_code_point(REPLACEMENT);
    }
    if (std::find(std::begin(HTML_DROPPED_CODE_POINTS), std::end(HTML_DROPPED_CODE_POINTS), cp)
        != std::end(HTML_DROPPED_CODE_POINTS)) {
        return {};
    }
    return text::encode_code_point(cp);
}

bool ends_a_name(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '<' || c == '&' || c == '#' || c == ';';
}

/// Byte length of the UTF-8 sequence that starts with `lead` (1 for stray bytes, so scanning always advances).
std::size_t sequence_length(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

/// Handles the reference that starts at text[at] == '&'. Appends its replacement and returns the bytes consumed,
/// or 0 when no reference starts here (the "&" is then kept as it is).
std::size_t replace_reference(std::string_view text, std::size_t at, std::string& out)
{
    std::size_t pos = at + 1;
    if (pos < text.size() && text[pos] == '#') {
        ++pos;
        int base = 10;
        if (pos < text.size() && (text[pos] == 'x' || text[pos] == 'X')) {
            base = 16;
            ++pos;
        }
        const std::size_t digits_start = pos;
        while (pos < text.size() && (base == 16 ? is_hex_digit(text[pos]) : (text[pos] >= '0' && text[pos] <= '9'))) {
            ++pos;
        }
        // "&#" or "&#x" without digits is no reference. `out` has not been touched yet, as a
        // return of 0 requires.
        if (pos == digits_start) {
            return 0;
        }
        out += numeric_reference(text.substr(digits_start, pos - digits_start), base);
        // The ";" is optional but consumed when present: "&#65;" and "&#65" both give "A", using 5
        // and 4 bytes.
        if (pos < text.size() && text[pos] == ';') {
            ++pos;
        }
        return pos - at;
    }

    std::size_t chars = 0;
    while (pos < text.size() && chars < MAX_NAME_CHARS && !ends_a_name(text[pos])) {
        // Steps over whole characters; the minimum keeps a sequence cut off at the end of the text
        // from moving `pos` past it.
        pos = std::min(text.size(), pos + sequence_length(static_cast<unsigned char>(text[pos])));
        ++chars;
    }
    if (chars == 0) {
        return 0;
    }
    if (pos < text.size() && text[pos] == ';') {
        ++pos;
    }
    const std::string_view name = text.substr(at + 1, pos - at - 1);
    if (const auto* value = find_named(name)) {
        out += *value;
        return pos - at;
    }
    // HTML accepts a known name without ";" followed by other text ("&ampx" reads as "&" and "x").
    for (std::size_t length = name.size() - 1; length > 1; --length) {
        // Longer prefixes are tried first, down to two bytes. For "&notit;" the name is "notit;":
        // "notit" and "noti" fail, "not" is known, and the result is "¬it;" with all 7 bytes
        // consumed. The name has at least one byte here, so the starting length cannot wrap
        // around.
        if (const auto* value = find_named(name.substr(0, length))) {
            out += *value;
            out += name.substr(length);
            return pos - at;
        }
    }
    return 0;
}

} // namespace

std::string unescape_html(std::string_view text)
{
    if (text.find('&') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // Replacements go to `out` and are not scanned again, so "&amp;lt;" becomes "&lt;" and not
    // "<".
    while (pos < text.size()) {
        const std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, amp - pos);
        const std::size_t used = replace_reference(text, amp, out);
        // Stepping past the kept "&" is what moves the loop on; otherwise it would find the same
        // one forever.
        if (used == 0) {
            out += '&';
            pos = amp + 1;
        } else {
            pos = amp + used;
        }
    }
    return out;
}

} // namespace velquin
