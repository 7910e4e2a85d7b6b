#pragma once
// A speech engine that records what it was asked to say; the test ends each utterance by hand.

#include "voice/voice.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin::testing
{

class FakeVoice final : public Voice
{
public:
    bool available() override
    {
        ++availability_checks;
        return engine;
    }
    bool speak(const std::string& text) override
    {
        if (!engine) {
            return false;
        }
        said.push_back(text);
        current = text;
        return true;
    }
    void stop() override
    {
        ++stops;
        current.reset();
    }
    bool speaking() const override { return current.has_value(); }
    void choose(const VoiceChoice& c) override { choice = c; }
    void on_finished(std::function<void()> callback) override { finished_ = std::move(callback); }

    /// The utterance being said ends by itself.
    void finish()
    {
        current.reset();
        if (finished_) {
            finished_();
        }
    }
    /// Ends utterances until nothing is said any more; returns how many ended.
    int finish_all()
    {
        int ended = 0;
        while (current && ended < 1000) {
            finish();
            ++ended;
        }
        return ended;
    }

    /// Whether there is an engine with a voice.
    bool engine = true;
    std::vector<std::string> said;
    std::optional<std::string> current;
    int stops = 0;
    int availability_checks = 0;
    VoiceChoice choice;

private:
    std::function<void()> finished_;
};

} // namespace velquin::testing
