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
    std::optional<bool> available() override
    {
        ++availability_checks;
        return starting ? std::nullopt : std::optional(engine);
    }
    void on_available(std::function<void()> callback) override { available_ = std::move(callback); }
    /// A starting engine has started (or, without `engine`, failed): what waited is said, or ends unsaid.
    void started()
    {
        starting = false;
        if (waiting) {
            const std::string text = *waiting;
            waiting.reset();
            if (engine) {
                said.push_back(text);
            } else {
                finish();
            }
        }
        if (available_) {
            available_();
        }
    }
    bool speak(const std::string& text) override
    {
        if (!engine && !starting) {
            return false;
        }
        current = text;
        if (starting) {
            waiting = text; // said once the engine has started
        } else {
            said.push_back(text);
        }
        return true;
    }
    void stop() override
    {
        ++stops;
        current.reset();
        waiting.reset();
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

    /// Whether there is an engine with a voice, and whether it is still starting (then nothing is said yet).
    bool engine = true;
    bool starting = false;
    std::vector<std::string> said;
    std::optional<std::string> current;
    std::optional<std::string> waiting;
    int stops = 0;
    int availability_checks = 0;
    VoiceChoice choice;

private:
    std::function<void()> finished_;
    std::function<void()> available_;
};

} // namespace velquin::testing
