/*
 * Cuts a growing text into sentences, given the whole text on each call. cut resumes at byte
 * `taken_`, decodes the rest to code points and returns the sentences closed since. `seen_` keeps
 * the last text, and one that does not extend it starts again from zero. finish also takes the
 * unfinished tail, then resets.
 */
#include "voice/sentence_splitter.hpp"

#include "common/text.hpp"

#include <string_view>

namespace velquin
{

namespace
{

bool is_end_mark(char32_t c)
{
    static constexpr std::u32string_view marks = U"。！？；…!?;\n";
    return marks.find(c) != std::u32string_view::npos;
}

bool is_closing(char32_t c)
{
    static constexpr std::u32string_view closing = U"」』”’\"')）】》〉]";
    return closing.find(c) != std::u32string_view::npos;
}

bool is_latin_word_char(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

} // namespace

std::vector<std::string> SentenceSplitter::feed(const std::string& text)
{
    return cut(text, false);
}

std::vector<std::string> SentenceSplitter::finish(const std::string& text)
{
    std::vector<std::string> sentences = cut(text, true);
    reset();
    return sentences;
}

bool SentenceSplitter::continues(const std::string& text) const
{
    return active_ && text.size() >= seen_.size() && std::string_view(text).substr(0, seen_.size()) == seen_;
}

void SentenceSplitter::reset()
{
    seen_.clear();
    taken_ = 0;
    active_ = false;
}

std::vector<std::string> SentenceSplitter::cut(const std::string& text, bool complete)
{
    if (!continues(text)) {
        reset();
    }
    active_ = true;
    seen_ = text;
    const std::u32string rest = text::to_u32(std::string_view(text).substr(taken_));
    std::vector<std::string> sentences;
    std::size_t start = 0; // in `rest`, code points
    std::size_t taken_bytes = 0;
    // Counts the bytes before trimming, so that `taken_` also moves past white space and blank
    // pieces.
    const auto take = [&](std::size_t end) {
        const std::string piece = text::from_u32(std::u32string_view(rest).substr(start, end - start));
        taken_bytes += piece.size();
        if (std::string trimmed = text::trim(piece); !trimmed.empty()) {
            sentences.push_back(std::move(trimmed));
        }
        start = end;
    };
    std::size_t i = 0;
    while (i < rest.size()) {
        const char32_t c = rest[i];
        // In "3.5" a digit follows the dot, so it is no stop; in "Hi. Yes" a space follows, so it
        // is. A dot that ends the text counts only when the text is complete.
        const bool latin_stop =
            c == U'.' && (i + 1 == rest.size() ? complete : !is_latin_word_char(rest[i + 1]) && rest[i + 1] != U'.');
        // A dot followed by another is a stop whatever comes after the run: "Wait...what" gives
        // "Wait..." and "what".
        const bool stop = is_end_mark(c) || latin_stop || (c == U'.' && i + 1 < rest.size() && rest[i + 1] == U'.');
        if (!stop) {
            ++i;
            continue;
        }
        // The end is the whole run of marks and closing quotes; what follows it must be known first.
        std::size_t end = i + 1;
        while (end < rest.size() && (is_end_mark(rest[end]) || rest[end] == U'.' || is_closing(rest[end]))) {
            ++end;
        }
        // `start` stays put, so the sentence is read again next time. A partial "你好！" returns
        // nothing; once "你好！我" arrives, "你好！" is returned and `taken_` becomes 9, three bytes per
        // character.
        if (end == rest.size() && !complete) {
            break;
        }
        take(end);
        i = end;
    }
    if (complete && start < rest.size()) {
        take(rest.size());
    }
    taken_ += taken_bytes;
    return sentences;
}

} // namespace velquin
