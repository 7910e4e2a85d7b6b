#include "channel/command_file.hpp"
#include "panel/widgets/control_panel.hpp"
#include "panel/widgets/memory_viewer.hpp"
#include "panel/widgets/text_spin_box.hpp"
#include "panel/widgets/wheel_scroller.hpp"
#include "panel_app.hpp"
#include "support/fake_clock.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace velquin::panel
{
namespace
{

/// A panel over a temporary program folder, with recorded dialogs and processes.
struct PanelHarness {
    explicit PanelHarness(const std::string& config = "", std::map<std::string, std::string> env = {})
    {
        testing::panel_test_application();
        if (!config.empty()) {
            program.write("pet_config.ini", "[DEFAULT]\n" + config);
        }
        Platform platform;
        platform.os = OsKind::Other;
        platform.home = home.str();
        platform.program_folder = program.str();
        platform.executable_path = program.child("control_panel");
        platform.getenv = Platform::env_from(std::move(env));
        PanelServices services;
        services.platform = platform;
        services.clock = clock;
        services.process.start_detached = [this](const ProcessLaunch& launch) { started.push_back(launch); };
        services.process.run_and_wait = [](const ProcessLaunch&, double) { return ProcessOutput{}; };
        services.process.sleep = [](double) {};
        services.run_worker = [](std::function<void()> work) { run_detached(std::move(work)); };
        panel = std::make_unique<ControlPanel>(services);
        panel->inform = [this](const QString& title, const QString& text) {
            boxes.push_back("info|" + title + "|" + text);
        };
        panel->show_error = [this](const QString& title, const QString& text) {
            boxes.push_back("error|" + title + "|" + text);
        };
        panel->ask_yes_no = [this](const QString& title, const QString&) {
            boxes.push_back("ask|" + title);
            return answer_yes;
        };
        panel->ask_text = [this](const QString& title, const QString&, bool password) -> std::optional<QString> {
            boxes.push_back(QString("text|") + title + (password ? "|password" : ""));
            return typed;
        };
    }

    std::string config_text() const { return testing::TempDir::read_path(program.child("pet_config.ini")); }

    /// Runs the event loop until `done` or 10 s.
    bool wait_for(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    testing::TempDir home;
    testing::TempDir program;
    std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>(1'800'000'000.0);
    std::vector<ProcessLaunch> started;
    std::vector<QString> boxes;
    bool answer_yes = true;
    std::optional<QString> typed;
    std::unique_ptr<ControlPanel> panel;
};

TEST(ControlPanelWindow, BuildsEveryControlWithItsTexts)
{
    PanelHarness h;
    QWidget* root = h.panel->root();
    EXPECT_EQ(root->windowTitle(), "Velquin控制面板");
    EXPECT_EQ(root->size(), QSize(560, 780));
    EXPECT_EQ(root->minimumSize(), QSize(540, 720));
    for (const char* text : {"启动Velquin",
             "停止Velquin",
             "重启Velquin",
             "设置 AI Key",
             "清除 AI Key",
             "测试 AI 连接",
             "查看记忆",
             "清除记忆",
             "打开日志",
             "打开文件夹",
             "立即安静",
             "恢复陪伴",
             "活泼一下",
             "站好",
             "保存外观和动作",
             "重置位置",
             "轻呼吸",
             "眨眼",
             "开心",
             "挥手",
             "睡觉",
             "点头",
             "摇头",
             "歪头",
             "认真听",
             "害羞",
             "伸懒腰",
             "走两步",
             "随机互动",
             "打招呼",
             "收到啦",
             "慢慢呼吸",
             "晚安",
             "动作巡检",
             "摸摸头",
             "普通等待",
             "问题等待",
             "帮忙等待",
             "夸奖等待",
             "感谢等待",
             "普通回复",
             "夸奖回复",
             "开心回复",
             "安慰回复",
             "纠正回复",
             "生成动作预览图",
             "打开预览",
             "打开组合预览",
             "打开聊天预览",
             "打开切换预览",
             "打开体检数据",
             "保存聊天体验",
             "测试一句话",
             "发送",
             "打开输入框",
             "打开正式包目录",
             "刷新状态"}) {
        EXPECT_NE(h.panel->button(QString::fromUtf8(text)), nullptr) << text;
    }
    QStringList labels;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        labels << label->text();
    }
    for (const char* text : {"外观和动作",
             "聊天体验",
             "状态提示",
             "大小",
             "透明度",
             "动作模式",
             "动作细腻度",
             "动作测试",
             "组合动作",
             "等待动作",
             "回复动作",
             "回复风格",
             "回复长度",
             "AI 等待",
             "直接和她说",
             "保存后重启Velquin生效。",
             "检查动画、锚点和脚底是否平稳。"}) {
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    }
    const auto& f = h.panel->fields();
    EXPECT_EQ(f.activity->count(), 3);
    EXPECT_EQ(f.activity->itemText(2), "活泼");
    EXPECT_EQ(f.reply_style->itemText(4), "实用");
    EXPECT_EQ(f.reply_length->itemText(2), "多说一点");
    EXPECT_EQ(f.topmost->text(), "始终置顶");
    EXPECT_EQ(f.auto_big_action->text(), "自动大动作（低频）");
    EXPECT_EQ(h.panel->test_var(), "AI 连接还没有测试。");
}

TEST(ControlPanelWindow, RefreshFillsEveryFieldFromTheFile)
{
    PanelHarness h(
        "PET_SIZE=abc\nPET_OPACITY=0.5\nPET_TOPMOST=no\nPET_ACTIVITY_MODE=LIVELY\nPET_MOTION_DETAIL=natural\n"
        "PET_AUTO_BIG_ACTIONS=on\nPET_IDLE_BREATHE=1\nPET_IDLE_LIFE=off\nREPLY_STYLE=useful\nREPLY_LENGTH=normal\n"
        "AUTO_CHAT_ENABLED=off\nMEMORY_ENABLED=false\nDEEPSEEK_TIMEOUT=40\n");
    const auto& f = h.panel->fields();
    EXPECT_EQ(f.size_entry->value_text(), "abc");
    EXPECT_EQ(f.opacity_entry->value_text(), "50");
    EXPECT_FALSE(f.topmost->isChecked());
    EXPECT_EQ(f.activity->currentText(), "活泼");
    EXPECT_EQ(f.motion_detail->currentText(), "自然");
    EXPECT_TRUE(f.auto_big_action->isChecked());
    EXPECT_TRUE(f.idle_breathe->isChecked());
    EXPECT_FALSE(f.idle_life->isChecked());
    EXPECT_EQ(f.idle_life->text(), "待机时呼吸、看向鼠标");
    EXPECT_EQ(f.reply_style->currentText(), "实用");
    EXPECT_EQ(f.reply_length->currentText(), "正常");
    EXPECT_FALSE(f.auto_chat->isChecked());
    EXPECT_FALSE(f.memory_enabled->isChecked());
    EXPECT_EQ(f.ai_timeout_entry->value_text(), "15");
    EXPECT_EQ(h.panel->status_var(),
        "外观：大小 abc    透明度 50%    动作模式：活泼    动作细腻度：自然    自动大动作：开    慢呼吸：开    "
        "角色：Velquin");
    EXPECT_EQ(h.panel->chat_var(), "聊天：回复风格 实用 / 正常    主动发言：关    记忆功能：关    AI 等待：15 秒");
    EXPECT_EQ(h.panel->ai_var(), "AI：未设置，会使用本地回复");
    EXPECT_EQ(h.panel->memory_var(), "记忆：暂无");
    EXPECT_EQ(h.panel->runtime_var(), "运行：未检测到Velquin状态");

    // Unsaved edits are discarded by a refresh; a hand edit of the file shows at once.
    f.size_entry->set_value_text("300");
    h.program.write("pet_config.ini", "[DEFAULT]\nPET_SIZE=222\n");
    h.panel->button("刷新状态")->click();
    EXPECT_EQ(f.size_entry->value_text(), "222");
    EXPECT_EQ(f.activity->currentText(), "陪伴");
    EXPECT_TRUE(f.idle_life->isChecked()) << "on unless the file turns it off";
}

TEST(ControlPanelWindow, SavingWritesExactlyTheSectionsKeys)
{
    PanelHarness h("# my notes\nPET_SIZE=160\nREPLY_STYLE=warm\nCUSTOM=kept\n");
    const auto& f = h.panel->fields();
    f.size_entry->set_value_text("200");
    f.opacity_entry->set_value_text("50.5");
    f.activity->setCurrentText("安静");
    f.idle_life->setChecked(false);
    f.reply_length->setCurrentText("多说一点"); // unsaved chat edit, discarded by the refresh after the save
    h.panel->button("保存外观和动作")->click();
    EXPECT_EQ(h.config_text(),
        "[DEFAULT]\n# my notes\nPET_SIZE=200\nREPLY_STYLE=warm\nCUSTOM=kept\n\nPET_OPACITY=50\n\nPET_TOPMOST=true\n\n"
        "PET_ACTIVITY_MODE=quiet\n\nPET_MOTION_DETAIL=stable\n\nPET_AUTO_BIG_ACTIONS=false\n\nPET_IDLE_BREATHE="
        "false\n\nPET_IDLE_LIFE=false\n\n"
        "AUTO_CHAT_INTERVAL_MIN=900\n\nAUTO_CHAT_INTERVAL_MAX=1800\n");
    EXPECT_EQ(h.boxes, std::vector<QString>{"info|Velquin控制面板|外观和动作已保存。重启Velquin后生效。"});
    EXPECT_EQ(f.reply_length->currentText(), "很短");

    h.boxes.clear();
    const std::string before = h.config_text();
    f.size_entry->set_value_text("150.0");
    f.opacity_entry->set_value_text("abc");
    h.panel->button("保存外观和动作")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"error|大小不正确|请输入 100 到 320 之间的数字。"});
    EXPECT_EQ(h.config_text(), before);

    h.boxes.clear();
    f.reply_length->setCurrentText("多说一点");
    f.ai_timeout_entry->set_value_text("9");
    h.panel->button("保存聊天体验")->click();
    const std::string saved = h.config_text();
    EXPECT_NE(saved.find("REPLY_STYLE=warm\n"), std::string::npos);
    EXPECT_NE(saved.find("REPLY_LENGTH=long\n"), std::string::npos);
    EXPECT_NE(saved.find("DEEPSEEK_TIMEOUT=9\n"), std::string::npos);
    EXPECT_NE(saved.find("DEEPSEEK_MAX_TOKENS=180\n"), std::string::npos);
    EXPECT_EQ(h.boxes, std::vector<QString>{"info|Velquin控制面板|聊天体验已保存。重启Velquin后生效。"});
}

TEST(ControlPanelWindow, ApiKeyDialog)
{
    PanelHarness h("PET_SIZE=160\n");
    const std::string before = h.config_text();
    h.typed = "   ";
    h.panel->button("设置 AI Key")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"text|设置 AI Key|password"});
    EXPECT_EQ(h.config_text(), before) << "blanks change nothing";

    h.boxes.clear();
    h.typed = " sk-test \n";
    h.panel->button("设置 AI Key")->click();
    EXPECT_NE(h.config_text().find("DEEPSEEK_API_KEY=sk-test\n"), std::string::npos);
    EXPECT_EQ(h.panel->ai_var(), "AI：已设置");
    EXPECT_EQ(h.boxes.back(), "info|Velquin控制面板|AI Key 已保存。重启Velquin后生效。");

    h.answer_yes = false;
    h.panel->button("清除 AI Key")->click();
    EXPECT_EQ(h.panel->ai_var(), "AI：已设置");
    h.answer_yes = true;
    h.panel->button("清除 AI Key")->click();
    EXPECT_EQ(h.panel->ai_var(), "AI：未设置，会使用本地回复");
    EXPECT_EQ(h.boxes.back(), "info|Velquin控制面板|AI Key 已清除。");
}

TEST(ControlPanelWindow, ButtonsSendCommandsAndReport)
{
    PanelHarness h;
    const std::string command_file = h.program.child("pet_command.json");
    const auto command = [&] { return _read_pet_command(command_file, h.clock->now()); };

    h.panel->button("挥手")->click();
    auto sent = command();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->record().at("action"), "play_action");
    EXPECT_EQ(sent->record().at("pet_action"), "wave");
    EXPECT_EQ(h.panel->test_var(), "已触发动作：挥手。");

    h.panel->button("站好")->click();
    sent = command();
    EXPECT_EQ(sent->record().at("mode"), "stand");
    EXPECT_FALSE(sent->record().contains("duration"));
    EXPECT_EQ(h.panel->test_var(), "已切换为站好。");

    h.panel->button("安慰回复")->click();
    sent = command();
    EXPECT_EQ(sent->record().at("reaction"), "comfort");
    EXPECT_EQ(sent->record().at("reply"), "我在呢，你慢慢说。");

    // Blank text sends nothing; Return sends exactly as the button does.
    QLineEdit* entry = h.panel->fields().quick_chat_entry;
    entry->setText("   ");
    h.panel->button("发送")->click();
    EXPECT_FALSE(std::filesystem::exists(command_file));
    entry->setText("  晚上好 ");
    QTest::keyClick(entry, Qt::Key_Return);
    sent = command();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->record().at("action"), "chat");
    EXPECT_EQ(sent->record().at("text"), "晚上好");
    EXPECT_TRUE(entry->text().isEmpty());
    EXPECT_EQ(h.panel->test_var(), "已发送给桌宠。她会在桌面气泡里回复。");

    // A failed write keeps the typed text and shows the error box.
    h.program.mkdir("pet_command.tmp/blocked");
    entry->setText("还在");
    h.panel->button("发送")->click();
    EXPECT_EQ(entry->text(), "还在");
    ASSERT_FALSE(h.boxes.empty());
    EXPECT_TRUE(h.boxes.back().startsWith("error|发送失败|"));
}

TEST(ControlPanelWindow, StartAndStopReportInTheStatusCard)
{
    PanelHarness h;
    h.panel->button("启动Velquin")->click();
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].program, h.program.child("launch_pet"));
    EXPECT_EQ(h.panel->test_var(), "已发送启动命令。几秒内应该会显示Velquin。");

    h.panel->button("停止Velquin")->click();
    EXPECT_EQ(h.panel->test_var(), "正在停止Velquin。");
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var() == "已停止Velquin。"; }))
        << h.panel->test_var().toStdString();
    EXPECT_FALSE(std::filesystem::exists(h.program.child("pet_command.json")));

    h.panel->button("重启Velquin")->click();
    EXPECT_TRUE(h.wait_for([&] { return h.started.size() == 2; }));
}

TEST(ControlPanelWindow, WheelScrollsOnlyTheMainWindow)
{
    PanelHarness h;
    QWidget* root = h.panel->root();
    root->resize(540, 720);
    root->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = h.panel->fields().scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the content is taller than the window at its minimum size";
    const int unit = h.panel->fields().scroll->viewport()->height() / 10;

    const auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5),
            QPointF(5, 5),
            QPoint(),
            QPoint(0, delta),
            Qt::NoButton,
            Qt::NoModifier,
            Qt::NoScrollPhase,
            false);
        QCoreApplication::sendEvent(target, &event);
    };
    // Over a spin box the page scrolls and the value stays.
    TextSpinBox* size = h.panel->fields().size_entry;
    wheel(size, -240);
    EXPECT_EQ(bar->value(), 2 * unit);
    EXPECT_EQ(size->value_text(), "160");
    wheel(size, 120);
    EXPECT_EQ(bar->value(), unit);
    wheel(root, 60);
    EXPECT_EQ(bar->value(), unit) << "half a notch does not scroll yet";
    wheel(root, 60);
    EXPECT_EQ(bar->value(), 0) << "the second half completes the notch";
    for (int i = 0; i < 100; ++i) {
        wheel(root, -120);
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << "the wheel reaches the footer";

    h.program.write("pet_memory.json", R"({"facts": [{"text": "喜欢猫"}]})");
    h.panel->button("查看记忆")->click();
    std::vector<MemoryViewer*> viewers;
    for (QObject* child : root->children()) {
        if (auto* viewer = dynamic_cast<MemoryViewer*>(child)) {
            viewers.push_back(viewer);
        }
    }
    ASSERT_EQ(viewers.size(), 1u);
    const int before = bar->value();
    wheel(viewers[0], 120);
    EXPECT_EQ(bar->value(), before);
    viewers[0]->close();
}

} // namespace
} // namespace velquin::panel

namespace velquin::panel
{
namespace
{

TEST(ControlPanelMemory, ClearViewAndLogs)
{
    PanelHarness h;
    const std::string command_file = h.program.child("pet_command.json");

    // No memory file: the pet is told to clear anyway, without a question.
    h.panel->button("清除记忆")->click();
    EXPECT_EQ(h.boxes,
        std::vector<QString>{"info|Velquin控制面板|现在没有记忆文件；已通知正在运行的Velquin清空内存里的记忆。"});
    EXPECT_EQ(_read_pet_command(command_file, h.clock->now())->record().at("action"), "clear_memory");

    h.boxes.clear();
    h.panel->button("查看记忆")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"info|查看记忆|现在还没有记忆内容。"});

    h.boxes.clear();
    h.program.write("pet_memory.json", "[1, 2]");
    h.panel->button("查看记忆")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"error|查看失败|记忆文件读取失败：记忆文件不是有效对象"});
    EXPECT_EQ(h.panel->memory_var(), "记忆：暂无") << "the line changes only with a refresh";

    h.program.write("pet_memory.json", R"({"recent_turns": [{"user": "hi", "pet": "嗨"}], "facts": ["a", "b"]})");
    h.panel->refresh_status();
    EXPECT_EQ(h.panel->memory_var(), "记忆：1 条最近对话，2 条偏好/备注");
    h.boxes.clear();
    h.answer_yes = false;
    h.panel->button("清除记忆")->click();
    EXPECT_TRUE(std::filesystem::exists(h.program.child("pet_memory.json")));
    h.answer_yes = true;
    h.panel->button("清除记忆")->click();
    EXPECT_FALSE(std::filesystem::exists(h.program.child("pet_memory.json")));
    EXPECT_EQ(h.boxes.back(), "info|Velquin控制面板|记忆已清除。");
    EXPECT_EQ(h.panel->memory_var(), "记忆：暂无");
    EXPECT_EQ(_read_pet_command(command_file, h.clock->now())->record().at("action"), "clear_memory");

    // Logs: an empty error log gives way to the start log; the opener gets the path as one argument.
    h.boxes.clear();
    h.panel->button("打开日志")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"info|Velquin控制面板|现在还没有启动日志。"});
    h.program.write("start_desktop_pet.err", "");
    h.program.write("start_desktop_pet.log", "started");
    h.panel->button("打开日志")->click();
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].program, "xdg-open");
    EXPECT_EQ(h.started[0].arguments, std::vector<std::string>{h.program.child("start_desktop_pet.log")});

    h.boxes.clear();
    h.panel->button("打开正式包目录")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"info|Velquin控制面板|这个文件现在还不存在。"});
}

TEST(ControlPanelPreviews, OpenersAndGeneration)
{
    PanelHarness h;
    h.panel->button("打开预览")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"info|还没有预览|请先点“生成动作预览图”。"});
    const std::string gif = h.program.write(".tmp/动作预览/动作动图.gif", "GIF89a");
    h.panel->button("打开预览")->click();
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].arguments, std::vector<std::string>{gif});
    EXPECT_EQ(h.panel->test_var(), QString::fromStdString("已打开动作预览：" + gif));

    h.boxes.clear();
    h.panel->button("生成动作预览图")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"error|生成失败|找不到动作预览工具。"});
}

TEST(ControlPanelAi, NoKeyNoRequestThenTheAnswerReachesTheStatusCard)
{
    testing::LoopbackHttpServer server;
    server.respond("/chat/completions", {{200, R"({"choices": [{"message": {"content": "正常"}}]})"}});
    PanelHarness h("DEEPSEEK_BASE_URL=" + server.url("/") + "\n");
    h.panel->button("测试 AI 连接")->click();
    h.typed = "你好";
    h.panel->button("测试一句话")->click();
    EXPECT_EQ(h.boxes,
        (std::vector<QString>{"info|测试 AI 连接|还没有设置 AI Key。", "info|测试一句话|还没有设置 AI Key。"}));
    EXPECT_TRUE(server.requests().empty());

    h.program.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_BASE_URL=" + server.url("/") + "\nDEEPSEEK_API_KEY=sk-t\n");
    h.panel->button("测试 AI 连接")->click();
    EXPECT_EQ(h.panel->test_var(), "正在测试 AI 连接，稍等一下。");
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var().startsWith("AI 连接正常"); }))
        << h.panel->test_var().toStdString();
    EXPECT_TRUE(h.panel->test_var().endsWith("\n返回：正常"));

    h.panel->fields().reply_length->setCurrentText("多说一点"); // not saved: the test uses what is chosen now
    h.panel->button("测试一句话")->click();
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var().startsWith("测试完成"); }))
        << h.panel->test_var().toStdString();
    const auto requests = server.requests_to("/chat/completions");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("\"max_tokens\": 180"), std::string::npos) << requests[1].body;
}

} // namespace
} // namespace velquin::panel

namespace velquin::panel
{
namespace
{

TEST(ControlPanelAutostart, SwitchWritesAndRemovesTheEntry)
{
    testing::TempDir config_home;
    PanelHarness h("", {{"XDG_CONFIG_HOME", config_home.str()}});
    QCheckBox* box = h.panel->fields().autostart;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "开机自动启动");
    EXPECT_FALSE(box->isChecked());
    const std::string entry = config_home.child("autostart/velquin.desktop");

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(testing::TempDir::read_path(entry),
        "[Desktop Entry]\nType=Application\nName=Velquin\nComment=桌面上的陪伴小精灵\nExec="
            + h.program.child("launch_pet") + " --renderer tavi\nPath=" + h.program.str()
            + "\nIcon=velquin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // A folder that cannot hold the entry: the error is shown and the switch stays off.
    std::filesystem::remove(config_home.child("autostart"));
    config_home.write("autostart", "a file, not a folder");
    box->click();
    EXPECT_FALSE(box->isChecked());
    ASSERT_FALSE(h.boxes.empty());
    EXPECT_TRUE(h.boxes.back().startsWith("error|设置失败|"));
}

} // namespace
} // namespace velquin::panel
