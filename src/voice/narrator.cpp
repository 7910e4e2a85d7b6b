/*
 * Turns bubble texts into a queue of sentences and feeds the voice one at a time. bubble_shown
 * passes a text through the splitter, add queues what is speakable, and the voice's finished
 * callback pulls the next sentence through speak_next.
 */
#include "voice/narrator.hpp"

namespace velquin
{

Narrator::Narrator(Voice& voice, std::function<void()> after_utterance)
    : voice_(voice)
    , after_utterance_(std::move(after_utterance))
{
    voice_.on_finished([this] {
        speak_next();
        if (after_utterance_) {
            after_utterance_();
        }
    });
}

Narrator::~Narrator()
{
    // The callback captures `this`, and the voice lives on after the narrator.
    voice_.on_finished(nullptr);
}

void Narrator::bubble_shown(const std::string& text, BubbleKind kind)
{
    const bool goes_on = kind != BubbleKind::Echo && splitter_.continues(text);
    if (!goes_on) {
        stop();
    }
    if (silent() || !is_spoken(kind, text)) {
        splitter_.reset();
        return;
    }
    // finish also resets the splitter, so the next bubble counts as a new text and stops this one.
    add(kind == BubbleKind::Partial ? splitter_.feed(text) : splitter_.finish(text));
}

void Narrator::set_enabled(bool enabled)
{
    enabled_ = enabled;
    if (silent()) {
        stop();
    }
}

void Narrator::set_muted(bool muted)
{
    muted_ = muted;
    if (silent()) {
        stop();
    }
}

void Narrator::stop()
{
    queue_.clear();
    splitter_.reset();
    if (voice_.speaking()) {
        voice_.stop();
    }
}

void Narrator::add(const std::vector<std::string>& sentences)
{
    for (const std::string& sentence : sentences) {
        if (std::string words = speakable(sentence); !words.empty()) {
            queue_.push_back(std::move(words));
        }
    }
    // While the voice is busy its finished callback drains the queue; speaking here would cut off
    // the current sentence.
    if (!voice_.speaking()) {
        speak_next();
    }
}

void Narrator::speak_next()
{
    while (!queue_.empty() && !silent()) {
        const std::string next = std::move(queue_.front());
        queue_.pop_front();
        if (voice_.speak(next)) {
            return;
        }
        // The engine cannot say anything now: the rest would fail the same way.
        queue_.clear();
    }
}

} // namespace velquin
