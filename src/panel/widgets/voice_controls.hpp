#pragma once
// The voice row of the chat card: the on/off switch, the engine's voices (Chinese ones first), the pace and a
// "试听" button that speaks a sample with the chosen voice and pace. The engine is asked for its voices only once
// the row first shows, so opening the panel never waits for it.

#include "panel/config_text.hpp"
#include "voice/voice_list.hpp"

#include <QWidget>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace velquin
{

class QtVoice;

namespace panel
{

class EventLoopPoster;

class VoiceControls final : public QWidget
{
public:
    explicit VoiceControls(QWidget* parent);
    ~VoiceControls() override;

    /// Shows the saved settings (`PET_VOICE`, `PET_VOICE_NAME`, `PET_VOICE_RATE` as the file has them); what
    /// shows now counts as saved.
    void load(bool enabled, const std::string& name, const std::string& rate);
    /// The three settings as the row shows them.
    ConfigValues values() const;
    /// Something differs from what was loaded.
    bool edited() const;
    /// Runs on every change a user makes.
    std::function<void()> changed;

    /// Asks the engine for its voices on a worker (done by itself when the row first shows).
    void list_voices();
    /// The engine's answer has been shown (the voices, or the notice that there are none).
    bool voices_listed() const { return voices_listed_; }
    bool no_voice_notice_shown() const;

private:
    void showEvent(QShowEvent* event) override;
    void show_voices(const std::vector<VoiceEntry>& voices, bool usable);
    void select_name(const std::string& name);
    std::string chosen_name() const;
    double chosen_rate() const;
    void update_rate_label();
    void try_voice();

    QCheckBox* enabled_ = nullptr;
    QComboBox* voices_ = nullptr;
    QSlider* rate_ = nullptr;
    QLabel* rate_label_ = nullptr;
    QPushButton* try_ = nullptr;
    QLabel* notice_ = nullptr;
    /// Hands the worker's answer back; drops it once the row is gone.
    std::unique_ptr<EventLoopPoster> poster_;
    /// The engine for "试听", started on the first click.
    std::unique_ptr<QtVoice> engine_;
    std::vector<VoiceEntry> known_;
    /// Ready once the listing worker's engine is gone.
    std::future<void> listing_;
    bool listed_ = false;
    bool voices_listed_ = false;
    /// The name saved, kept while the list is not filled yet (or lacks the voice).
    std::string saved_name_;
    bool saved_enabled_ = false;
    int saved_rate_ = 0;
};

} // namespace panel
} // namespace velquin
