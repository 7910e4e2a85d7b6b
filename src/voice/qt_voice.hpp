#pragma once
// The pet's voice through Qt TextToSpeech: the desktop's own engine (speech-dispatcher on Linux, the system
// voices on Windows and macOS). The engine starts the first time it is needed, so a pet with the voice off never
// connects to it; on Linux it starts on a worker thread, as speech-dispatcher takes a second or more to list its
// voices and the pet must not freeze meanwhile.

#include "voice/voice.hpp"
#include "voice/voice_list.hpp"

#include <QLocale>
#include <QObject>
#include <QTimer>
#include <QVoice>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextToSpeech;

namespace velquin
{

class QtVoice final : public QObject, public Voice
{
public:
    explicit QtVoice(VoiceChoice choice = {}, QObject* parent = nullptr);
    ~QtVoice() override;

    std::optional<bool> available() override;
    void on_available(std::function<void()> callback) override { available_ = std::move(callback); }
    bool speak(const std::string& text) override;
    void stop() override;
    bool speaking() const override { return speaking_; }
    void choose(const VoiceChoice& choice) override;
    void on_finished(std::function<void()> callback) override { finished_ = std::move(callback); }

    /// Every voice of the engine, Chinese ones first; empty without an engine. Starts the engine on this thread
    /// and waits for it (the panel asks from a worker).
    std::vector<VoiceEntry> voices();
    /// The name of the voice that speaks now; empty when none can (or the engine is still starting).
    std::string voice_name() const { return voice_name_.toStdString(); }

private:
    enum class Engine { NotStarted, Starting, Started, Failed };
    /// The hand-over from the worker that starts the engine; shared, so a worker outliving this finds it gone.
    struct Handover;

    void start();
    /// Takes over an engine made (on any thread) by `make_engine`; null when there is none.
    void adopt(QTextToSpeech* engine);
    /// Finds the chosen voice (or the default Chinese one) and sets it with the pace.
    void apply_choice();
    std::vector<std::pair<VoiceEntry, QVoice>> voices_of(const QLocale& locale);
    void on_state(int state);
    void end_utterance();

    VoiceChoice choice_;
    std::unique_ptr<QTextToSpeech> engine_;
    Engine state_ = Engine::NotStarted;
    std::shared_ptr<Handover> handover_;
    bool have_voice_ = false;
    QString voice_name_;
    /// What was asked while the engine was still starting.
    std::optional<QString> waiting_;
    bool speaking_ = false;
    /// The engine said it started the current utterance (an end reported before that belongs to a stopped one).
    bool started_ = false;
    /// An engine that never reports the end must not leave the pet talking forever.
    QTimer watchdog_;
    std::function<void()> finished_;
    std::function<void()> available_;
};

} // namespace velquin
