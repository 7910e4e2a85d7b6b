#pragma once
// Unicode-aware regular expressions (PCRE2 with UTF and UCP): \s, \d, \w and case-insensitive
// matching follow Unicode; '.' does not match a line feed.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

/// One successful match. Group 0 is the whole match; an unset group is absent.
class RegexMatch
{
public:
    /// The group's text, empty when the group did not take part. The accessors throw std::out_of_range for a
    /// group number or name the pattern does not have.
    std::string str(std::size_t group = 0) const;
    std::optional<std::string> group(std::size_t index) const;
    std::optional<std::string> named(std::string_view name) const;
    /// Byte offsets into the subject of group 0.
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }
    std::size_t group_count() const { return groups_.size(); }

private:
    friend class Regex;
    /// Throws std::out_of_range for a group the pattern does not have (as Python's IndexError).
    const std::optional<std::string>& group_at(std::size_t index) const;
    std::vector<std::optional<std::string>> groups_;
    std::vector<std::pair<std::string, std::size_t>> names_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

class Regex
{
public:
    enum Flags : unsigned {
        None = 0,
        IgnoreCase = 1u << 0,
        Multiline = 1u << 1,
        DotAll = 1u << 2,
    };

    /// Compiles the pattern; throws std::invalid_argument with PCRE2's message when it is malformed.
    explicit Regex(std::string_view pattern, unsigned flags = None);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    /// First match anywhere in the subject at or after byte `start`.
    std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0) const;
    /// Match at the start of the subject (Python's re.match).
    std::optional<RegexMatch> match(std::string_view subject) const;
    /// Match that spans the whole subject (Python's re.fullmatch).
    std::optional<RegexMatch> full_match(std::string_view subject) const;
    /// All non-overlapping matches, left to right (Python's re.finditer).
    std::vector<RegexMatch> find_all(std::string_view subject) const;
    /// Replaces every match with the callback's result (Python's re.sub with a function).
    std::string replace_all(
        std::string_view subject, const std::function<std::string(const RegexMatch&)>& replacer) const;
    /// Replaces every match with a literal text.
    std::string replace_all(std::string_view subject, std::string_view replacement) const;
    bool contains(std::string_view subject) const { return search(subject).has_value(); }

private:
    std::optional<RegexMatch> run(std::string_view subject, std::size_t start, unsigned options) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velquin
