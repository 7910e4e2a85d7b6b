#pragma once
// "Velquin控制面板": the control panel's main window. It shows what the configuration and the running pet say,
// saves settings, starts and stops the pet, sends it commands, tests the AI connection and opens the memory viewer.
// Every decision lives in the panel's toolkit-free logic; this class lays out the window and wires its controls.

#include "common/clock.hpp"
#include "panel/autostart.hpp"
#include "panel/command_outbox.hpp"
#include "panel/config_text.hpp"
#include "panel/panel_config.hpp"
#include "panel/panel_paths.hpp"
#include "panel/pet_process.hpp"
#include "panel/remote_commands.hpp"
#include "panel/status_text.hpp"
#include "panel/widgets/event_loop_poster.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QApplication;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;

namespace velquin::panel
{

class FittedLabel;
class MemoryLineWatch;
struct PanelSnapshot;
class TextSpinBox;
class VoiceControls;
class WheelScroller;

/// What the panel needs from the machine; tests replace the parts that start processes or block.
struct PanelServices {
    Platform platform;
    std::shared_ptr<const Clock> clock;
    ProcessHooks process;
    /// Runs blocking work away from the event loop (a detached thread by default).
    std::function<void(std::function<void()>)> run_worker;
};

/// The real machine.
PanelServices system_panel_services(Platform platform);

class ControlPanel : public QObject
{
public:
    explicit ControlPanel(PanelServices services);
    ~ControlPanel() override;

    /// Runs the event loop until the main window is closed; returns the loop's result.
    int run();

    QWidget* root() const { return root_; }
    const PanelPaths& paths() const { return paths_; }
    const PanelConfig& config() const { return config_; }

    // Information and status lines.
    /// Re-reads everything and resets every form field (unsaved edits included).
    void refresh_status();
    /// "刷新状态": asks first when a card holds unsaved edits.
    void refresh_from_button();
    void _refresh_runtime_status();
    std::string _runtime_status_text() const;

    // Pet process.
    void start_pet();
    void stop_pet();
    void restart_pet();

    // Settings.
    void set_api_key();
    void clear_api_key();
    void save_appearance();
    void reset_position();
    void save_chat_settings();

    // Commands to the running pet and the preview tool.
    void send_chat_to_pet();
    void open_pet_chat_entry();
    void set_runtime_mode(const std::string& mode);
    void test_pet_action(const std::string& action);
    void test_pet_sequence(const std::string& sequence);
    void test_wait_motion(const std::string& reaction);
    void test_reply_motion(const std::string& reaction);
    void open_action_preview();
    void open_sequence_preview();
    void open_chat_motion_preview();
    void open_transition_preview();
    void open_action_report();
    void generate_action_preview();

    // AI tests.
    void test_ai();
    void test_one_reply();
    /// The chooser's preset fills the address and model fields ("自定义" leaves them as they are).
    void apply_ai_preset();

    /// The "开机自动启动" switch: adds or removes the session autostart entry.
    void set_autostart(bool on);

    // Memory.
    void clear_memory();
    void view_memory();
    void open_logs();

    /// Opens a file or folder with the desktop's default application; a missing path gets an information box,
    /// a desktop without an opener an error box. `on_opened` runs once the opener was started.
    void open_path(const std::string& path, const std::function<void()>& on_opened = {});

    // The bound values, as the widgets show them.
    QString status_var() const;
    QString runtime_var() const;
    QString ai_var() const;
    QString chat_var() const;
    QString memory_var() const;
    QString test_var() const;
    void set_test_var(const QString& text);

    // The dialogs, replaceable so that tests can answer them; by default boxes owned by the main window.
    std::function<bool(const QString& title, const QString& question)> ask_yes_no;
    /// Text input; absent when cancelled. `password` shows "*" for every typed character.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, bool password)> ask_text;
    std::function<void(const QString& title, const QString& text)> inform;
    std::function<void(const QString& title, const QString& text)> show_error;
    /// A question with its own buttons; returns the index of the one pressed, -1 when the box was closed.
    /// `default_index` is the button Return presses.
    std::function<int(const QString& title, const QString& text, const QStringList& buttons, int default_index)>
        ask_choice;

    /// Whether a pet wrote its status within the last 10 s.
    bool pet_running() const;
    /// Whether the card holds edits not saved yet (its title then carries a mark).
    bool appearance_dirty() const;
    bool chat_dirty() const;

    /// Widgets that tests and the scrolling code reach.
    struct Fields {
        QLabel* status = nullptr;
        QLabel* runtime = nullptr;
        QLabel* ai = nullptr;
        QLabel* chat = nullptr;
        QLabel* memory = nullptr;
        QCheckBox* autostart = nullptr;
        TextSpinBox* size_entry = nullptr;
        TextSpinBox* opacity_entry = nullptr;
        QCheckBox* topmost = nullptr;
        QComboBox* activity = nullptr;
        QComboBox* motion_detail = nullptr;
        QCheckBox* auto_big_action = nullptr;
        QCheckBox* idle_breathe = nullptr;
        QCheckBox* idle_life = nullptr;
        QCheckBox* free_roam = nullptr;
        QComboBox* reply_style = nullptr;
        QComboBox* reply_length = nullptr;
        QCheckBox* auto_chat = nullptr;
        QCheckBox* memory_enabled = nullptr;
        TextSpinBox* ai_timeout_entry = nullptr;
        QLabel* test = nullptr;
        /// The latest result, pinned below the scrolling area whatever its position.
        FittedLabel* pinned = nullptr;
        /// "配置文件有误：…" above the scrolling area; hidden while the file reads fine.
        QLabel* config_banner = nullptr;
        QLabel* appearance_title = nullptr;
        QLabel* chat_title = nullptr;
        /// Known services that fill the address and model; shows the one the address names, else "自定义".
        QComboBox* ai_preset = nullptr;
        QLineEdit* ai_base_url = nullptr;
        QLineEdit* ai_model = nullptr;
        /// `AI_STREAM`: the reply shows as it is written.
        QCheckBox* ai_stream = nullptr;
        panel::VoiceControls* voice = nullptr;
        QLineEdit* quick_chat_entry = nullptr;
        QScrollArea* scroll = nullptr;
    };
    const Fields& fields() const { return fields_; }
    /// The button showing `text` (the first one), or nullptr.
    QPushButton* button(const QString& text) const;

private:
    void _build_ui();
    QWidget* _build_info_card();
    QWidget* _build_action_grid();
    QWidget* _build_appearance_card();
    QWidget* _build_chat_card();
    QWidget* _build_status_card();
    QWidget* _build_footer();
    void _schedule_runtime_refresh();
    enum class Reset { All, Appearance, Chat };
    /// Reads the files the cards show (a large configuration on a worker) and shows them.
    void _refresh(Reset reset);
    void _show_snapshot(const PanelSnapshot& snapshot, Reset reset);
    void _update_dirty_marks();
    /// Shows `text` in the pinned line and the history, then the box.
    void _inform(const QString& title, const QString& text);
    void _fail(const QString& title, const QString& text);
    /// Before any save over a file the pet would refuse: asks about the backup and keeps it. False: do not save.
    bool _confirm_config_repair();
    /// Sends through the outbox; refused with no pet running. `on_written` runs once the file holds it.
    /// True when the command was written or queued.
    bool _send(const RemoteCommand& command, std::function<void()> on_written = {});
    void _poll_outbox();
    /// After a save: tells a running pet to apply `keys` and shows its answer.
    void _apply_saved(const ConfigValues& keys, const std::string& saved_text);
    void _watch_apply_answer();
    void _open_preview(const std::string& file, const char* status_prefix, const char* missing_title);
    /// Runs `save`; false (after the box) when it failed.
    bool _save_values(const std::function<void()>& save);
    std::string _stop_result_text(bool stopped) const;

    PanelServices services_;
    PanelPaths paths_;
    PanelConfig config_;
    PetProcessControl process_;
    Autostart autostart_;
    QWidget* root_ = nullptr;
    QTimer* runtime_timer_ = nullptr;
    CommandOutbox outbox_;
    QTimer* outbox_timer_ = nullptr;
    std::function<void()> on_outbox_written_;
    std::string outbox_success_;
    QTimer* answer_timer_ = nullptr;
    double answer_for_ = 0.0;
    int answer_checks_ = 0;
    std::string answer_prefix_;
    /// What the cards showed after their last reset, to tell unsaved edits.
    PanelSettings shown_;
    std::string shown_base_url_;
    std::string shown_model_;
    bool shown_stream_ = true;
    /// The chooser follows the address field to the preset it names.
    void _follow_ai_address();
    QStringList history_;
    Fields fields_;
    std::unique_ptr<WheelScroller> wheel_;
    std::unique_ptr<EventLoopPoster> poster_;
    /// The resets asked for while a large configuration is read; the newest read shows them all.
    std::optional<Reset> pending_reset_;
    std::uint64_t snapshot_reads_ = 0;
    MemoryLineWatch* memory_watch_ = nullptr;
};

/// The control panel program: builds the panel for this machine and runs it; returns the exit code.
int control_panel_main(const Platform& platform);

} // namespace velquin::panel
