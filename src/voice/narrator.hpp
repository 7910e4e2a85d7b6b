#pragma once
// What the pet says aloud: each bubble text as it appears, cut into sentences and handed to the voice one at a
// time (an engine cuts off what it says when given something new, so the queue is ours).

#include "voice/sentence_splitter.hpp"
#include "voice/spoken_text.hpp"
#include "voice/voice.hpp"

#include <deque>
#include <functional>
#include <string>

namespace velquin
{

class Narrator
{
public:
    /// Speaks through `voice`, which outlives this; takes over its finished callback. `after_utterance` runs after
    /// each utterance that ended by itself, once the next one (if any) has started.
    explicit Narrator(Voice& voice, std::function<void()> after_utterance = {});
    ~Narrator();
    Narrator(const Narrator&) = delete;
    Narrator& operator=(const Narrator&) = delete;

    /// A text appeared in the bubble. A new text stops what is being said; a streamed reply that grew (or the
    /// finished reply that ends it) goes on where it was, adding the sentences completed since.
    void bubble_shown(const std::string& text, BubbleKind kind);
    /// Switched off or muted (quiet mode, stepped aside): silent at once and until switched on and unmuted; texts
    /// shown meanwhile are not said later.
    void set_enabled(bool enabled);
    void set_muted(bool muted);
    bool enabled() const { return enabled_; }
    bool muted() const { return muted_; }
    /// Stops talking and forgets what was still to be said.
    void stop();
    /// Something is being said or waits to be said.
    bool talking() const { return voice_.speaking() || !queue_.empty(); }
    /// Sentences still waiting after the one being said.
    const std::deque<std::string>& waiting() const { return queue_; }

private:
    bool silent() const { return !enabled_ || muted_; }
    void add(const std::vector<std::string>& sentences);
    void speak_next();

    Voice& voice_;
    std::function<void()> after_utterance_;
    SentenceSplitter splitter_;
    std::deque<std::string> queue_;
    bool enabled_ = false;
    bool muted_ = false;
};

} // namespace velquin
