#pragma once
// What the pet needs from a speech engine: say one utterance, stop, and hear when it ended. The Qt adapter
// (qt_voice.hpp) is the real one; tests give a fake.

#include <functional>
#include <optional>
#include <string>

namespace velquin
{

/// Which voice speaks and how fast. An empty name means the engine's default Chinese voice.
struct VoiceChoice {
    std::string name;
    /// −1.0 (slowest) … 1.0 (fastest), 0 the engine's normal pace.
    double rate = 0.0;
    bool operator==(const VoiceChoice&) const = default;
};

/// One speech engine. Every call and every callback runs on the event-loop thread.
class Voice
{
public:
    virtual ~Voice() = default;
    /// Whether the engine can speak at all (an engine with a Chinese voice, or the named voice); absent while it is
    /// still starting. The first call (or `speak`) starts it, in the background where the platform allows, and
    /// `on_available` hears when the answer is known.
    virtual std::optional<bool> available() = 0;
    /// `callback` runs once a starting engine has started or failed.
    virtual void on_available(std::function<void()> callback) = 0;
    /// Starts saying `text`, cutting off anything still being said (while the engine starts, it waits for it).
    /// Returns false when nothing can be said (no engine or no voice); the finished callback then does not run.
    virtual bool speak(const std::string& text) = 0;
    /// Stops at once; nothing happens when nothing is being said.
    virtual void stop() = 0;
    /// An utterance is being said now.
    virtual bool speaking() const = 0;
    /// The voice and pace of what is said from now on.
    virtual void choose(const VoiceChoice& choice) = 0;
    /// `callback` runs each time an utterance ends by itself (not after `stop`), also when it failed.
    virtual void on_finished(std::function<void()> callback) = 0;
};

} // namespace velquin
