#include "panel/widgets/voice_controls.hpp"

#include "common/number_text.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "panel/widgets/event_loop_poster.hpp"
#include "panel/widgets/panel_fonts.hpp"
#include "panel/widgets/panel_style.hpp"
#include "voice/qt_voice.hpp"
#include "voice/voice_list.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

namespace velquin::panel
{

namespace
{

constexpr const char* NO_VOICE = "这台电脑没有可用的中文语音";
constexpr const char* SAMPLE = "你好，我是Velquin。以后我说的话，也可以念给你听。";
/// An engine may offer thousands of voices (espeak-ng: each of its voices in every language); a list that long
/// is slow to build and of no use. The Chinese ones come first, so they are always in it.
constexpr std::size_t MAX_LISTED = 300;
/// The slider works in tenths: −10 … 10 is a pace of −1.0 … 1.0.
constexpr int RATE_STEPS = 10;

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int rate_steps(const std::string& text)
{
    const auto parsed = parse_float_text(text::trim(text));
    if (!parsed || !std::isfinite(*parsed)) {
        return 0;
    }
    return static_cast<int>(std::lround(clamp(*parsed, -1.0, 1.0) * RATE_STEPS));
}

/// Tenths as the settings file keeps them: "0", "0.4", "-1.0".
std::string rate_text(int steps)
{
    if (steps == 0) {
        return "0";
    }
    const int magnitude = std::abs(steps);
    return std::string(steps < 0 ? "-" : "") + std::to_string(magnitude / RATE_STEPS) + "."
        + std::to_string(magnitude % RATE_STEPS);
}

} // namespace

VoiceControls::VoiceControls(QWidget* parent)
    : QWidget(parent)
    , poster_(std::make_unique<EventLoopPoster>(this))
{
    setStyleSheet("QWidget { background: #ffffff; }");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 0);
    outer->setSpacing(6);
    // Two lines: the switch and the pace, then the voice and its sample; one line is wider than the window.
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    outer->addLayout(first);
    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    outer->addLayout(second);

    enabled_ = new QCheckBox(QStringLiteral("说出声音"), this);
    enabled_->setFont(panel_font(10));
    enabled_->setStyleSheet("QCheckBox { color: #333333; background: #ffffff; }");
    enabled_->setToolTip("让她把气泡里的话念出来（PET_VOICE）。安静模式和全屏时不出声。");
    first->addWidget(enabled_);
    first->addSpacing(16);
    first->addWidget(make_plain_label(QStringLiteral("语速"), this));
    rate_ = new QSlider(Qt::Horizontal, this);
    rate_->setRange(-RATE_STEPS, RATE_STEPS);
    rate_->setSingleStep(1);
    rate_->setPageStep(2);
    rate_->setFixedWidth(140);
    rate_->setAccessibleName(QStringLiteral("语速"));
    rate_->setToolTip("说得慢一些还是快一些（PET_VOICE_RATE，−1 到 1）。");
    first->addWidget(rate_);
    rate_label_ = make_plain_label(QStringLiteral("正常"), this);
    rate_label_->setMinimumWidth(QFontMetrics(panel_font(10)).horizontalAdvance(QStringLiteral("快 1.0")) + 4);
    first->addWidget(rate_label_);
    first->addStretch(1);
    // On the first line, where there is room: the card keeps its height either way.
    notice_ = make_hint_label(QString::fromUtf8(NO_VOICE), this);
    notice_->setStyleSheet("QLabel { color: #b3261e; background: #ffffff; }");
    notice_->hide();
    first->addWidget(notice_);

    second->addWidget(make_plain_label(QStringLiteral("声音"), this));
    voices_ = new QComboBox(this);
    voices_->setFont(panel_font(10));
    voices_->setFocusPolicy(Qt::StrongFocus);
    voices_->setAccessibleName(QStringLiteral("语音"));
    voices_->setToolTip("用哪个声音（PET_VOICE_NAME）；“默认中文语音”用系统的第一个中文声音。");
    // Engine voice names can be long; the list opens as wide as they need, the box keeps the row's width.
    voices_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    voices_->setMinimumContentsLength(14);
    voices_->addItem(QStringLiteral("默认中文语音"), QString());
    second->addWidget(voices_, 1);
    try_ = make_card_button(QStringLiteral("试听"), 10, 12, 3, this);
    second->addWidget(try_);

    connect(enabled_, &QCheckBox::toggled, this, [this] {
        if (changed) {
            changed();
        }
    });
    connect(voices_, &QComboBox::currentIndexChanged, this, [this] {
        if (changed) {
            changed();
        }
    });
    connect(rate_, &QSlider::valueChanged, this, [this] {
        update_rate_label();
        if (changed) {
            changed();
        }
    });
    connect(try_, &QPushButton::clicked, this, [this] { try_voice(); });
}

VoiceControls::~VoiceControls()
{
    // The speech plugin's shared state goes with the program: a worker's engine must not outlive what is torn down
    // after this row. Waited for a short while only, so a speech service that hangs cannot hold the panel's end.
    if (listing_.valid()) {
        listing_.wait_for(std::chrono::seconds(3));
    }
}

void VoiceControls::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!listed_) {
        // After the window is on screen: a speech service that first has to start holds up nothing.
        QTimer::singleShot(0, this, [this] { list_voices(); });
    }
}

void VoiceControls::list_voices()
{
    if (listed_) {
        return;
    }
    listed_ = true;
    // Starting a speech engine takes a second or more (speech-dispatcher lists every voice first, and may have to
    // start): ask on a worker, with an engine of its own, so the panel never freezes.
    auto engine_gone = std::make_shared<std::promise<void>>();
    listing_ = engine_gone->get_future();
    run_detached([handle = poster_->handle(), self = this, engine_gone] {
        std::vector<VoiceEntry> voices;
        bool usable = false;
        {
            QtVoice probe;
            voices = probe.voices();
            usable = probe.available().value_or(false); // known: listing started the engine here
        }
        engine_gone->set_value();
        // The poster drops this once the row is gone.
        handle.post([self, voices = std::move(voices), usable] { self->show_voices(voices, usable); });
    });
}

void VoiceControls::show_voices(const std::vector<VoiceEntry>& voices, bool usable)
{
    known_.assign(voices.begin(), voices.begin() + static_cast<long>(std::min(voices.size(), MAX_LISTED)));
    const std::string shown = chosen_name();
    const QSignalBlocker quiet(voices_);
    voices_->clear();
    voices_->addItem(QStringLiteral("默认中文语音"), QString());
    for (const VoiceEntry& voice : known_) {
        // Qt's "C" locale stands for a language it does not know: no use naming it.
        const bool named_locale = !voice.locale.empty() && voice.locale != "C";
        voices_->addItem(qs(voice.name + (named_locale ? "（" + voice.locale + "）" : "")), qs(voice.name));
    }
    notice_->setVisible(!usable);
    try_->setEnabled(usable);
    // The switch stays usable: a voice installed later works with the setting saved now.
    select_name(shown);
    voices_listed_ = true;
}

void VoiceControls::load(bool enabled, const std::string& name, const std::string& rate)
{
    saved_enabled_ = enabled;
    saved_name_ = text::trim(name);
    saved_rate_ = rate_steps(rate);
    const QSignalBlocker block_switch(enabled_);
    const QSignalBlocker block_rate(rate_);
    enabled_->setChecked(enabled);
    rate_->setValue(saved_rate_);
    update_rate_label();
    select_name(saved_name_);
}

void VoiceControls::select_name(const std::string& name)
{
    const QSignalBlocker quiet(voices_);
    int index = voices_->findData(qs(name));
    if (index < 0) {
        // A saved voice the engine does not (yet) list stays chosen, shown as it is saved.
        voices_->addItem(qs(name + (voices_listed_ ? "（未找到）" : "")), qs(name));
        index = voices_->count() - 1;
    }
    voices_->setCurrentIndex(index);
}

std::string VoiceControls::chosen_name() const
{
    return voices_->currentData().toString().toStdString();
}

double VoiceControls::chosen_rate() const
{
    return static_cast<double>(rate_->value()) / RATE_STEPS;
}

void VoiceControls::update_rate_label()
{
    const int steps = rate_->value();
    const QString amount = QString::number(std::abs(steps) / static_cast<double>(RATE_STEPS), 'f', 1);
    rate_label_->setText(steps == 0 ? QStringLiteral("正常") : (steps < 0 ? "慢 " : "快 ") + amount);
}

ConfigValues VoiceControls::values() const
{
    return {{"PET_VOICE", enabled_->isChecked() ? "true" : "false"},
        {"PET_VOICE_NAME", chosen_name()},
        {"PET_VOICE_RATE", rate_text(rate_->value())}};
}

bool VoiceControls::no_voice_notice_shown() const
{
    return !notice_->isHidden();
}

bool VoiceControls::edited() const
{
    return enabled_->isChecked() != saved_enabled_ || chosen_name() != saved_name_ || rate_->value() != saved_rate_;
}

void VoiceControls::try_voice()
{
    if (!engine_) {
        engine_ = std::make_unique<QtVoice>();
    }
    engine_->choose({chosen_name(), chosen_rate()});
    engine_->speak(SAMPLE);
}

} // namespace velquin::panel
