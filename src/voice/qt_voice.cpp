#include "voice/qt_voice.hpp"

#include "common/numbers.hpp"
#include "common/text.hpp"

#include <QLocale>
#include <QTextToSpeech>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <thread>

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

/// Makes an engine on the calling thread; null without one. An engine without a voice for the system's locale
/// reports a configuration error at once (speech-dispatcher under zh_CN, whose Mandarin voice Qt files under the
/// "C" locale), yet speaks with a voice set by hand: only a failure to start counts.
QTextToSpeech* make_engine()
{
    if (QTextToSpeech::availableEngines().isEmpty()) {
        return nullptr;
    }
    auto engine = std::make_unique<QTextToSpeech>();
    if (engine->state() == QTextToSpeech::Error && engine->errorReason() != QTextToSpeech::ErrorReason::Configuration) {
        return nullptr;
    }
    return engine.release();
}

} // namespace

struct QtVoice::Handover {
    std::mutex mutex;
    QtVoice* voice = nullptr;
};

QtVoice::QtVoice(VoiceChoice choice, QObject* parent)
    : QObject(parent)
    , choice_(std::move(choice))
    , handover_(std::make_shared<Handover>())
{
    handover_->voice = this;
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, [this] { end_utterance(); });
}

QtVoice::~QtVoice()
{
    const std::lock_guard<std::mutex> lock(handover_->mutex);
    handover_->voice = nullptr;
}

void QtVoice::start()
{
    if (state_ != Engine::NotStarted) {
        return;
    }
#if defined(Q_OS_LINUX)
    state_ = Engine::Starting;
    // The engine moves to this thread once made; a voice gone by then leaves it to the worker to delete.
    QThread* home = thread();
    std::thread([handover = handover_, home] {
        QTextToSpeech* engine = make_engine();
        if (engine) {
            engine->moveToThread(home);
        }
        const std::lock_guard<std::mutex> lock(handover->mutex);
        if (!handover->voice) {
            if (engine) {
                engine->deleteLater(); // it lives on the voice's thread now
            }
            return;
        }
        QMetaObject::invokeMethod(
            handover->voice, [voice = handover->voice, engine] { voice->adopt(engine); }, Qt::QueuedConnection);
    }).detach();
#else
    // The system engines of Windows and macOS belong to the thread that made them, and start quickly.
    state_ = Engine::Starting;
    adopt(make_engine());
#endif
}

void QtVoice::adopt(QTextToSpeech* engine)
{
    engine_.reset(engine);
    state_ = engine_ ? Engine::Started : Engine::Failed;
    if (engine_) {
        connect(engine_.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            on_state(static_cast<int>(state));
        });
        apply_choice();
    }
    if (waiting_) {
        const QString words = *waiting_;
        waiting_.reset();
        if (have_voice_) {
            watchdog_.start(watchdog_ms(words));
            engine_->say(words);
        } else {
            end_utterance(); // nothing can be said: what waits after it learns so at once
        }
    }
    if (available_) {
        available_();
    }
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

std::optional<bool> QtVoice::available()
{
    start();
    if (state_ == Engine::Starting) {
        return std::nullopt;
    }
    return state_ == Engine::Started && have_voice_;
}

bool QtVoice::speak(const std::string& text)
{
    start();
    if (state_ == Engine::Failed || (state_ == Engine::Started && !have_voice_)) {
        return false;
    }
    if (speaking_) {
        stop();
    }
    const QString words = qs(text);
    speaking_ = true;
    started_ = false;
    if (state_ == Engine::Starting) {
        waiting_ = words;
        return true;
    }
    watchdog_.start(watchdog_ms(words));
    engine_->say(words);
    return true;
}

void QtVoice::stop()
{
    watchdog_.stop();
    waiting_.reset();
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
    if (state_ == Engine::NotStarted) {
        state_ = Engine::Starting;
        adopt(make_engine());
    }
    if (!engine_) {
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
