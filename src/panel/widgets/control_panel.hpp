#pragma once
// "Velquin控制面板": the control panel's main window. It shows what the configuration and the running pet say,
// saves settings, starts and stops the pet, sends it commands, tests the AI connection and opens the memory viewer.
// Every decision lives in the panel's toolkit-free logic; this class lays out the window and wires its controls.

#include "common/clock.hpp"
#include "panel/autostart.hpp"
#include "panel/panel_config.hpp"
#include "panel/panel_paths.hpp"
#include "panel/pet_process.hpp"
#include "panel/remote_commands.hpp"
#include "panel/widgets/event_loop_poster.hpp"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

class TextSpinBox;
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
    void refresh_status();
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

    /// The "开机自动启动" switch: adds or removes the session autostart entry.
    void set_autostart(bool on);

    // Memory.
    void clear_memory();
    void view_memory();
    void open_logs();

    /// Opens a file or folder with the desktop's default application; a missing path gets an information box.
    void open_path(const std::string& path);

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
        QComboBox* reply_style = nullptr;
        QComboBox* reply_length = nullptr;
        QCheckBox* auto_chat = nullptr;
        QCheckBox* memory_enabled = nullptr;
        TextSpinBox* ai_timeout_entry = nullptr;
        QLabel* test = nullptr;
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
    void _send(const RemoteCommand& command);
    void _open_preview(const std::string& file, const char* status_prefix, const char* missing_title);
    void _save_values(const std::function<void()>& save, const char* done_message);
    std::string _stop_result_text(bool stopped) const;

    PanelServices services_;
    PanelPaths paths_;
    PanelConfig config_;
    PetProcessControl process_;
    Autostart autostart_;
    QWidget* root_ = nullptr;
    QTimer* runtime_timer_ = nullptr;
    Fields fields_;
    std::unique_ptr<WheelScroller> wheel_;
    std::unique_ptr<EventLoopPoster> poster_;
};

/// The control panel program: builds the panel for this machine and runs it; returns the exit code.
int control_panel_main(const Platform& platform);

} // namespace velquin::panel
