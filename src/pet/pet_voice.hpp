#pragma once
// The pet's voice as the controller runs it: says what the bubble shows through the voice the program gives,
// stays silent while switched off, in quiet mode and while the pet has stepped aside, and tells the controller when
// the character is talking so it can draw its talking motion.

#include "pet/config.hpp"
#include "voice/narrator.hpp"
#include "voice/voice.hpp"

#include <functional>
#include <memory>
#include <string>

namespace velquin
{

class PetVoice
{
public:
    /// `changed` runs whenever talking starts or stops (the frame loop redraws then).
    explicit PetVoice(std::function<void()> changed);
    ~PetVoice();
    PetVoice(const PetVoice&) = delete;
    PetVoice& operator=(const PetVoice&) = delete;

    /// The engine, before the controller starts; it outlives the controller. Without one the pet has no voice.
    void set_voice(Voice& voice);
    /// The settings at start and after the panel saved them.
    void configure(const VoiceSettings& settings);
    /// With the voice on, looks once whether anything can be said, and says so on the console when not (once a
    /// run). Called a moment after start, so a slow engine does not hold up the first frame.
    void check();
    /// A text appeared in the bubble; `muted` is whether the pet must be silent now.
    void bubble_shown(const std::string& text, BubbleKind kind, bool muted);
    /// Each tick: quiet mode or stepping aside began or ended.
    void update(bool muted);
    /// Something is being said or waits to be said.
    bool talking() const { return narrator_ && narrator_->talking(); }
    /// Whether `action` gives way to the talking motion while talking: the calm poses, not a played motion.
    static bool talks_over(const std::string& action);

private:
    void note_unavailable();

    std::function<void()> changed_;
    Voice* voice_ = nullptr;
    std::unique_ptr<Narrator> narrator_;
    VoiceSettings settings_;
    bool was_talking_ = false;
    bool noted_ = false;
    bool checked_ = false;
};

} // namespace velquin
