// Wraps PCRE2 so that patterns are compiled once and matches come back as self-contained values.
// The public matching methods all end up in Regex::run, which picks the compiled form, runs it and
// copies groups, names and offsets into a RegexMatch that no longer needs the subject. find_all
// repeats run from the end of the previous match, and replace_all builds on find_all. The code
// unit width has to be defined before pcre2.h is included, because it selects the functions behind
// the generic names.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "common/regex.hpp"

#include <algorithm>
#include <mutex>
#include <pcre2.h>
#include <stdexcept>

namespace velquin
{

namespace
{

std::string pcre2_message(int code)
{
    PCRE2_UCHAR buffer[256];
    // A negative length means an unknown code or a message too long for the buffer; the bare
    // number is reported then.
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) {
        return "PCRE2 error " + std::to_string(code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// The caller owns the returned code and must free it; here Impl's destructor does so. The length
// is passed along, so a pattern may contain zero bytes.
pcre2_code* compile_pattern(const std::string& pattern, uint32_t options)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
    if (code == nullptr) {
        throw std::invalid_argument(pcre2_message(error) + " at offset " + std::to_string(offset));
    }
    // JIT is only a speed-up; the interpreter gives the same answers when it is unavailable.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

} // namespace

// Lives behind a pointer, so moving a Regex leaves the once_flag members, which cannot be moved,
// where they are.
struct Regex::Impl {
    std::string pattern;
    uint32_t options = 0;
    pcre2_code* code = nullptr;
    std::vector<std::pair<std::string, std::size_t>> names;

    // The JIT ignores anchoring asked for at match time and leaves such matches to the much slower interpreter,
    // so anchored matching gets patterns compiled anchored, made on first use and shared by every thread.
    struct Anchored {
        std::once_flag once;
        pcre2_code* code = nullptr;
    };
    Anchored at_start;
    Anchored whole;

    const pcre2_code* anchored(Anchored& variant, uint32_t anchoring)
    {
        // The first caller compiles while others wait. If compiling throws, the flag stays unset
        // and the next call tries again. The original options are kept, so the variant differs in
        // its anchoring alone.
        std::call_once(variant.once, [&] { variant.code = compile_pattern(pattern, options | anchoring); });
        return variant.code;
    }

    ~Impl()
    {
        // Freeing a null code does nothing, so variants that were never needed are fine here.
        pcre2_code_free(code);
        pcre2_code_free(at_start.code);
        pcre2_code_free(whole.code);
    }
};

std::string RegexMatch::str(std::size_t group) const
{
    return group_at(group).value_or(std::string());
}

std::optional<std::string> RegexMatch::group(std::size_t index) const
{
    return group_at(index);
}

std::optional<std::string> RegexMatch::named(std::string_view name) const
{
    // Names are searched in order; a known name whose group did not take part gives an absent
    // value, an unknown name throws.
    for (const auto& [group_name, index] : names_) {
        if (group_name == name) {
            return group_at(index);
        }
    }
    throw std::out_of_range("no such group: " + std::string(name));
}

const std::optional<std::string>& RegexMatch::group_at(std::size_t index) const
{
    if (index >= groups_.size()) {
        throw std::out_of_range("no such group: " + std::to_string(index));
    }
    return groups_[index];
}

Regex::Regex(std::string_view pattern, unsigned flags)
    : impl_(std::make_unique<Impl>())
{
    // MATCH_INVALID_UTF: subjects from files and the network may hold broken UTF-8; such bytes simply never match.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (flags & IgnoreCase) {
        options |= PCRE2_CASELESS;
    }
    if (flags & Multiline) {
        options |= PCRE2_MULTILINE;
    }
    if (flags & DotAll) {
        options |= PCRE2_DOTALL;
    }
    // Pattern and options are kept because the anchored variants are compiled from them later.
    impl_->pattern = std::string(pattern);
    impl_->options = options;
    impl_->code = compile_pattern(impl_->pattern, options);

    uint32_t name_count = 0;
    uint32_t entry_size = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMECOUNT, &name_count);
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < name_count; ++i) {
        const PCRE2_SPTR entry = table + static_cast<std::size_t>(i) * entry_size;
        // Each table entry starts with the group number in two bytes, high byte first, followed by
        // the zero-terminated name. Bytes 0 and 3 give group 3; bytes 1 and 2 give 256 + 2 = 258.
        const std::size_t index = (static_cast<std::size_t>(entry[0]) << 8) | entry[1];
        impl_->names.emplace_back(reinterpret_cast<const char*>(entry + 2), index);
    }
}

// Defaulted here rather than in the header, because destroying the unique_ptr needs the complete
// Impl.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::run(std::string_view subject, std::size_t start, unsigned options) const
{
    if (!impl_) {
        throw std::logic_error("use of a moved-from Regex");
    }
    // PCRE2 reports an offset past the end as an error; clamping turns it into an attempt at the
    // very end.
    start = std::min(start, subject.size());
    const pcre2_code* code = impl_->code;
    // Anchoring is now part of the chosen code, so the match options are cleared to let the JIT
    // run. Other options, such as the one from find_all, pass through unchanged with the plain
    // code.
    if (options == (PCRE2_ANCHORED | PCRE2_ENDANCHORED)) {
        code = impl_->anchored(impl_->whole, options);
        options = 0;
    } else if (options == PCRE2_ANCHORED) {
        code = impl_->anchored(impl_->at_start, options);
        options = 0;
    }
    // Match data per call keeps one compiled pattern usable from several threads at once.
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) {
        throw std::bad_alloc();
    }
    const auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // The whole subject goes in with an offset, not a cut-off piece, so lookbehind and "^" still
    // see the text before start.
    int rc = pcre2_match(code, text, subject.size(), start, options, data.get(), nullptr);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The interpreter keeps its backtracking on the heap, so it copes where the JIT stack ran out.
        rc = pcre2_match(code, text, subject.size(), start, options | PCRE2_NO_JIT, data.get(), nullptr);
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    // Remaining errors, such as an exceeded match limit, must not look like a plain "no match".
    if (rc < 0) {
        throw std::runtime_error("regular expression match failed: " + pcre2_message(rc));
    }
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    uint32_t capture_count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &capture_count);
    RegexMatch match;
    // The capture count leaves out group 0, hence the extra one.
    const uint32_t groups = std::min(capture_count + 1, pairs);
    match.groups_.reserve(groups);
    for (std::size_t i = 0; i < groups; ++i) {
        const PCRE2_SIZE b = ovector[2 * i];
        const PCRE2_SIZE e = ovector[2 * i + 1];
        // rc is one more than the highest group that was set. For "(a)|(b)" on "a", rc is 2, so
        // group 2 is stored as absent; it still gets an entry, which lets group(2) return nothing
        // instead of throwing. The last test covers \K inside a lookahead, which can put the start
        // after the end.
        if (b == PCRE2_UNSET || i >= static_cast<std::size_t>(rc) || e < b) {
            match.groups_.emplace_back(std::nullopt);
        } else {
            match.groups_.emplace_back(std::string(subject.substr(b, e - b)));
        }
    }
    match.names_ = impl_->names;
    match.begin_ = ovector[0];
    // Keeps end_ from falling below begin_, so their difference cannot wrap around.
    match.end_ = std::max(ovector[0], ovector[1]);
    return match;
}

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start) const
{
    return run(subject, start, 0);
}

std::optional<RegexMatch> Regex::match(std::string_view subject) const
{
    return run(subject, 0, PCRE2_ANCHORED);
}

std::optional<RegexMatch> Regex::full_match(std::string_view subject) const
{
    return run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const
{
    std::vector<RegexMatch> matches;
    std::size_t start = 0;
    bool last_empty = false;
    // The end position itself is included, as an empty match can sit there. For "x*" on "axb" the
    // loop finds an empty match at 0, "x" from 1 to 2, then empty matches at 2 and at 3.
    while (start <= subject.size()) {
        // After an empty match the next one must not be empty at the same place; PCRE2 then moves on by a whole
        // code point, as Python does.
        auto found = run(subject, start, last_empty ? PCRE2_NOTEMPTY_ATSTART : 0u);
        if (!found) {
            break;
        }
        last_empty = found->begin() == found->end();
        // Read before the move below, which leaves found's contents unspecified.
        start = found->end();
        matches.push_back(std::move(*found));
    }
    return matches;
}

std::string Regex::replace_all(
    std::string_view subject, const std::function<std::string(const RegexMatch&)>& replacer) const
{
    std::string out;
    std::size_t copied = 0;
    // All matches are found before the first replacer call, so replaced text is never searched
    // again.
    for (const RegexMatch& m : find_all(subject)) {
        // Copies the untouched text between the previous match and this one. Replacing digits in
        // "a1b2" with "#" appends "a", "#", "b", "#".
        out.append(subject.substr(copied, m.begin() - copied));
        out += replacer(m);
        copied = m.end();
    }
    // Adds the rest after the last match; without any match this is the whole subject.
    out.append(subject.substr(copied));
    return out;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const
{
    // Going through a callback keeps the text literal: "$1" or a backslash has no special meaning.
    return replace_all(subject, [replacement](const RegexMatch&) { return std::string(replacement); });
}

} // namespace velquin
