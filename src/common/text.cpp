/*
 * Decodes UTF-8 into code points and builds counting, cutting, trimming, lower-casing and clean-up
 * on that. The loops over UTF-8 text that must respect characters step by the length decode_at
 * returns, which is at least one byte, so they end on ill-formed input too. Offsets inside the
 * functions are in bytes while the counts callers pass are in code points, and byte_offset turns
 * one into the other. Splitting, joining and replacing compare raw bytes without decoding. Results
 * are returned as new values and no state is kept between calls.
 */
#include "common/text.hpp"

#include <cstdlib>
#include <stdexcept>
#include <utf8proc.h>

namespace velquin::text
{

namespace
{

// U+FFFD can also occur in well-formed text, so ill-formed input is recognised by
// `Decoded::valid`, not by comparing with this value.
constexpr char32_t kReplacement = 0xFFFD;

// `length` counts the bytes consumed, for ill-formed sequences as well, so a caller can add it to
// its offset without looking at `valid`.
struct Decoded {
    char32_t cp;
    std::size_t length;
    bool valid = true;
};

// Decodes one code point at `i`. An ill-formed sequence yields U+FFFD for its maximal valid prefix (at least one
// byte), the same substitution Python's errors="replace" makes, so counts and cuts agree with it.
Decoded decode_at(std::string_view s, std::size_t i)
{
    // The caller must ensure i < s.size(). Without the cast, a signed char would make bytes from
    // 0x80 up negative and let them pass as ASCII.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    // `lo` and `hi` narrow the first continuation byte only. After 0xE0, for example, 0x9F is
    // refused, because E0 9F BF would encode U+07FF, which fits in two bytes.
    int need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) {
            lo = 0xA0; // overlong
        } else if (b0 == 0xED) {
            hi = 0x9F; // surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) {
            lo = 0x90; // overlong
        } else if (b0 == 0xF4) {
            hi = 0x8F; // above U+10FFFF
        }
    } else {
        // Stray continuation bytes, 0xC0, 0xC1 and everything from 0xF5 up cannot start a
        // sequence, so one byte is consumed.
        return {kReplacement, 1, false};
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) {
            return {kReplacement, j - i, false};
        }
        const auto b = static_cast<unsigned char>(s[j]);
        const unsigned char min = k == 0 ? lo : 0x80;
        const unsigned char max = k == 0 ? hi : 0xBF;
        // The offending byte is not consumed, since it may start the next character: E2 82 41
        // gives one U+FFFD of length 2, and the next call reads 'A'.
        if (b < min || b > max) {
            return {kReplacement, j - i, false};
        }
        // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return {cp, j - i};
}

// Byte offset of the code point with index `n` (or the end when the text is shorter).
std::size_t byte_offset(std::string_view s, std::size_t n)
{
    // For "aéb" and n = 2, i goes from 0 to 1 to 3, as é takes two bytes.
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        i += decode_at(s, i).length;
    }
    return i;
}

// `drop` sees decoded code points, so ill-formed bytes reach it as U+FFFD. The left side goes
// first; text made up wholly of dropped characters then leaves begin == end and an empty result.
template <typename Pred> std::string trim_if(std::string_view s, bool left, bool right, Pred drop)
{
    std::size_t begin = 0;
    std::size_t end = s.size();
    if (left) {
        while (begin < end) {
            const Decoded d = decode_at(s, begin);
            if (!drop(d.cp)) {
                break;
            }
            begin += d.length;
        }
    }
    if (right) {
        // Walk forward remembering where the trailing run of dropped code points starts.
        std::size_t keep_end = begin;
        // decode_at reads forwards only, so the end is not searched from the back. For "a b  "
        // keep_end becomes 1, then 3, and stays 3 over the two last blanks.
        for (std::size_t i = begin; i < end;) {
            const Decoded d = decode_at(s, i);
            i += d.length;
            if (!drop(d.cp)) {
                keep_end = i;
            }
        }
        end = keep_end;
    }
    return std::string(s.substr(begin, end - begin));
}

const utf8proc_property_t* property(char32_t cp)
{
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
}

bool is_cased(char32_t cp)
{
    // Cased letters without a case mapping or letter category (Other_Lowercase / Other_Uppercase).
    if (cp == 0xAA || cp == 0xBA || (cp >= 0x1F130 && cp <= 0x1F149) || (cp >= 0x1F150 && cp <= 0x1F169)
        || (cp >= 0x1F170 && cp <= 0x1F189)) {
        return true;
    }
    const auto c = static_cast<utf8proc_int32_t>(cp);
    const auto cat = property(cp)->category;
    // The mappings catch what the letter categories miss, such as the Roman numeral U+2160, which
    // is a number by category but has a lower-case form.
    return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT
        || utf8proc_tolower(c) != c || utf8proc_toupper(c) != c;
}

bool is_case_ignorable(char32_t cp)
{
    switch (cp) {
    case 0x27: // the Word_Break MidLetter / MidNumLet / Single_Quote characters
    case 0x2E:
    case 0x3A:
    case 0xB7:
    case 0x387:
    case 0x55F:
    case 0x5F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        break;
    }
    const auto cat = property(cp)->category;
    return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF
        || cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK;
}

// Python lower-cases a capital sigma to the final form when it ends a word.
char32_t lower_sigma(const std::u32string& cps, std::size_t i)
{
    // Looks back for the nearest character that is not case-ignorable. `found` is needed because
    // `c` holds an ignorable one when the start is reached, and some of those, such as U+0345,
    // would pass is_cased.
    std::size_t j = i;
    char32_t c = 0;
    bool found = false;
    while (j > 0) {
        c = cps[--j];
        if (!is_case_ignorable(c)) {
            found = true;
            break;
        }
    }
    bool final_sigma = found && is_cased(c);
    if (final_sigma) {
        for (j = i + 1; j < cps.size(); ++j) {
            if (!is_case_ignorable(cps[j])) {
                break;
            }
        }
        // Final means a cased letter before and none after, ignorable characters aside: the last
        // sigma of "ΟΔΟΣ" becomes U+03C2, while a lone "Σ" or the one in "ΣΑ" becomes U+03C3.
        final_sigma = j == cps.size() || !is_cased(cps[j]);
    }
    return final_sigma ? 0x3C2 : 0x3C3;
}

} // namespace

bool is_valid_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        if (!d.valid) {
            return false;
        }
        i += d.length;
    }
    return true;
}

std::u32string to_u32(std::string_view s)
{
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        out.push_back(d.cp);
        i += d.length;
    }
    return out;
}

std::string encode_code_point(char32_t cp)
{
    // Surrogates and values above U+10FFFF have no UTF-8 form; replacing them keeps the output
    // well-formed for any argument.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = kReplacement;
    }
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC splits into 0x2, 0x02 and 0x2C, giving the bytes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::string from_u32(std::u32string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char32_t cp : s) {
        out += encode_code_point(cp);
    }
    return out;
}

std::size_t char_count(std::string_view s)
{
    std::size_t count = 0;
    // An ill-formed sequence counts once, so the result equals the length of to_u32(s).
    for (std::size_t i = 0; i < s.size(); ++count) {
        i += decode_at(s, i).length;
    }
    return count;
}

std::string cut_chars(std::string_view s, std::size_t n)
{
    // The cut falls between sequences, and ill-formed bytes before it are copied unchanged.
    return std::string(s.substr(0, byte_offset(s, n)));
}

std::string substr_chars(std::string_view s, std::size_t start, std::size_t count)
{
    const std::size_t begin = byte_offset(s, start);
    // Measuring `count` from here avoids the sum start + count, which would overflow with the
    // default npos. A start past the end leaves `rest` empty.
    const std::string_view rest = s.substr(begin);
    return std::string(rest.substr(0, byte_offset(rest, count)));
}

bool is_space(char32_t cp)
{
    // Python's rule: bidirectional class WS, B or S, or general category Zs.
    if (cp < 0x80) {
        return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F);
    }
    if (cp > 0x10FFFF) {
        return false;
    }
    const utf8proc_property_t* p = property(cp);
    return p->category == UTF8PROC_CATEGORY_ZS || p->bidi_class == UTF8PROC_BIDI_CLASS_WS
        || p->bidi_class == UTF8PROC_BIDI_CLASS_B || p->bidi_class == UTF8PROC_BIDI_CLASS_S;
}

std::string trim(std::string_view s)
{
    return trim_if(s, true, true, is_space);
}
std::string trim_left(std::string_view s)
{
    return trim_if(s, true, false, is_space);
}
std::string trim_right(std::string_view s)
{
    return trim_if(s, false, true, is_space);
}

std::string strip_chars(std::string_view s, std::u32string_view chars)
{
    return trim_if(s, true, true, [chars](char32_t cp) { return chars.find(cp) != std::u32string_view::npos; });
}

std::string lower(std::string_view s)
{
    // The whole text is decoded first because the sigma rule looks at neighbours on both sides.
    // Ill-formed sequences therefore come out as U+FFFD.
    const std::u32string cps = to_u32(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t cp = cps[i];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp));
        } else if (cp == 0x130) {
            out += "i\xCC\x87"; // the one unconditional multi-character lower-case mapping
        } else if (cp == 0x3A3) {
            out += encode_code_point(lower_sigma(cps, i));
        } else {
            out += encode_code_point(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
        }
    }
    return out;
}

std::string ascii_lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        // Bytes of multi-byte sequences are 0x80 or above, so this cannot change part of another
        // character.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string nfkc(std::string_view s)
{
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
        static_cast<utf8proc_ssize_t>(s.size()),
        &mapped,
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
    // A negative length is an error code, for instance for ill-formed UTF-8, and leaves no buffer
    // to free.
    if (length < 0) {
        return std::string(s);
    }
    std::string out(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
    // utf8proc_map allocates the result with malloc and hands it to the caller, so it needs free,
    // not delete.
    std::free(mapped);
    return out;
}

std::string collapse_spaces(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    bool pending_blank = false;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        if (is_space(d.cp)) {
            // A blank is owed only once something has been written, and is written only before the
            // next kept character, so neither end gets one: " a \t b " gives "a b".
            pending_blank = !out.empty();
        } else {
            if (pending_blank) {
                out.push_back(' ');
                pending_blank = false;
            }
            out.append(s.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

std::vector<std::string> split(std::string_view s, std::string_view separator)
{
    // An empty separator would match at `begin` each time without advancing it, and the loop would
    // not end.
    if (separator.empty()) {
        throw std::invalid_argument("empty separator");
    }
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = s.find(separator, begin);
        if (at == std::string_view::npos) {
            // The rest is added even when empty: "a,,b," gives "a", "", "b" and "", and empty text
            // gives one empty part.
            parts.emplace_back(s.substr(begin));
            return parts;
        }
        parts.emplace_back(s.substr(begin, at - begin));
        begin = at + separator.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out += parts[i];
    }
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix)
{
    return s.starts_with(prefix);
}
bool ends_with(std::string_view s, std::string_view suffix)
{
    return s.ends_with(suffix);
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to)
{
    if (from.empty()) {
        throw std::invalid_argument("replace_all: empty search text");
    }
    std::string out;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = s.find(from, begin);
        if (at == std::string_view::npos) {
            out.append(s.substr(begin));
            return out;
        }
        out.append(s.substr(begin, at - begin));
        // The search goes on in `s` behind the match, so inserted text is not searched again: "a"
        // to "aa" turns "aba" into "aabaa".
        out.append(to);
        begin = at + from.size();
    }
}

std::string sanitize_utf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        // Testing `valid` lets a genuine U+FFFD pass as ordinary text. A broken sequence of
        // several bytes gets one replacement, not one per byte.
        if (d.valid) {
            out.append(s.substr(i, d.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += d.length;
    }
    return out;
}

} // namespace velquin::text
