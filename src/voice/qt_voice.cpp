#include "voice/qt_voice.hpp"

#include "common/numbers.hpp"

#include <QLocale>
#include <QTextToSpeech>
#include <algorithm>

namespace velquin
{

namespace
{

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// Long enough for any sentence at the slowest pace: a few seconds plus a generous time per character.
int watchdog_ms(const QString& text)
{
    return 4000 + 400 * static_cast<int>(text.size());
}

} // namespace

QtVoice::QtVoice(VoiceChoice choice, QObject* parent)
    : QObject(parent)
    , choice_(std::move(choice))
{
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, [this] { end_utterance(); });
}

QtVoice::~QtVoice() = default;

bool QtVoice::start_engine()
{
    if (engine_tried_) {
        return engine_ != nullptr;
    }
    engine_tried_ = true;
    if (QTextToSpeech::availableEngines().isEmpty()) {
        return false;
    }
    engine_ = std::make_unique<QTextToSpeech>();
    if (engine_->state() == QTextToSpeech::Error) {
        engine_.reset();
        return false;
    }
    // Voices are listed per locale; the engine's default locale may not be a Chinese one.
    for (const QLocale& locale : engine_->availableLocales()) {
        engine_->setLocale(locale);
        for (const QVoice& voice : engine_->availableVoices()) {
            voices_.push_back({VoiceEntry{voice.name().toStdString(), locale.name().toStdString()}, voice});
        }
    }
    connect(engine_.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        on_state(static_cast<int>(state));
    });
    apply_choice();
    return true;
}

void QtVoice::apply_choice()
{
    if (!engine_) {
        return;
    }
    std::vector<VoiceEntry> entries;
    for (const auto& [entry, voice] : voices_) {
        entries.push_back(entry);
    }
    const VoiceEntry* picked = pick_voice(entries, choice_.name);
    have_voice_ = picked != nullptr;
    voice_name_.clear();
    if (picked) {
        const auto found =
            std::find_if(voices_.begin(), voices_.end(), [picked](const auto& pair) { return pair.first == *picked; });
        engine_->setLocale(found->second.locale());
        engine_->setVoice(found->second);
        voice_name_ = found->second.name();
    }
    engine_->setRate(clamp(choice_.rate, -1.0, 1.0));
}

bool QtVoice::available()
{
    return start_engine() && have_voice_;
}

bool QtVoice::speak(const std::string& text)
{
    if (!available()) {
        return false;
    }
    if (speaking_) {
        stop();
    }
    const QString words = qs(text);
    speaking_ = true;
    started_ = false;
    watchdog_.start(watchdog_ms(words));
    engine_->say(words);
    return true;
}

void QtVoice::stop()
{
    watchdog_.stop();
    speaking_ = false;
    started_ = false;
    if (engine_) {
        engine_->stop(QTextToSpeech::BoundaryHint::Immediate);
    }
}

void QtVoice::choose(const VoiceChoice& choice)
{
    if (choice == choice_) {
        return;
    }
    choice_ = choice;
    apply_choice();
}

std::vector<VoiceEntry> QtVoice::voices()
{
    start_engine();
    std::vector<VoiceEntry> entries;
    for (const auto& [entry, voice] : voices_) {
        entries.push_back(entry);
    }
    return chinese_first(entries);
}

std::string QtVoice::voice_name()
{
    return available() ? voice_name_.toStdString() : std::string();
}

void QtVoice::on_state(int state)
{
    if (!speaking_) {
        return;
    }
    if (state == QTextToSpeech::Speaking) {
        started_ = true;
        return;
    }
    // A failed utterance ends it too, so what waits after it is not stuck.
    if ((state == QTextToSpeech::Ready && started_) || state == QTextToSpeech::Error) {
        end_utterance();
    }
}

void QtVoice::end_utterance()
{
    if (!speaking_) {
        return;
    }
    watchdog_.stop();
    speaking_ = false;
    started_ = false;
    if (finished_) {
        finished_();
    }
}

} // namespace velquin
