// The operations behind the panel's controls. Blocking work runs on a worker that posts its result back.

#include "channel/command_file.hpp"
#include "channel/status_record.hpp"
#include "common/atomic_file.hpp"
#include "common/log_file.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"
#include "panel/action_preview.hpp"
#include "panel/ai_connection_test.hpp"
#include "panel/ai_presets.hpp"
#include "panel/config_problem.hpp"
#include "panel/desktop_open.hpp"
#include "panel/log_choice.hpp"
#include "panel/memory_edits.hpp"
#include "panel/panel_labels.hpp"
#include "panel/panel_snapshot.hpp"
#include "panel/settings_actions.hpp"
#include "panel/status_text.hpp"
#include "panel/widgets/control_panel.hpp"
#include "panel/widgets/memory_line_watch.hpp"
#include "panel/widgets/memory_viewer.hpp"
#include "panel/widgets/panel_style.hpp"
#include "panel/widgets/text_spin_box.hpp"
#include "panel/widgets/voice_controls.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

// Both directions treat the bytes as UTF-8, so Chinese text from the configuration, the status
// file and the literals here survives the trip through qs and str unchanged.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string str(const QString& text)
{
    return text.toStdString();
}

// Uses the overload that fills an error code, so a path that cannot be examined counts as missing
// instead of throwing. Callers outside a try block depend on that, and generate_action_preview
// hands this function to preview_message as its file check.
bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

QString panel_title()
{
    return qs(std::string(APP_NAME) + "控制面板");
}

/// A reason for a person: a message that is already Chinese stays; a library's English one gets the Chinese
/// sentence in front and stays in brackets for a bug report.
QString reason(const std::string& raw, const char* sentence)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xE6 would be negative there and
    // pass as ASCII. An empty message also counts as ASCII, so it ends up as the bare sentence
    // below.
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        return qs(raw);
    }
    // For example "Permission denied" becomes the sentence followed by （Permission denied）. With
    // an empty sentence, as open_path passes, only the bracketed part is left.
    return QString::fromUtf8(sentence) + (raw.empty() ? QString() : "（" + qs(raw) + "）");
}

/// Whether the opener can be found at all: without it the desktop cannot open anything.
bool opener_available(const Platform& platform, const std::string& program)
{
    // A name with a slash is a path of its own and is checked directly instead of being searched
    // for in PATH. On Windows the answer is true without a look at the disk.
    if (platform.os == OsKind::Windows || program.find('/') != std::string::npos) {
        return platform.os == OsKind::Windows || exists(program);
    }
    const std::string path = platform.env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) the first colon is at 8, giving "/usr/bin" and start 9.
    // The next search finds none, so min() turns npos into 13, giving "/bin" and start 14, which
    // ends the loop. The min() also keeps start from wrapping around after the last folder.
    while (start <= path.size()) {
        const std::size_t colon = std::min(path.find(':', start), path.size());
        const std::string folder = path.substr(start, colon - start);
        // Empty entries, as in "/bin::/usr/bin", are skipped rather than read as the current
        // folder. X_OK asks whether this user may execute the file, so one that merely exists does
        // not count.
        if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0) {
            return true;
        }
        start = colon + 1;
    }
    return false;
}

// Selects by the visible text. A label the menu does not hold leaves the selection as it was,
// because index -1 would blank the box.
void select_label(QComboBox* menu, const std::string& label)
{
    const int index = menu->findText(qs(label));
    if (index >= 0) {
        menu->setCurrentIndex(index);
    }
}

} // namespace

std::string ControlPanel::_runtime_status_text() const
{
    return runtime_status_text(paths_.pet_status_file(), services_.clock->now());
}

// Touches the runtime line alone and reads no configuration, so it can be repeated at any time
// without disturbing edits in the cards.
void ControlPanel::_refresh_runtime_status()
{
    set_line_text(fields_.runtime, qs(_runtime_status_text()));
}

// Judges by the pet's status file, not by a process: the file must be readable and its stamp at
// most 10.0 s old. A pet that has just ended therefore still counts as running until its last
// stamp has aged past that.
bool ControlPanel::pet_running() const
{
    const StatusReading status = read_runtime_status(paths_.pet_status_file());
    return status.outcome == StatusReading::Outcome::Read && services_.clock->now() - status.updated_at <= 10.0;
}

void ControlPanel::refresh_status()
{
    _refresh(Reset::All);
}

void ControlPanel::refresh_from_button()
{
    // Both cards are checked because Reset::All below overwrites both. Without edits no question
    // is asked.
    if ((appearance_dirty() || chat_dirty())
        && !ask_yes_no("刷新状态", "有还没保存的修改，刷新会用配置文件里的值把它们换掉。要丢掉这些修改吗？")) {
        set_test_var("没有刷新，修改都还在。保存后再刷新，或者刷新时选“是”丢掉修改。");
        return;
    }
    _refresh(Reset::All);
    set_test_var("已刷新：显示的是配置文件和Velquin现在的状态。");
}

// Small files are read and shown before this returns. A large one goes to a worker, and the cards
// keep their old contents until the snapshot arrives, so callers must not assume that the fields
// are already reset.
void ControlPanel::_refresh(Reset reset)
{
    _refresh_runtime_status();
    // While a read is pending, even a file that has become small again takes the worker path.
    // Shown directly, it would leave the earlier read pending, and that older snapshot would then
    // overwrite the newer one.
    if (!slow_to_read(paths_.CONFIG_PATH()) && !pending_reset_) {
        _show_snapshot(read_panel_snapshot(config_), reset);
        return;
    }
    // A large configuration is read on a worker and shown when it arrives; resets asked for meanwhile add up.
    pending_reset_ = !pending_reset_ || *pending_reset_ == reset ? reset : Reset::All;
    // Each request gets its own number. If reads 1 and 2 overlap, result 1 finds snapshot_reads_
    // at 2 and is dropped, and result 2 shows the combined reset: Appearance followed by Chat has
    // become All by then.
    const std::uint64_t read_number = ++snapshot_reads_;
    const auto post = poster_->handle();
    const auto paths = std::make_shared<const PanelPaths>(paths_);
    // The worker builds its own PanelConfig from the copied paths and leaves the members alone.
    // snapshot_reads_ and pending_reset_ are touched only in the posted closure and in _refresh
    // itself, so they need no lock.
    services_.run_worker([this, post, paths, read_number] {
        auto snapshot = std::make_shared<const PanelSnapshot>(read_panel_snapshot(PanelConfig(*paths)));
        post.post([this, snapshot, read_number] {
            if (read_number != snapshot_reads_ || !pending_reset_) {
                return; // a newer read is on its way
            }
            const Reset due = *pending_reset_;
            // Cleared before showing, so that the next _refresh may take the direct path again.
            pending_reset_.reset();
            _show_snapshot(*snapshot, due);
        });
    });
}

// Fills the information lines whatever the reset, then only the fields of the cards being reset,
// and finally records those values in shown_ as the baseline for the dirty checks. The baseline
// has to change together with the fields, or a card would look edited right after a refresh.
void ControlPanel::_show_snapshot(const PanelSnapshot& snapshot, Reset reset)
{
    const PanelSettings& s = snapshot.settings;
    set_line_text(fields_.status, qs(appearance_line(s)));
    fields_.ai->setText(qs(ai_line(s)));
    set_line_text(fields_.chat, qs(chat_line(s)));
    // Created on the first snapshot, since it needs the memory label to exist, and reused
    // afterwards. It is a child of the panel and gets the worker hook for its own work.
    if (!memory_watch_) {
        memory_watch_ = new MemoryLineWatch(fields_.memory, services_.run_worker, this);
    }
    memory_watch_->show(snapshot.memory_path);

    if (reset != Reset::Chat) {
        fields_.size_entry->set_value_text(qs(s.size));
        fields_.opacity_entry->set_value_text(QString::number(s.opacity));
        fields_.topmost->setChecked(s.topmost);
        select_label(fields_.activity, label_of(ACTIVITY_LABELS(), s.activity_mode));
        select_label(fields_.motion_detail, label_of(MOTION_DETAIL_LABELS(), s.motion_detail));
        fields_.auto_big_action->setChecked(s.auto_big_actions);
        fields_.idle_breathe->setChecked(s.idle_breathe);
        fields_.idle_life->setChecked(s.idle_life);
        fields_.free_roam->setChecked(s.free_roam);
    }
    const AiEndpoint& endpoint = snapshot.endpoint;
    if (reset != Reset::Appearance) {
        select_label(fields_.reply_style, label_of(REPLY_STYLE_LABELS(), s.reply_style));
        select_label(fields_.reply_length, label_of(REPLY_LENGTH_LABELS(), s.reply_length));
        fields_.auto_chat->setChecked(s.auto_chat);
        fields_.memory_enabled->setChecked(s.memory_enabled);
        fields_.ai_timeout_entry->set_value_text(QString::number(s.ai_timeout));
        fields_.ai_base_url->setText(qs(endpoint.base_url));
        fields_.ai_model->setText(qs(endpoint.model));
        fields_.voice->load(snapshot.voice, snapshot.voice_name, snapshot.voice_rate);
        fields_.ai_stream->setChecked(snapshot.stream);
    }
    // The switch shows what the autostart entry says, not a configuration value, so it is updated
    // on each reset and takes no part in the dirty checks.
    fields_.autostart->setChecked(autostart_.enabled());
    // What the cards show now counts as saved; a card reset keeps the other card's edits.
    const PanelSettings before = shown_;
    // Takes over the whole snapshot, then puts back the baseline of the card that was not reset.
    // Say the size field shows 200 and the file was changed elsewhere to 240: after a Chat reset
    // the field still shows 200, so shown_.size must stay 200, or the untouched card would be
    // marked as edited.
    shown_ = s;
    if (reset == Reset::Chat) {
        shown_.size = before.size;
        shown_.opacity = before.opacity;
        shown_.topmost = before.topmost;
        shown_.activity_mode = before.activity_mode;
        shown_.motion_detail = before.motion_detail;
        shown_.auto_big_actions = before.auto_big_actions;
        shown_.idle_breathe = before.idle_breathe;
        shown_.idle_life = before.idle_life;
        shown_.free_roam = before.free_roam;
    } else if (reset == Reset::Appearance) {
        shown_.reply_style = before.reply_style;
        shown_.reply_length = before.reply_length;
        shown_.auto_chat = before.auto_chat;
        shown_.memory_enabled = before.memory_enabled;
        shown_.ai_timeout = before.ai_timeout;
    }
    // These three baselines live outside PanelSettings and belong to the chat card, so an
    // appearance reset must leave them alone as well.
    if (reset != Reset::Appearance) {
        shown_base_url_ = endpoint.base_url;
        shown_model_ = endpoint.model;
        shown_stream_ = snapshot.stream;
    }
    // Runs after both the fields and the baseline are in place; between those steps the comparison
    // would report edits nobody made.
    _update_dirty_marks();

    // The pet refuses to start with a malformed file: say so at the top, in words a person can act on.
    if (const auto& problem = snapshot.problem) {
        fields_.config_banner->setText(qs(*problem));
        fields_.config_banner->show();
    } else {
        fields_.config_banner->hide();
    }
}

// Compares what the widgets show with the baseline, text against text, so a half-typed or invalid
// number counts as an edit too. Numbers and labels go through the same QString::number and
// label_of calls that filled the fields, which keeps an untouched card equal. A field added to
// this card must be added here, in _show_snapshot and in save_appearance.
bool ControlPanel::appearance_dirty() const
{
    return str(fields_.size_entry->value_text()) != shown_.size
        || fields_.opacity_entry->value_text() != QString::number(shown_.opacity)
        || fields_.topmost->isChecked() != shown_.topmost
        || str(fields_.activity->currentText()) != label_of(ACTIVITY_LABELS(), shown_.activity_mode)
        || str(fields_.motion_detail->currentText()) != label_of(MOTION_DETAIL_LABELS(), shown_.motion_detail)
        || fields_.auto_big_action->isChecked() != shown_.auto_big_actions
        || fields_.idle_breathe->isChecked() != shown_.idle_breathe
        || fields_.idle_life->isChecked() != shown_.idle_life || fields_.free_roam->isChecked() != shown_.free_roam;
}

// Works like appearance_dirty for the chat card, except that the voice controls keep their own
// baseline from load() and are asked through edited(). The preset chooser is left out because it
// only fills the address and model, which are compared themselves.
bool ControlPanel::chat_dirty() const
{
    return str(fields_.reply_style->currentText()) != label_of(REPLY_STYLE_LABELS(), shown_.reply_style)
        || str(fields_.reply_length->currentText()) != label_of(REPLY_LENGTH_LABELS(), shown_.reply_length)
        || fields_.auto_chat->isChecked() != shown_.auto_chat
        || fields_.memory_enabled->isChecked() != shown_.memory_enabled
        || fields_.ai_timeout_entry->value_text() != QString::number(shown_.ai_timeout)
        || str(fields_.ai_base_url->text()) != shown_base_url_ || str(fields_.ai_model->text()) != shown_model_
        || fields_.ai_stream->isChecked() != shown_stream_ || fields_.voice->edited();
}

void ControlPanel::_update_dirty_marks()
{
    // Widgets may report changes while the window is being laid out, when later fields are still
    // null. The dirty checks dereference them without testing, so nothing may be compared before
    // both cards exist.
    if (!fields_.appearance_title || !fields_.ai_model) {
        return; // still building
    }
    const QString mark = QStringLiteral("  · 有未保存的修改");
    fields_.appearance_title->setText(QStringLiteral("外观和动作") + (appearance_dirty() ? mark : QString()));
    fields_.chat_title->setText(QStringLiteral("聊天体验") + (chat_dirty() ? mark : QString()));
}

// The line is set before the box opens, so the message is already in the window while the box
// waits and stays there after it is closed.
void ControlPanel::_inform(const QString& title, const QString& text)
{
    set_test_var(text);
    inform(title, text);
}

// The pinned line has no title of its own, so the title is joined in front of the text there,
// while the box receives the two separately.
void ControlPanel::_fail(const QString& title, const QString& text)
{
    set_test_var(title + "：" + text);
    show_error(title, text);
}

// ---- Pet process ----

void ControlPanel::start_pet()
{
    // Taken before the launch, so that watch_start can tell traces of this start from those an
    // earlier run left behind.
    const double started_at = services_.clock->now();
    try {
        // Asks the process control, not the panel's own pet_running(), which only looks at the age
        // of the status file. The call is inside the try because a failing check should be
        // reported like a failing launch.
        if (process_.pet_running()) {
            set_test_var("Velquin已经在运行。");
            return;
        }
        process_.start_pet();
    } catch (const std::exception& error) {
        _fail("启动失败", reason(error.what(), "Velquin的程序启动不了：它可能不在程序文件夹里，或者没有运行权限。"));
        return;
    }
    set_test_var("已发送启动命令。几秒内应该会显示Velquin。");
    // Wait for the pet's first status, or for the start-up log to say it ended, and then tell which.
    constexpr int kChecks = 80;
    const auto post = poster_->handle();
    // The worker keeps its own copies: the window may close while a start is still being watched.
    const auto paths = std::make_shared<const PanelPaths>(paths_);
    services_.run_worker([this, post, started_at, paths, clock = services_.clock, hooks = services_.process] {
        const PetProcessControl watch(*paths, *clock, hooks);
        const auto outcome = watch.watch_start(started_at, kChecks);
        // kChecks is the number of looks the watch may take, and the message gets 80 / 10 = 8.
        // Keep the two in step when changing the constant.
        const QString text = qs(start_outcome_text(outcome, kChecks / 10));
        // Widgets may only be touched on the event loop, so the worker prepares plain text and the
        // posted closure is the part that uses the panel.
        post.post([this, text] {
            set_test_var(text);
            _refresh_runtime_status();
        });
    });
}

std::string ControlPanel::_stop_result_text(bool stopped) const
{
    return stopped ? "已停止Velquin。" : "当前系统暂未配置停止脚本。";
}

// Returns at once; the stop command runs on the worker and its outcome arrives later through the
// poster. The command's false result means that no stop script is set up and is shown as such,
// while an exception becomes an error box.
void ControlPanel::stop_pet()
{
    set_test_var("正在停止Velquin。");
    const auto post = poster_->handle();
    // Its own copies: the window may close while the pet is still being stopped.
    const auto paths = std::make_shared<const PanelPaths>(paths_);
    // Capturing the shared clock keeps it alive for as long as the process control uses it,
    // however long the command takes.
    services_.run_worker([this, post, paths, clock = services_.clock, hooks = services_.process] {
        try {
            const bool stopped = PetProcessControl(*paths, *clock, hooks)._run_stop_command();
            post.post([this, stopped] { set_test_var(qs(_stop_result_text(stopped))); });
        } catch (const std::exception& error) {
            // Copied into a QString here because the exception object is gone by the time the
            // posted closure runs.
            const QString text = qs(error.what());
            post.post([this, text] { _fail("停止失败", text); });
        }
    });
}

// Stop, pause and start run in this order without blocking the window. An exception from the stop
// ends the restart, so no second pet is launched beside one that could not be stopped.
void ControlPanel::restart_pet()
{
    set_test_var("正在重启Velquin。");
    const auto post = poster_->handle();
    const auto sleep = services_.process.sleep;
    const auto paths = std::make_shared<const PanelPaths>(paths_);
    services_.run_worker([this, post, sleep, paths, clock = services_.clock, hooks = services_.process] {
        try {
            PetProcessControl(*paths, *clock, hooks)._run_stop_command();
        } catch (const std::exception& error) {
            const QString text = qs(error.what());
            post.post([this, text] { _fail("重启失败", text); });
            return;
        }
        // The pause happens on the worker; on the event loop it would freeze the window. start_pet
        // is then posted back because it writes to the widgets and starts a watch of its own.
        sleep(0.8);
        post.post([this] { start_pet(); });
    });
}

// ---- Settings ----

bool ControlPanel::_confirm_config_repair()
{
    const std::string path = paths_.CONFIG_PATH();
    const auto problem = config_file_problem(path);
    if (!problem) {
        return true;
    }
    const std::string backup = config_backup_path(path);
    const QString question = qs(*problem)
        + "\n\n保存会去掉Velquin读不懂的那些行，其余内容保持原样。要先把现在的文件备份为 "
        + qs(fs::path(backup).filename().string()) + (exists(backup) ? "（会替换已有的备份）" : "") + " 吗？";
    // Return picks the backup, index 0. Index 2 and the -1 of a closed box both fall into the
    // branch below and leave the file untouched.
    const int choice = ask_choice("配置文件有误", question, {"备份后保存", "不备份，直接保存", "取消"}, 0);
    if (choice != 0 && choice != 1) {
        set_test_var("没有保存：配置文件保持原样。");
        return false;
    }
    if (choice == 0) {
        try {
            // The copy is made before anything is saved, and a failure returns false, so a person
            // who asked for a backup never loses the old text without one. Reading is bounded by
            // file_limit::CONFIG.
            write_file_bytes(backup, read_regular_file(path, file_limit::CONFIG));
        } catch (const std::exception& error) {
            _fail("备份失败",
                reason(error.what(), "备份文件写不进去，所以没有保存。请检查配置文件所在的文件夹是否可写。"));
            return false;
        }
    }
    return true;
}

// Common frame for every save: the repair question first, then the write, with failures turned
// into boxes. Callers go on to refresh and announce success only on true.
bool ControlPanel::_save_values(const std::function<void()>& save)
{
    if (!_confirm_config_repair()) {
        return false;
    }
    try {
        // Form checks run inside this callback too, which is how a FormError reaches the handler
        // below. That handler comes before the general one because the error brings its own title
        // and a text that is ready to show.
        save();
    } catch (const FormError& error) {
        _fail(qs(error.title), qs(error.what()));
        return false;
    } catch (const std::exception& error) {
        _fail("保存失败", reason(error.what(), "设置没能写进配置文件，请检查文件和它所在的文件夹是否可写。"));
        return false;
    }
    return true;
}

void ControlPanel::set_api_key()
{
    const auto answer = ask_text("设置 AI Key", "请粘贴 DeepSeek API Key：", true);
    // A cancelled dialog gives no answer and a blank one trims to nothing. Both leave the stored
    // key as it is; removing it is left to clear_api_key, which asks first.
    if (!answer) {
        return;
    }
    const std::string key = text::trim(str(*answer));
    if (key.empty()) {
        return;
    }
    if (!_save_values([&] { store_api_key(config_, key); })) {
        return;
    }
    _refresh(Reset::All);
    _inform(panel_title(), "AI Key 已保存。重启Velquin后生效。");
}

void ControlPanel::clear_api_key()
{
    if (!ask_yes_no("清除 AI Key", "确定要清除 AI Key 吗？")) {
        return;
    }
    if (!_save_values([&] { remove_api_key(config_); })) {
        return;
    }
    _refresh(Reset::All);
    _inform(panel_title(), "AI Key 已清除。");
}

void ControlPanel::save_appearance()
{
    // The form is copied from the widgets before _save_values may open a dialog, so what gets
    // saved is what the card showed when the button was pressed.
    const AppearanceForm form{str(fields_.size_entry->value_text()),
        str(fields_.opacity_entry->value_text()),
        fields_.topmost->isChecked(),
        str(fields_.activity->currentText()),
        str(fields_.motion_detail->currentText()),
        fields_.auto_big_action->isChecked(),
        fields_.idle_breathe->isChecked(),
        fields_.idle_life->isChecked(),
        fields_.free_roam->isChecked()};
    // Declared outside the callback because the same values are needed after the save, to tell the
    // pet which keys changed.
    ConfigValues values;
    if (!_save_values([&] {
            values = appearance_values(form);
            set_config_values(paths_.CONFIG_PATH(), values);
        })) {
        return;
    }
    // Resets this card only, so unsaved edits in the chat card survive. Reading back from the file
    // also shows the values in the form in which they were stored.
    _refresh(Reset::Appearance);
    _apply_saved(values, "外观和动作已保存。");
}

void ControlPanel::save_chat_settings()
{
    const ChatForm form{str(fields_.reply_style->currentText()),
        str(fields_.reply_length->currentText()),
        fields_.auto_chat->isChecked(),
        fields_.memory_enabled->isChecked(),
        str(fields_.ai_timeout_entry->value_text()),
        str(fields_.ai_base_url->text()),
        str(fields_.ai_model->text()),
        fields_.ai_stream->isChecked()};
    ConfigValues values;
    if (!_save_values([&] {
            values = chat_values(form);
            // Voice settings come from their own widget and are added to the same list, so the
            // card is saved with one call and the pet is told about all its keys at once.
            const ConfigValues voice = fields_.voice->values();
            values.insert(values.end(), voice.begin(), voice.end());
            set_config_values(paths_.CONFIG_PATH(), values);
        })) {
        return;
    }
    _refresh(Reset::Chat);
    _apply_saved(values, "聊天体验已保存。");
}

// With no live pet it only announces that the settings count from the next start. Otherwise it
// sends the names of the saved keys, not their values, and waits for the pet's answer.
void ControlPanel::_apply_saved(const ConfigValues& values, const std::string& saved_text)
{
    if (!pet_running()) {
        _inform(panel_title(), qs(saved_text + "Velquin没有在运行，下次启动时生效。"));
        return;
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : values) {
        keys.push_back(key);
    }
    const RemoteCommand apply{pet_commands::apply_settings(keys), saved_text + "正在让Velquin立刻应用……", "通知失败"};
    // Runs inside _send when the command is written at once, or later from _poll_outbox when it
    // was queued, hence the copy of the text. Only then is the write stamp known by which the
    // answer is recognised.
    _send(apply, [this, saved_text] {
        answer_for_ = outbox_.written_at();
        answer_prefix_ = saved_text;
        answer_checks_ = 0;
        // One timer serves all saves. A second save replaces the stamp, the prefix and the count,
        // and start() on a running timer begins its interval anew, so only the newest command is
        // still waited for.
        if (!answer_timer_) {
            answer_timer_ = new QTimer(this);
            answer_timer_->setInterval(250);
            connect(answer_timer_, &QTimer::timeout, this, [this] { _watch_apply_answer(); });
        }
        answer_timer_->start();
    });
    inform(panel_title(), qs(saved_text + "已通知正在运行的Velquin立刻应用，它的回答会显示在窗口底部。"));
}

void ControlPanel::_watch_apply_answer()
{
    const StatusReading status = read_runtime_status(paths_.pet_status_file());
    // The answer belongs to this save only when the stamp the pet reports equals the stamp of the
    // command. Exact equality is intended: an answer to an earlier save is still in the status
    // file and must not be taken for this one.
    if (status.outcome == StatusReading::Outcome::Read && status.settings_applied_at == answer_for_) {
        answer_timer_->stop();
        set_test_var(qs(answer_prefix_ + "Velquin：" + status.settings_answer));
        _refresh_runtime_status();
        return;
    }
    // The pet takes a command within a tick, or after an AI reply it is waiting for (at most about 15 s).
    if (++answer_checks_ >= 80) {
        answer_timer_->stop();
        set_test_var(qs(answer_prefix_ + "Velquin没有回应应用设置的命令；重启Velquin后一定生效。"));
    }
}

void ControlPanel::reset_position()
{
    PositionReset result;
    try {
        // The namespace is needed because the member of the same name hides the free function;
        // without it the call would look for a member taking two arguments.
        result = panel::reset_position(paths_, *services_.clock);
    } catch (const std::exception& error) {
        _fail("重置失败", reason(error.what(), "位置记录删不掉，请检查状态文件夹是否可写。"));
        return;
    }
    set_test_var("已请求桌宠立刻回到屏幕内。下次启动也会使用默认位置。");
    _inform(panel_title(),
        result.deleted > 0 ? "位置已重置。正在运行的Velquin会立刻回到屏幕内。" : "已通知Velquin回到屏幕内。");
}

// ---- Commands to the pet ----

bool ControlPanel::_send(const RemoteCommand& command, std::function<void()> on_written)
{
    // Checked first, because without a pet nobody would take the command out of the file.
    if (!pet_running()) {
        set_test_var("Velquin没有在运行，先点“启动Velquin”。");
        return false;
    }
    CommandOutbox::Submitted submitted;
    try {
        submitted = outbox_.submit(command.command);
    } catch (const std::exception& error) {
        _fail(qs(command.error_title), reason(error.what(), "命令没能写进状态文件夹，请检查文件夹是否可写。"));
        return false;
    }
    switch (submitted) {
    case CommandOutbox::Submitted::Written:
        set_test_var(qs(command.success_text));
        if (on_written) {
            on_written();
        }
        return true;
    case CommandOutbox::Submitted::Queued:
        // The success text and the callback are kept until _poll_outbox sees the write. There is
        // room for one queued command only; a further one comes back as Busy and must not
        // overwrite them.
        outbox_success_ = command.success_text;
        on_outbox_written_ = std::move(on_written);
        set_test_var("Velquin还没取走上一条命令，这一条排在后面，它一取走就发送。");
        if (!outbox_timer_) {
            outbox_timer_ = new QTimer(this);
            outbox_timer_->setInterval(150);
            connect(outbox_timer_, &QTimer::timeout, this, [this] { _poll_outbox(); });
        }
        outbox_timer_->start();
        return true;
    case CommandOutbox::Submitted::Busy:
        break;
    }
    set_test_var("还有一条命令在等Velquin取走，这次没有发送；稍等一下再点。");
    return false;
}

// Runs every 150 ms while a command is queued. Each final outcome stops the timer, and any
// progress not named below lets it go on until the next tick.
void ControlPanel::_poll_outbox()
{
    CommandOutbox::Progress progress;
    try {
        progress = outbox_.poll();
    } catch (const std::exception& error) {
        outbox_timer_->stop();
        _fail("发送失败", reason(error.what(), "排队的命令没能写进状态文件夹，请检查文件夹是否可写。"));
        return;
    }
    if (progress == CommandOutbox::Progress::Written) {
        outbox_timer_->stop();
        set_test_var(qs(outbox_success_));
        // The member is emptied before the callback runs, so the callback cannot run twice, and
        // one that sends a new command can store its own without having it erased here.
        if (auto done = std::exchange(on_outbox_written_, {})) {
            done();
        }
    } else if (progress == CommandOutbox::Progress::GaveUp) {
        outbox_timer_->stop();
        on_outbox_written_ = {};
        set_test_var("Velquin一直没有取走上一条命令（可能正忙着等 AI 回复），排队的这条没有发送。");
    } else if (progress == CommandOutbox::Progress::Idle) {
        outbox_timer_->stop();
    }
}

void ControlPanel::send_chat_to_pet()
{
    // Surrounding blanks are removed, so a line of spaces counts as empty: nothing is sent and the
    // cursor returns to the entry.
    const std::string message = text::trim(str(fields_.quick_chat_entry->text()));
    if (message.empty()) {
        fields_.quick_chat_entry->setFocus();
        return;
    }
    // Written or queued, the text is on its way; refused or failed, the entry keeps it.
    if (_send(chat_command(message))) {
        fields_.quick_chat_entry->clear();
    }
}

void ControlPanel::open_pet_chat_entry()
{
    _send(open_chat_command());
}

void ControlPanel::set_runtime_mode(const std::string& mode)
{
    _send(runtime_mode_command(mode));
}

void ControlPanel::test_pet_action(const std::string& action)
{
    _send(action_command(action));
}

void ControlPanel::test_pet_sequence(const std::string& sequence)
{
    _send(sequence_command(sequence));
}

void ControlPanel::test_wait_motion(const std::string& reaction)
{
    _send(wait_motion_command(reaction));
}

void ControlPanel::test_reply_motion(const std::string& reaction)
{
    _send(reply_motion_command(reaction));
}

void ControlPanel::_open_preview(const std::string& file, const char* status_prefix, const char* missing_title)
{
    if (!exists(file)) {
        _inform(QString::fromUtf8(missing_title), "请先点“生成动作预览图”。");
        return;
    }
    // The text is captured by value and shown only once the opener was started; on a failure the
    // error that open_path reported stays visible.
    open_path(file, [this, text = qs(std::string(status_prefix) + file)] { set_test_var(text); });
}

void ControlPanel::open_action_preview()
{
    const fs::path folder(paths_.PREVIEW_DIR());
    std::string file = (folder / "动作预览.png").string();
    // The still image is preferred and the animated one is the fallback. If neither exists, the
    // second path goes on to _open_preview, which reports the missing preview.
    if (!exists(file)) {
        file = (folder / "动作动图.gif").string();
    }
    _open_preview(file, "已打开动作预览：", "还没有预览");
}

void ControlPanel::open_sequence_preview()
{
    _open_preview(
        (fs::path(paths_.PREVIEW_DIR()) / "组合动作预览.png").string(), "已打开组合动作预览：", "还没有组合预览");
}

void ControlPanel::open_chat_motion_preview()
{
    _open_preview(
        (fs::path(paths_.PREVIEW_DIR()) / "聊天动作预览.png").string(), "已打开聊天动作预览：", "还没有聊天预览");
}

void ControlPanel::open_transition_preview()
{
    _open_preview(
        (fs::path(paths_.PREVIEW_DIR()) / "动作切换预览.png").string(), "已打开动作切换预览：", "还没有切换预览");
}

void ControlPanel::open_action_report()
{
    _open_preview(
        (fs::path(paths_.PREVIEW_DIR()) / "动作体检.json").string(), "已打开动作体检数据：", "还没有体检数据");
}

void ControlPanel::generate_action_preview()
{
    if (!exists(preview_tool_path(paths_))) {
        _fail("生成失败", "找不到动作预览工具。");
        return;
    }
    // Read here because widgets belong to the event loop. The size comes from the field as typed,
    // saved or not, with the configured one passed along beside it.
    const int size = preview_size(str(fields_.size_entry->value_text()), config_.raw_value("PET_SIZE"));
    set_test_var("正在生成动作预览图。");
    const auto post = poster_->handle();
    const auto run = services_.process.run_and_wait;
    const auto paths = std::make_shared<const PanelPaths>(paths_); // the window may close before the tool ends
    services_.run_worker([this, post, run, size, paths] {
        try {
            const PreviewReport report = run_preview_tool(*paths, size, run);
            const QString message = qs(preview_message(report, exists));
            const std::string image = report.action_image;
            post.post([this, message, image] {
                set_test_var(message);
                if (exists(image)) {
                    // Opened without a callback, so the tool's message stays in the line unless
                    // opening fails.
                    open_path(image);
                }
            });
        } catch (const std::exception& error) {
            const QString text = qs(error.what());
            post.post([this, text] {
                _fail("生成失败", text);
                // Comes after _fail, so the details are in the box while the pinned line ends up
                // with this short sentence.
                set_test_var("动作预览图生成失败。");
            });
        }
    });
}

// ---- AI tests ----

void ControlPanel::test_ai()
{
    const std::string key = config_.api_key_value();
    // The test uses the saved address, model and key, not the text in the fields, so edits have to
    // be saved before they can be tried. Both values are copied into the worker, which then needs
    // nothing from the panel.
    const AiEndpoint endpoint =
        ai_endpoint(config_.raw_value("DEEPSEEK_BASE_URL"), config_.raw_value("DEEPSEEK_MODEL"));
    if (!ai_tests_can_run(endpoint, key)) {
        _inform("测试 AI 连接", "还没有设置 AI Key。");
        return;
    }
    set_test_var("正在测试 AI 连接，稍等一下。");
    const auto post = poster_->handle();
    services_.run_worker([this, post, endpoint, key] {
        const QString result = qs(_test_ai_request(endpoint, key));
        post.post([this, result] { set_test_var(result); });
    });
}

void ControlPanel::test_one_reply()
{
    const std::string key = config_.api_key_value();
    const AiEndpoint endpoint =
        ai_endpoint(config_.raw_value("DEEPSEEK_BASE_URL"), config_.raw_value("DEEPSEEK_MODEL"));
    if (!ai_tests_can_run(endpoint, key)) {
        _inform("测试一句话", "还没有设置 AI Key。");
        return;
    }
    const auto answer = ask_text("测试一句话", "输入一句话，看看她会怎么回：", false);
    if (!answer) {
        return;
    }
    const std::string line = text::trim(str(*answer));
    if (line.empty()) {
        return;
    }
    // Unlike the address and key, the style, length and timeout come from the card as it stands,
    // so they can be tried before saving. A label that is not in the table falls back to "short".
    const std::string style = value_of(REPLY_STYLE_LABELS(), str(fields_.reply_style->currentText()), "short");
    const std::string length = value_of(REPLY_LENGTH_LABELS(), str(fields_.reply_length->currentText()), "short");
    const int timeout = reply_test_timeout(str(fields_.ai_timeout_entry->value_text()), config_.ai_timeout_seconds());
    set_test_var("正在测试她的回复，稍等一下。");
    const auto post = poster_->handle();
    services_.run_worker([this, post, endpoint, key, line, style, length, timeout] {
        const QString result = qs(_test_reply_request(endpoint, key, line, style, length, timeout));
        post.post([this, result] { set_test_var(result); });
    });
}

void ControlPanel::apply_ai_preset()
{
    const AiPreset* preset = find_ai_preset(str(fields_.ai_preset->currentText()));
    // A chooser entry without an address, or a text that matches no preset, changes nothing, so an
    // address typed by hand is kept.
    if (!preset || preset->base_url.empty()) {
        return;
    }
    fields_.ai_base_url->setText(qs(std::string(preset->base_url)));
    fields_.ai_model->setText(qs(std::string(preset->model)));
}

void ControlPanel::_follow_ai_address()
{
    const QString label = qs(std::string(preset_label_for_address(str(fields_.ai_base_url->text()))));
    // Nothing to do when the chooser already shows the right label.
    if (fields_.ai_preset->currentText() == label) {
        return;
    }
    // Showing the matching preset must not fill the fields again.
    const QSignalBlocker quiet(fields_.ai_preset);
    select_label(fields_.ai_preset, str(label));
}

void ControlPanel::set_autostart(bool on)
{
    try {
        autostart_.set_enabled(on);
    } catch (const std::exception& error) {
        _fail("设置失败", reason(error.what(), "开机自动启动没能设置，请检查自动启动文件夹是否可写。"));
    }
    // Reads the real state back after success and failure alike, so a switch that could not be set
    // returns to what is actually in force.
    fields_.autostart->setChecked(autostart_.enabled());
}

// ---- Memory ----

void ControlPanel::clear_memory()
{
    const std::string memory = config_.memory_file();
    const QString title = qs(std::string(APP_NAME) + "控制面板");
    // Without a file there may still be memories inside a running pet, so the command is sent
    // anyway. No confirmation is asked on this path.
    if (!exists(memory)) {
        try {
            // Writes the command file directly, past the outbox and its check for a live pet.
            _write_pet_command(paths_.state(), pet_commands::clear_memory(), services_.clock->now());
        } catch (const std::exception& error) {
            _inform(title, "现在没有记忆文件。通知Velquin时失败：" + reason(error.what(), "命令没能写进状态文件夹。"));
            return;
        }
        refresh_status();
        _inform(title, "现在没有记忆文件；已通知正在运行的Velquin清空内存里的记忆。");
        return;
    }
    if (!ask_yes_no("清除记忆", "确定要清除她的本地记忆吗？")) {
        return;
    }
    std::error_code ec;
    // The error code form keeps a failure from throwing. A file that vanished since the check is
    // no error, so the clearing still goes on to the pet.
    fs::remove(memory, ec);
    if (ec) {
        _fail("清除失败", reason(ec.message(), "记忆文件删不掉，请检查它和所在文件夹是否可写。"));
        return;
    }
    // The file goes first and the command second: if the deletion fails, the pet is not told to
    // forget something that is still on disk.
    try {
        _write_pet_command(paths_.state(), pet_commands::clear_memory(), services_.clock->now());
    } catch (const std::exception&) {
        // The file is gone already; a running pet forgets at its next restart.
    }
    refresh_status();
    _inform(title, "记忆已清除。");
}

void ControlPanel::view_memory()
{
    const std::string memory = config_.memory_file();
    if (!exists(memory)) {
        _inform("查看记忆", "现在还没有记忆内容。");
        return;
    }
    // Read completely before a viewer exists, so an unreadable file ends in an error box rather
    // than an empty viewer.
    json_io::Json data;
    try {
        data = read_memory_for_viewer(memory);
    } catch (const std::exception& error) {
        _fail("查看失败",
            "记忆文件读取失败：" + reason(error.what(), "文件内容读不懂，可以点“清除记忆”让她重新开始记。"));
        return;
    }
    MemoryViewerHooks hooks;
    hooks.memory_path = memory;
    // The viewer knows nothing of commands or the clock; these hooks give it both, and a failing
    // command write passes to it as an exception. They capture the panel, so the viewer must not
    // outlive it.
    hooks.notify_pet = [this] {
        _write_pet_command(paths_.state(), pet_commands::reload_memory(), services_.clock->now());
    };
    hooks.after_save = [this] { refresh_status(); };
    hooks.now_text = [this] { return services_.clock->local_now_text(); };
    auto* viewer = new MemoryViewer(root_, std::move(data), std::move(hooks));
    viewer->show();
}

void ControlPanel::open_logs()
{
    // The folder holds both programs' logs and their rotated files; the last start's own log, when there is one,
    // says most about a start that failed, so it opens too (once the folder opened: one failure, one message).
    const std::string folder = paths_.state()._state_path({LOG_FOLDER_NAME});
    std::error_code ignored;
    // The result is ignored on purpose: if the folder cannot be made, open_path finds it missing
    // and says so.
    std::filesystem::create_directories(folder, ignored);
    bool folder_opened = false;
    // Capturing by reference works because open_path calls back before it returns, if at all. That
    // is also why folder_opened can be tested straight afterwards.
    open_path(folder, [&] {
        folder_opened = true;
        set_test_var(qs("已打开日志文件夹：" + folder));
    });
    if (!folder_opened) {
        return;
    }
    if (const auto start_log = log_to_open(paths_.ERR_PATH(), paths_.LOG_PATH())) {
        // Adds to the current text instead of replacing it, so the line names both the folder and
        // the start log.
        open_path(*start_log, [&] { set_test_var(test_var() + qs("\n已打开启动日志：" + *start_log)); });
    }
}

// Checks the path, then the opener, then the launch, and each failure shows its own message and
// returns without the callback. The opener is looked up beforehand so that a desktop lacking it
// gets advice on what to install. Success means that the opener was started, not that it displayed
// anything.
void ControlPanel::open_path(const std::string& path, const std::function<void()>& on_opened)
{
    if (!exists(path)) {
        _inform(panel_title(), "这个文件现在还不存在。");
        return;
    }
    const ProcessLaunch opener = desktop_open_launch(paths_.platform(), path);
    if (!opener_available(paths_.platform(), opener.program)) {
        _fail("打开失败",
            qs("这台电脑上没有能打开文件的程序（找不到 " + opener.program + "），请手动打开：" + path
                + "\n装上 xdg-utils 之后就能从这里打开。"));
        return;
    }
    try {
        services_.process.start_detached(opener);
    } catch (const std::exception& error) {
        _fail("打开失败", qs("没有程序能打开它，请手动打开：" + path + "\n") + reason(error.what(), ""));
        return;
    }
    if (on_opened) {
        on_opened();
    }
}

} // namespace velquin::panel
