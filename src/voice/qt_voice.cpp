#include "voice/qt_voice.hpp"

#include "common/numbers.hpp"
#include "common/text.hpp"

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
    // An engine without a voice for the system's locale reports a configuration error at once (speech-dispatcher
    // under zh_CN, whose Mandarin voice Qt files under the "C" locale), yet speaks with a voice set by hand.
    if (engine_->state() == QTextToSpeech::Error
        && engine_->errorReason() != QTextToSpeech::ErrorReason::Configuration) {
        engine_.reset();
        return false;
    }
    connect(engine_.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        on_state(static_cast<int>(state));
    });
    apply_choice();
    return true;
}

std::vector<std::pair<VoiceEntry, QVoice>> QtVoice::voices_of(const QLocale& locale)
{
    std::vector<std::pair<VoiceEntry, QVoice>> found;
    engine_->setLocale(locale);
    for (const QVoice& voice : engine_->availableVoices()) {
        found.push_back({VoiceEntry{voice.name().toStdString(), locale.name().toStdString()}, voice});
    }
    return found;
}

void QtVoice::apply_choice()
{
    if (!engine_) {
        return;
    }
    // Listing every voice takes a second with some engines (one query per locale): look where the choice can be.
    // Chinese voices sit under a Chinese locale or, when the engine's language code is one Qt does not know,
    // under the "C" locale; a named voice may be anywhere.
    std::vector<std::pair<VoiceEntry, QVoice>> candidates;
    std::vector<QLocale> rest;
    for (const QLocale& locale : engine_->availableLocales()) {
        const bool likely = locale.language() == QLocale::Chinese || locale.language() == QLocale::Cantonese
            || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage;
        if (likely) {
            const auto found = voices_of(locale);
            candidates.insert(candidates.end(), found.begin(), found.end());
        } else {
            rest.push_back(locale);
        }
    }
    const auto pick = [&candidates](const std::string& name) -> const std::pair<VoiceEntry, QVoice>* {
        std::vector<VoiceEntry> entries;
        for (const auto& candidate : candidates) {
            entries.push_back(candidate.first);
        }
        const VoiceEntry* picked = pick_voice(entries, name);
        return picked ? &candidates[static_cast<std::size_t>(picked - entries.data())] : nullptr;
    };
    const std::string wanted = text::trim(choice_.name);
    const std::pair<VoiceEntry, QVoice>* chosen = pick(wanted);
    if (!wanted.empty() && (!chosen || chosen->first.name != wanted)) {
        for (const QLocale& locale : rest) {
            for (const auto& found : voices_of(locale)) {
                if (found.first.name == wanted) {
                    candidates.push_back(found);
                    chosen = &candidates.back();
                    break;
                }
            }
            if (chosen && chosen->first.name == wanted) {
                break;
            }
        }
    }
    have_voice_ = chosen != nullptr;
    voice_name_.clear();
    if (chosen) {
        engine_->setLocale(chosen->second.locale());
        engine_->setVoice(chosen->second);
        voice_name_ = chosen->second.name();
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
    std::vector<VoiceEntry> entries;
    if (!start_engine()) {
        return entries;
    }
    const QLocale speaking = engine_->locale();
    for (const QLocale& locale : engine_->availableLocales()) {
        for (const auto& found : voices_of(locale)) {
            entries.push_back(found.first);
        }
    }
    // Listing moved the engine's locale; the chosen voice speaks on.
    engine_->setLocale(speaking);
    if (have_voice_) {
        apply_choice();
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
