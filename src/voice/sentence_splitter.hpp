#pragma once
// Cuts a reply into sentences while it is still streaming in, so the voice can start with the first sentence as
// soon as it is complete instead of waiting for the whole answer.

#include <string>
#include <vector>

namespace velquin
{

/// Sentence ends are the Chinese and Latin end marks (。！？；… and . ! ? ;) with any closing quotes or brackets
/// after them, and line feeds. A Latin "." ends a sentence only before white space or a non-Latin character, so
/// "3.5" and "example.com" stay whole. An end mark at the very end of a partial text waits for the next
/// character: a closing quote may still follow.
class SentenceSplitter
{
public:
    /// Takes the whole reply as far as it has come (each call a longer version of the same text) and returns the
    /// sentences completed since the last call, trimmed, empty ones left out.
    std::vector<std::string> feed(const std::string& text);
    /// The reply is complete: the sentences not yet returned, the unfinished last one included.
    std::vector<std::string> finish(const std::string& text);
    /// Whether `text` is the reply fed so far, grown (or unchanged).
    bool continues(const std::string& text) const;
    /// Forgets the reply; the next `feed` starts a new one.
    void reset();
    /// Something was fed since the last reset.
    bool active() const { return active_; }

private:
    std::vector<std::string> cut(const std::string& text, bool complete);

    std::string seen_;
    /// Bytes of `seen_` already returned as sentences.
    std::size_t taken_ = 0;
    bool active_ = false;
};

} // namespace velquin
