#pragma once
// The pet's voice through Qt TextToSpeech: the desktop's own engine (speech-dispatcher on Linux, the system
// voices on Windows and macOS). The engine starts the first time it is needed, so a pet with the voice off never
// connects to it.

#include "voice/voice.hpp"
#include "voice/voice_list.hpp"

#include <QLocale>
#include <QObject>
#include <QTimer>
#include <QVoice>
#include <memory>
#include <vector>

class QTextToSpeech;

namespace velquin
{

class QtVoice final : public QObject, public Voice
{
public:
    explicit QtVoice(VoiceChoice choice = {}, QObject* parent = nullptr);
    ~QtVoice() override;

    bool available() override;
    bool speak(const std::string& text) override;
    void stop() override;
    bool speaking() const override { return speaking_; }
    void choose(const VoiceChoice& choice) override;
    void on_finished(std::function<void()> callback) override { finished_ = std::move(callback); }

    /// Every voice of the engine, Chinese ones first; empty without an engine.
    std::vector<VoiceEntry> voices();
    /// The name of the voice that speaks now; empty when none can.
    std::string voice_name();

private:
    bool start_engine();
    /// Finds the chosen voice (or the default Chinese one) and sets it with the pace.
    void apply_choice();
    std::vector<std::pair<VoiceEntry, QVoice>> voices_of(const QLocale& locale);
    void on_state(int state);
    void end_utterance();

    VoiceChoice choice_;
    std::unique_ptr<QTextToSpeech> engine_;
    bool engine_tried_ = false;
    bool have_voice_ = false;
    QString voice_name_;
    bool speaking_ = false;
    /// The engine said it started the current utterance (an end reported before that belongs to a stopped one).
    bool started_ = false;
    /// An engine that never reports the end must not leave the pet talking forever.
    QTimer watchdog_;
    std::function<void()> finished_;
};

} // namespace velquin
