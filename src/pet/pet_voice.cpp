/*
 * Passes bubble texts to a Narrator and reports through a callback when talking starts or stops.
 * New settings, ticks, shown bubbles and the narrator's own callback all end in update(), which
 * compares talking() with the last reported state, so changed_ runs only on a flip. Until
 * set_voice() has run there is no narrator, and a bubble passes without sound.
 */
#include "pet/pet_voice.hpp"

#include "common/console.hpp"

#include <set>

namespace velquin
{

PetVoice::PetVoice(std::function<void()> changed)
    : changed_(std::move(changed))
{
}

PetVoice::~PetVoice()
{
    // check() may have left a callback holding `this` in the engine, which outlives this object.
    if (voice_) {
        voice_->on_available(nullptr);
    }
}

void PetVoice::set_voice(Voice& voice)
{
    voice_ = &voice;
    // After each sentence the picture learns whether talking goes on.
    narrator_ = std::make_unique<Narrator>(voice, [this] { update(narrator_->muted()); });
    // Passing settings_ itself leaves switched_on false, so the new narrator gets the stored
    // settings without a check().
    configure(settings_);
}

void PetVoice::configure(const VoiceSettings& settings)
{
    // Compared before settings_ is overwritten, or the switch would go unnoticed.
    const bool switched_on = settings.enabled && !settings_.enabled;
    settings_ = settings;
    if (voice_) {
        voice_->choose({settings.name, settings.rate});
    }
    if (narrator_) {
        narrator_->set_enabled(settings.enabled);
    }
    if (switched_on && checked_) {
        check();
    }
    update(narrator_ && narrator_->muted());
}

void PetVoice::check()
{
    checked_ = true;
    if (!settings_.enabled) {
        return;
    }
    if (!voice_) {
        note_unavailable();
        return;
    }
    const std::optional<bool> usable = voice_->available();
    if (!usable) {
        voice_->on_available([this] { check(); }); // the engine is still starting
    } else if (!*usable) {
        note_unavailable();
    }
}

void PetVoice::note_unavailable()
{
    if (noted_) {
        return;
    }
    noted_ = true;
    console::info("[语音] 这台电脑没有可用的中文语音，说话只显示在气泡里。");
}

void PetVoice::bubble_shown(const std::string& text, BubbleKind kind, bool muted)
{
    if (!narrator_) {
        return;
    }
    narrator_->set_muted(muted);
    narrator_->bubble_shown(text, kind);
    // An engine still starting gives an empty optional, which is not equal to false, so it is not
    // reported as missing.
    if (settings_.enabled && !muted && is_spoken(kind, text) && voice_->available() == false) {
        note_unavailable();
    }
    update(muted);
}

void PetVoice::update(bool muted)
{
    if (narrator_ && narrator_->muted() != muted) {
        narrator_->set_muted(muted);
    }
    if (talking() != was_talking_) {
        was_talking_ = talking();
        if (changed_) {
            changed_();
        }
    }
}

bool PetVoice::talks_over(const std::string& action)
{
    static const std::set<std::string, std::less<>> calm = {
        "rest", "look", "glance", "mouse_watch", "breathe", "idle", "talk"};
    return calm.count(action) > 0;
}

} // namespace velquin
