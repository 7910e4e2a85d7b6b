#pragma once
// Which bubble texts the pet says aloud, and the words of them a speech engine should get.

#include <string>

namespace velquin
{

/// Where a bubble text comes from, as far as the voice cares.
enum class BubbleKind {
    /// The pet's own words: replies, greetings, idle lines, reminders, answers to clicks and commands.
    Line,
    /// A reply still streaming in: only its finished sentences are said; the `Line` that ends it says the rest.
    Partial,
    /// The echo of what the user typed: never said back.
    Echo,
};

/// Whether a text of `kind` is said at all. Debug lines (the action inspection's captions) never are.
bool is_spoken(BubbleKind kind, const std::string& text);

/// The words of a sentence as the engine should get them: without emoji and other pictographs (engines read
/// their names aloud) and the mark of a cut-off reply, white space collapsed; empty when nothing is left worth
/// saying (only punctuation or symbols).
std::string speakable(const std::string& sentence);

} // namespace velquin
