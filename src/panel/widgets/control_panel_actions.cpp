// The operations behind the panel's controls. Blocking work runs on a worker that posts its result back.

#include "channel/command_file.hpp"
#include "common/text.hpp"
#include "panel/action_preview.hpp"
#include "panel/ai_connection_test.hpp"
#include "panel/desktop_open.hpp"
#include "panel/log_choice.hpp"
#include "panel/memory_edits.hpp"
#include "panel/panel_labels.hpp"
#include "panel/settings_actions.hpp"
#include "panel/status_text.hpp"
#include "panel/widgets/control_panel.hpp"
#include "panel/widgets/memory_viewer.hpp"
#include "panel/widgets/panel_style.hpp"
#include "panel/widgets/text_spin_box.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::panel
{

namespace
{

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string str(const QString& text)
{
    return text.toStdString();
}

bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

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

void ControlPanel::_refresh_runtime_status()
{
    set_line_text(fields_.runtime, qs(_runtime_status_text()));
}

void ControlPanel::refresh_status()
{
    const PanelSettings s = read_settings(config_);
    set_line_text(fields_.status, qs(appearance_line(s)));
    _refresh_runtime_status();
    fields_.ai->setText(qs(ai_line(s)));
    set_line_text(fields_.chat, qs(chat_line(s)));
    fields_.memory->setText(qs(memory_summary(config_.memory_file())));

    fields_.size_entry->set_value_text(qs(s.size));
    fields_.opacity_entry->set_value_text(QString::number(s.opacity));
    fields_.topmost->setChecked(s.topmost);
    select_label(fields_.activity, label_of(ACTIVITY_LABELS(), s.activity_mode));
    select_label(fields_.motion_detail, label_of(MOTION_DETAIL_LABELS(), s.motion_detail));
    fields_.auto_big_action->setChecked(s.auto_big_actions);
    fields_.idle_breathe->setChecked(s.idle_breathe);
    fields_.idle_life->setChecked(s.idle_life);
    select_label(fields_.reply_style, label_of(REPLY_STYLE_LABELS(), s.reply_style));
    select_label(fields_.reply_length, label_of(REPLY_LENGTH_LABELS(), s.reply_length));
    fields_.auto_chat->setChecked(s.auto_chat);
    fields_.memory_enabled->setChecked(s.memory_enabled);
    fields_.ai_timeout_entry->set_value_text(QString::number(s.ai_timeout));
    fields_.autostart->setChecked(autostart_.enabled());

    // The pet refuses to start with a malformed file; say so instead of silently showing defaults.
    if (const auto error = config_.config_error()) {
        set_test_var(qs("配置文件格式有误，面板暂时显示默认值：" + *error));
    }
}

// ---- Pet process ----

void ControlPanel::start_pet()
{
    try {
        process_.start_pet();
        set_test_var("已发送启动命令。几秒内应该会显示Velquin。");
    } catch (const std::exception& error) {
        show_error("启动失败", qs(error.what()));
    }
}

std::string ControlPanel::_stop_result_text(bool stopped) const
{
    return stopped ? "已停止Velquin。" : "当前系统暂未配置停止脚本。";
}

void ControlPanel::stop_pet()
{
    set_test_var("正在停止Velquin。");
    const auto post = poster_->handle();
    services_.run_worker([this, post] {
        try {
            const bool stopped = process_._run_stop_command();
            post.post([this, stopped] { set_test_var(qs(_stop_result_text(stopped))); });
        } catch (const std::exception& error) {
            const QString text = qs(error.what());
            post.post([this, text] { show_error("停止失败", text); });
        }
    });
}

void ControlPanel::restart_pet()
{
    set_test_var("正在重启Velquin。");
    const auto post = poster_->handle();
    const auto sleep = services_.process.sleep;
    services_.run_worker([this, post, sleep] {
        try {
            process_._run_stop_command();
        } catch (const std::exception& error) {
            const QString text = qs(error.what());
            post.post([this, text] { show_error("重启失败", text); });
            return;
        }
        sleep(0.8);
        post.post([this] { start_pet(); });
    });
}

// ---- Settings ----

void ControlPanel::_save_values(const std::function<void()>& save, const char* done_message)
{
    try {
        save();
    } catch (const FormError& error) {
        show_error(qs(error.title), qs(error.what()));
        return;
    } catch (const std::exception& error) {
        show_error("保存失败", qs(error.what()));
        return;
    }
    refresh_status();
    inform(qs(std::string(APP_NAME) + "控制面板"), QString::fromUtf8(done_message));
}

void ControlPanel::set_api_key()
{
    const auto answer = ask_text("设置 AI Key", "请粘贴 DeepSeek API Key：", true);
    if (!answer) {
        return;
    }
    const std::string key = text::trim(str(*answer));
    if (key.empty()) {
        return;
    }
    _save_values([&] { store_api_key(config_, key); }, "AI Key 已保存。重启Velquin后生效。");
}

void ControlPanel::clear_api_key()
{
    if (!ask_yes_no("清除 AI Key", "确定要清除 AI Key 吗？")) {
        return;
    }
    try {
        remove_api_key(config_);
    } catch (const std::exception& error) {
        show_error("清除失败", qs(error.what()));
        return;
    }
    refresh_status();
    inform(qs(std::string(APP_NAME) + "控制面板"), "AI Key 已清除。");
}

void ControlPanel::save_appearance()
{
    const AppearanceForm form{str(fields_.size_entry->value_text()),
        str(fields_.opacity_entry->value_text()),
        fields_.topmost->isChecked(),
        str(fields_.activity->currentText()),
        str(fields_.motion_detail->currentText()),
        fields_.auto_big_action->isChecked(),
        fields_.idle_breathe->isChecked(),
        fields_.idle_life->isChecked()};
    _save_values([&] { set_config_values(paths_.CONFIG_PATH(), appearance_values(form)); },
        "外观和动作已保存。重启Velquin后生效。");
}

void ControlPanel::save_chat_settings()
{
    const ChatForm form{str(fields_.reply_style->currentText()),
        str(fields_.reply_length->currentText()),
        fields_.auto_chat->isChecked(),
        fields_.memory_enabled->isChecked(),
        str(fields_.ai_timeout_entry->value_text())};
    _save_values(
        [&] { set_config_values(paths_.CONFIG_PATH(), chat_values(form)); }, "聊天体验已保存。重启Velquin后生效。");
}

void ControlPanel::reset_position()
{
    PositionReset result;
    try {
        result = panel::reset_position(paths_, *services_.clock);
    } catch (const std::exception& error) {
        show_error("重置失败", qs(error.what()));
        return;
    }
    set_test_var("已请求桌宠立刻回到屏幕内。下次启动也会使用默认位置。");
    inform(qs(std::string(APP_NAME) + "控制面板"),
        result.deleted > 0 ? "位置已重置。正在运行的Velquin会立刻回到屏幕内。" : "已通知Velquin回到屏幕内。");
}

// ---- Commands to the pet ----

void ControlPanel::_send(const RemoteCommand& command)
{
    try {
        send_remote_command(paths_, *services_.clock, command);
    } catch (const std::exception& error) {
        show_error(qs(command.error_title), qs(error.what()));
        return;
    }
    set_test_var(qs(command.success_text));
}

void ControlPanel::send_chat_to_pet()
{
    const std::string message = text::trim(str(fields_.quick_chat_entry->text()));
    if (message.empty()) {
        fields_.quick_chat_entry->setFocus();
        return;
    }
    const RemoteCommand command = chat_command(message);
    try {
        send_remote_command(paths_, *services_.clock, command);
    } catch (const std::exception& error) {
        show_error(qs(command.error_title), qs(error.what()));
        return; // the entry keeps its text
    }
    fields_.quick_chat_entry->clear();
    set_test_var(qs(command.success_text));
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
        inform(QString::fromUtf8(missing_title), "请先点“生成动作预览图”。");
        return;
    }
    open_path(file);
    set_test_var(qs(std::string(status_prefix) + file));
}

void ControlPanel::open_action_preview()
{
    const fs::path folder(paths_.PREVIEW_DIR());
    std::string file = (folder / "动作预览.png").string();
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
        show_error("生成失败", "找不到动作预览工具。");
        return;
    }
    const int size = preview_size(str(fields_.size_entry->value_text()), config_.raw_value("PET_SIZE"));
    set_test_var("正在生成动作预览图。");
    const auto post = poster_->handle();
    const auto run = services_.process.run_and_wait;
    services_.run_worker([this, post, run, size] {
        try {
            const PreviewReport report = run_preview_tool(paths_, size, run);
            const QString message = qs(preview_message(report, exists));
            const std::string image = report.action_image;
            post.post([this, message, image] {
                set_test_var(message);
                if (exists(image)) {
                    open_path(image);
                }
            });
        } catch (const std::exception& error) {
            const QString text = qs(error.what());
            post.post([this, text] {
                show_error("生成失败", text);
                set_test_var("动作预览图生成失败。");
            });
        }
    });
}

// ---- AI tests ----

void ControlPanel::test_ai()
{
    const std::string key = config_.api_key_value();
    if (key.empty()) {
        inform("测试 AI 连接", "还没有设置 AI Key。");
        return;
    }
    set_test_var("正在测试 AI 连接，稍等一下。");
    const AiEndpoint endpoint =
        ai_endpoint(config_.raw_value("DEEPSEEK_BASE_URL"), config_.raw_value("DEEPSEEK_MODEL"));
    const auto post = poster_->handle();
    services_.run_worker([this, post, endpoint, key] {
        const QString result = qs(_test_ai_request(endpoint, key));
        post.post([this, result] { set_test_var(result); });
    });
}

void ControlPanel::test_one_reply()
{
    const std::string key = config_.api_key_value();
    if (key.empty()) {
        inform("测试一句话", "还没有设置 AI Key。");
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
    const std::string style = value_of(REPLY_STYLE_LABELS(), str(fields_.reply_style->currentText()), "short");
    const std::string length = value_of(REPLY_LENGTH_LABELS(), str(fields_.reply_length->currentText()), "short");
    const int timeout = reply_test_timeout(str(fields_.ai_timeout_entry->value_text()), config_.ai_timeout_seconds());
    set_test_var("正在测试她的回复，稍等一下。");
    const AiEndpoint endpoint =
        ai_endpoint(config_.raw_value("DEEPSEEK_BASE_URL"), config_.raw_value("DEEPSEEK_MODEL"));
    const auto post = poster_->handle();
    services_.run_worker([this, post, endpoint, key, line, style, length, timeout] {
        const QString result = qs(_test_reply_request(endpoint, key, line, style, length, timeout));
        post.post([this, result] { set_test_var(result); });
    });
}

void ControlPanel::set_autostart(bool on)
{
    try {
        autostart_.set_enabled(on);
    } catch (const std::exception& error) {
        show_error("设置失败", qs(error.what()));
    }
    fields_.autostart->setChecked(autostart_.enabled());
}

// ---- Memory ----

void ControlPanel::clear_memory()
{
    const std::string memory = config_.memory_file();
    const QString title = qs(std::string(APP_NAME) + "控制面板");
    if (!exists(memory)) {
        try {
            _write_pet_command(paths_.state(), pet_commands::clear_memory(), services_.clock->now());
        } catch (const std::exception& error) {
            inform(title, qs(std::string("现在没有记忆文件。通知Velquin时失败：") + error.what()));
            return;
        }
        refresh_status();
        inform(title, "现在没有记忆文件；已通知正在运行的Velquin清空内存里的记忆。");
        return;
    }
    if (!ask_yes_no("清除记忆", "确定要清除她的本地记忆吗？")) {
        return;
    }
    std::error_code ec;
    fs::remove(memory, ec);
    if (ec) {
        show_error("清除失败", qs(ec.message()));
        return;
    }
    try {
        _write_pet_command(paths_.state(), pet_commands::clear_memory(), services_.clock->now());
    } catch (const std::exception&) {
        // The file is gone already; a running pet forgets at its next restart.
    }
    refresh_status();
    inform(title, "记忆已清除。");
}

void ControlPanel::view_memory()
{
    const std::string memory = config_.memory_file();
    if (!exists(memory)) {
        inform("查看记忆", "现在还没有记忆内容。");
        return;
    }
    json_io::Json data;
    try {
        data = read_memory_for_viewer(memory);
    } catch (const std::exception& error) {
        show_error("查看失败", qs(std::string("记忆文件读取失败：") + error.what()));
        return;
    }
    MemoryViewerHooks hooks;
    hooks.memory_path = memory;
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
    const auto log = log_to_open(paths_.ERR_PATH(), paths_.LOG_PATH());
    if (!log) {
        inform(qs(std::string(APP_NAME) + "控制面板"), "现在还没有启动日志。");
        return;
    }
    open_path(*log);
}

void ControlPanel::open_path(const std::string& path)
{
    if (!exists(path)) {
        inform(qs(std::string(APP_NAME) + "控制面板"), "这个文件现在还不存在。");
        return;
    }
    try {
        services_.process.start_detached(desktop_open_launch(paths_.platform(), path));
    } catch (const std::exception& error) {
        // Usually no desktop opener is installed (xdg-utils); say what to open by hand.
        show_error("打开失败", qs("没有找到能打开它的程序，请手动打开：" + path + "\n（" + error.what() + "）"));
    }
}

} // namespace velquin::panel
