#include "channel/command_file.hpp"
#include "channel/status_record.hpp"
#include "panel/panel_snapshot.hpp"
#include "panel/widgets/control_panel.hpp"
#include "panel/widgets/fitted_label.hpp"
#include "panel/widgets/memory_viewer.hpp"
#include "panel/widgets/panel_style.hpp"
#include "panel/widgets/text_spin_box.hpp"
#include "panel/widgets/wheel_scroller.hpp"
#include "panel_app.hpp"
#include "pet/config.hpp"
#include "support/fake_clock.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"
#include "ui/qt_translations.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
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
    // An empty `config` writes no file at all, so the panel starts as in a fresh folder. Otherwise
    // the text lands under [DEFAULT] before the panel is built, because the tests expect the
    // fields to show the file straight after construction.
    explicit PanelHarness(const std::string& config = "", std::map<std::string, std::string> env = {})
    {
        testing::panel_test_application();
        if (!config.empty()) {
            program.write("pet_config.ini", "[DEFAULT]\n" + config);
        }
        // A desktop opener the panel can find; the start itself is recorded, not run.
        program.write("bin/xdg-open", "#!/bin/sh\n");
        std::filesystem::permissions(program.child("bin/xdg-open"), std::filesystem::perms::owner_all);
        // try_emplace keeps a PATH the test passed in. Without one, the fake bin folder is the
        // whole search path, so a test that deletes xdg-open leaves the panel with no opener,
        // whatever the real machine has installed.
        env.try_emplace("PATH", program.child("bin"));
        Platform platform;
        // With this system kind the tests expect files to open through xdg-open and autostart to
        // be a .desktop entry under XDG_CONFIG_HOME.
        platform.os = OsKind::Other;
        platform.home = home.str();
        platform.program_folder = program.str();
        platform.executable_path = program.child("control_panel");
        platform.getenv = Platform::env_from(std::move(env));
        PanelServices services;
        services.platform = platform;
        services.clock = clock;
        // This and the later callbacks capture `this`, so the harness has to stay at the address
        // where it was built.
        services.process.start_detached = [this](const ProcessLaunch& launch) { started.push_back(launch); };
        // Hands back a default ProcessOutput without running anything, and the sleep below returns
        // at once, so code that pauses through these services costs no real time.
        services.process.run_and_wait = [](const ProcessLaunch&, double) { return ProcessOutput{}; };
        services.process.sleep = [](double) {};
        // `hold_workers` is read at each call, so a test can switch it on after construction. Held
        // work runs when the test calls it, on the test's own thread and in the order the test
        // picks.
        services.run_worker = [this](std::function<void()> work) {
            if (hold_workers) {
                held.push_back(std::move(work));
            } else {
                run_detached(std::move(work));
            }
        };
        panel = std::make_unique<ControlPanel>(services);
        // The dialog hooks replace boxes that would block the test waiting for a user. Each leaves
        // one string in `boxes`, its kind first and then its title, parts joined by "|". Comparing
        // the whole vector therefore also proves that no further box appeared.
        panel->inform = [this](const QString& title, const QString& text) {
            boxes.push_back("info|" + title + "|" + text);
        };
        panel->show_error = [this](const QString& title, const QString& text) {
            boxes.push_back("error|" + title + "|" + text);
        };
        // The wording of the question is not recorded, just its title; the answer is whatever
        // `answer_yes` holds at that moment.
        panel->ask_yes_no = [this](const QString& title, const QString&) {
            boxes.push_back("ask|" + title);
            return answer_yes;
        };
        // The result is an index into `buttons`, so 0 stands for the first one listed. The
        // recorded string keeps the button order and the preselected index, which lets a test pin
        // both.
        panel->ask_choice = [this](const QString& title, const QString&, const QStringList& buttons, int preset) {
            boxes.push_back("choice|" + title + "|" + buttons.join("/") + "|default " + QString::number(preset));
            return choice;
        };
        // Until a test sets `typed` this returns an empty optional, that is, no text at all, which
        // differs from a text made of blanks.
        panel->ask_text = [this](const QString& title, const QString&, bool password) -> std::optional<QString> {
            boxes.push_back(QString("text|") + title + (password ? "|password" : ""));
            return typed;
        };
    }

    std::string config_text() const { return testing::TempDir::read_path(program.child("pet_config.ini")); }

    /// A pet that wrote its status just now.
    void pet_runs() const
    {
        // The time comes from the fake clock, so the status counts as fresh until a test advances
        // that clock; a status 24 s old is already treated as no pet running.
        program.write("pet_status.json",
            "{\"running\": true, \"pid\": 4242, \"updated_at\": " + std::to_string(clock->now()) + "}");
    }

    /// Runs the event loop until `done` or 10 s.
    bool wait_for(const std::function<bool()>& done)
    {
        // Measures real time, not the fake clock: workers and Qt timers run in real time, and
        // advancing the fake clock must not use up the limit. `done` is asked once more at the
        // end, so a condition met by the last round of events still counts.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    // Members are destroyed in reverse order, so `panel`, declared last, goes first, while the
    // folders, the clock and the vectors its callbacks write to still exist. Keep it last.
    testing::TempDir home;
    testing::TempDir program;
    // Shared with the panel, so advancing it here moves the time the panel sees as well.
    std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>(1'800'000'000.0);
    std::vector<ProcessLaunch> started;
    std::vector<QString> boxes;
    bool answer_yes = true;
    /// Workers started from now on wait in `held` until the test runs them.
    bool hold_workers = false;
    std::vector<std::function<void()>> held;
    int choice = 0;
    std::optional<QString> typed;
    std::unique_ptr<ControlPanel> panel;
};

// Looks controls up by their visible text, so a renamed, missing or wrongly encoded label fails
// here first. The texts double as lookup keys for the clicks in the other tests.
TEST(ControlPanelWindow, BuildsEveryControlWithItsTexts)
{
    PanelHarness h;
    QWidget* root = h.panel->root();
    EXPECT_EQ(root->windowTitle(), "Velquin控制面板");
    // The first size fits the 800 x 800 offscreen screen; the minimum fits 1920 x 1080 at 150 % with a title bar.
    EXPECT_EQ(root->width(), 560);
    // Leaves 60 pixels of the 800 pixel screen free below the window height.
    EXPECT_LE(root->height(), 800 - 60);
    EXPECT_EQ(root->minimumHeight(), 360);
    EXPECT_GE(root->minimumWidth(), 500);
    EXPECT_LE(root->minimumWidth(), 560) << "the first size is never below the minimum";
    // At its narrowest the window still shows the whole width of the page (it has no sideways scrolling).
    root->resize(root->minimumSize());
    // The widths below mean something only after layout, which Qt does once the window is shown
    // and its events are processed.
    root->show();
    QCoreApplication::processEvents();
    QWidget* page = h.panel->fields().scroll->widget();
    EXPECT_LE(page->width(), h.panel->fields().scroll->viewport()->width());
    root->hide();
    root->resize(560, 600);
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
    // findChildren walks the whole widget tree, so labels inside the cards and the scrolled page
    // are collected too. `contains` on the list compares complete texts, so a label with extra
    // words would not match.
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
             "保存后正在运行的Velquin会立刻应用。",
             "检查动画、锚点和脚底是否平稳。"}) {
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    }
    const auto& f = h.panel->fields();
    // The item positions matter as well as the texts: the checks pin the last of three activity
    // modes, the fifth reply style and the third reply length.
    EXPECT_EQ(f.activity->count(), 3);
    EXPECT_EQ(f.activity->itemText(2), "活泼");
    EXPECT_EQ(f.reply_style->itemText(4), "实用");
    EXPECT_EQ(f.reply_length->itemText(2), "多说一点");
    EXPECT_EQ(f.topmost->text(), "始终置顶");
    EXPECT_EQ(f.auto_big_action->text(), "自动大动作（低频）");
    EXPECT_EQ(h.panel->test_var(), "AI 连接还没有测试。");
}

// Feeds the panel mixed spellings of the same kinds of value: no, off and false for unset, on, 1
// and yes for set, and a mode in capitals. Each must end up in the matching control and in the
// summary lines.
TEST(ControlPanelWindow, RefreshFillsEveryFieldFromTheFile)
{
    PanelHarness h(
        "PET_SIZE=abc\nPET_OPACITY=0.5\nPET_TOPMOST=no\nPET_ACTIVITY_MODE=LIVELY\nPET_MOTION_DETAIL=natural\n"
        "PET_AUTO_BIG_ACTIONS=on\nPET_IDLE_BREATHE=1\nPET_IDLE_LIFE=off\nPET_FREE_ROAM=yes\nREPLY_STYLE=useful\n"
        "REPLY_LENGTH=normal\n"
        "AUTO_CHAT_ENABLED=off\nMEMORY_ENABLED=false\nDEEPSEEK_TIMEOUT=40\n");
    const auto& f = h.panel->fields();
    // A size that is not a number is shown exactly as the file has it, in the field and in the
    // summary; it is refused when the user tries to save it.
    EXPECT_EQ(f.size_entry->value_text(), "abc");
    // The file may hold the opacity as a fraction; 0.5 is shown as 50 percent.
    EXPECT_EQ(f.opacity_entry->value_text(), "50");
    EXPECT_FALSE(f.topmost->isChecked());
    EXPECT_EQ(f.activity->currentText(), "活泼");
    EXPECT_EQ(f.motion_detail->currentText(), "自然");
    EXPECT_TRUE(f.auto_big_action->isChecked());
    EXPECT_TRUE(f.idle_breathe->isChecked());
    EXPECT_FALSE(f.idle_life->isChecked());
    EXPECT_EQ(f.idle_life->text(), "待机时呼吸、看向鼠标");
    EXPECT_TRUE(f.free_roam->isChecked());
    EXPECT_EQ(f.free_roam->text(), "自由活动：站在窗口上、会掉落、可以扔");
    EXPECT_EQ(f.reply_style->currentText(), "实用");
    EXPECT_EQ(f.reply_length->currentText(), "正常");
    EXPECT_FALSE(f.auto_chat->isChecked());
    EXPECT_FALSE(f.memory_enabled->isChecked());
    // The file says 40, yet both the field and the chat summary show 15 seconds.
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
    // This replaces the whole file, so every setting it no longer names falls back to its default.
    // That is how the checks below see the companion mode and the two idle switches return to
    // their starting state.
    h.program.write("pet_config.ini", "[DEFAULT]\nPET_SIZE=222\n");
    h.panel->button("刷新状态")->click();
    EXPECT_EQ(f.size_entry->value_text(), "222");
    EXPECT_EQ(f.activity->currentText(), "陪伴");
    EXPECT_TRUE(f.idle_life->isChecked()) << "on unless the file turns it off";
    EXPECT_FALSE(f.free_roam->isChecked()) << "off unless the file turns it on";
}

// Saving one card must update its own keys in place, append the ones the file lacks, and leave
// comments, unknown keys and the other card's settings as they were. The comparison covers the
// whole file, so a stray key or a changed blank line fails too.
TEST(ControlPanelWindow, SavingWritesExactlyTheSectionsKeys)
{
    PanelHarness h("# my notes\nPET_SIZE=160\nREPLY_STYLE=warm\nCUSTOM=kept\n");
    const auto& f = h.panel->fields();
    f.size_entry->set_value_text("200");
    // The fraction is dropped on saving: 50.5 typed here becomes PET_OPACITY=50 in the file.
    f.opacity_entry->set_value_text("50.5");
    f.activity->setCurrentText("安静");
    f.idle_life->setChecked(false);
    f.free_roam->setChecked(true);
    f.reply_length->setCurrentText("多说一点"); // an unsaved chat edit: saving the other card keeps it
    EXPECT_TRUE(h.panel->chat_dirty());
    EXPECT_EQ(f.chat_title->text(), "聊天体验  · 有未保存的修改");
    h.panel->button("保存外观和动作")->click();
    // PET_SIZE changes on its old line, while REPLY_STYLE and CUSTOM stay put and the unsaved
    // reply length is absent. Missing keys follow at the end, each after a blank line. The two
    // chat intervals belong to the chosen activity mode: quiet gives 900 and 1800, whereas the
    // default mode starts at 420.
    EXPECT_EQ(h.config_text(),
        "[DEFAULT]\n# my notes\nPET_SIZE=200\nREPLY_STYLE=warm\nCUSTOM=kept\n\nPET_OPACITY=50\n\nPET_TOPMOST=true\n\n"
        "PET_ACTIVITY_MODE=quiet\n\nPET_MOTION_DETAIL=stable\n\nPET_AUTO_BIG_ACTIONS=false\n\nPET_IDLE_BREATHE="
        "false\n\nPET_IDLE_LIFE=false\n\nPET_FREE_ROAM=true\n\n"
        "AUTO_CHAT_INTERVAL_MIN=900\n\nAUTO_CHAT_INTERVAL_MAX=1800\n");
    EXPECT_EQ(
        h.boxes, std::vector<QString>{"info|Velquin控制面板|外观和动作已保存。Velquin没有在运行，下次启动时生效。"});
    EXPECT_EQ(h.panel->test_var(), "外观和动作已保存。Velquin没有在运行，下次启动时生效。");
    EXPECT_FALSE(std::filesystem::exists(h.program.child("pet_command.json"))) << "no pet, no apply command";
    EXPECT_EQ(f.reply_length->currentText(), "多说一点");
    EXPECT_FALSE(h.panel->appearance_dirty());
    EXPECT_EQ(f.appearance_title->text(), "外观和动作");

    h.boxes.clear();
    const std::string before = h.config_text();
    // Both fields are now wrong. The size is checked first and stops the save, so exactly one box
    // appears, about the size, and the file stays untouched. "150.0" is refused although its value
    // lies between 100 and 320, since the decimal form is not accepted.
    f.size_entry->set_value_text("150.0");
    f.opacity_entry->set_value_text("abc");
    h.panel->button("保存外观和动作")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"error|大小不正确|请输入 100 到 320 之间的数字。"});
    EXPECT_EQ(h.panel->test_var(), "大小不正确：请输入 100 到 320 之间的数字。");
    EXPECT_EQ(h.config_text(), before);

    h.boxes.clear();
    f.reply_length->setCurrentText("多说一点");
    f.ai_timeout_entry->set_value_text("9");
    h.panel->button("保存聊天体验")->click();
    const std::string saved = h.config_text();
    EXPECT_NE(saved.find("REPLY_STYLE=warm\n"), std::string::npos);
    EXPECT_NE(saved.find("REPLY_LENGTH=long\n"), std::string::npos);
    EXPECT_NE(saved.find("DEEPSEEK_TIMEOUT=9\n"), std::string::npos);
    // The token limit is not a field of its own: it is derived from the reply length, and the
    // longest choice gives 180. The request sent by the sentence test uses the same number.
    EXPECT_NE(saved.find("DEEPSEEK_MAX_TOKENS=180\n"), std::string::npos);
    EXPECT_EQ(
        h.boxes, std::vector<QString>{"info|Velquin控制面板|聊天体验已保存。Velquin没有在运行，下次启动时生效。"});
}

// Covers the three ways through the key buttons: blank input, a key with surrounding whitespace,
// and clearing with both answers to the question.
TEST(ControlPanelWindow, ApiKeyDialog)
{
    PanelHarness h("PET_SIZE=160\n");
    const std::string before = h.config_text();
    h.typed = "   ";
    h.panel->button("设置 AI Key")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"text|设置 AI Key|password"});
    EXPECT_EQ(h.config_text(), before) << "blanks change nothing";

    h.boxes.clear();
    // The spaces and the line break around the key must not reach the file, where they would
    // become part of the value or split the line.
    h.typed = " sk-test \n";
    h.panel->button("设置 AI Key")->click();
    EXPECT_NE(h.config_text().find("DEEPSEEK_API_KEY=sk-test\n"), std::string::npos);
    EXPECT_EQ(h.panel->ai_var(), "AI：已设置");
    EXPECT_EQ(h.boxes.back(), "info|Velquin控制面板|AI Key 已保存。重启Velquin后生效。");

    // Answering No has to leave the stored key alone, so the status line still says it is set; the
    // second click, answered with Yes, removes it.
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
    // Reads the command as the pet would, which also takes it: the file is gone afterwards. Each
    // call thus frees the single slot for the next button, and a later check that no file exists
    // proves nothing new was sent.
    const auto command = [&] { return _read_pet_command(command_file, h.clock->now()); };

    // No pet (no status, then one 24 s old): nothing is written, and the line says what to do.
    for (const bool stale : {false, true}) {
        // The first pass has no status file. The second has one written 24 s ago on the fake
        // clock, and the panel must treat both alike.
        if (stale) {
            h.pet_runs();
            h.clock->advance(24.0);
        }
        for (const char* button : {"挥手", "立即安静", "打开输入框"}) {
            h.panel->button(button)->click();
            EXPECT_EQ(h.panel->test_var(), "Velquin没有在运行，先点“启动Velquin”。") << button;
        }
        h.panel->fields().quick_chat_entry->setText("在吗");
        h.panel->button("发送")->click();
        EXPECT_EQ(h.panel->test_var(), "Velquin没有在运行，先点“启动Velquin”。");
        EXPECT_EQ(h.panel->fields().quick_chat_entry->text(), "在吗") << "the text stays for later";
        EXPECT_FALSE(std::filesystem::exists(command_file));
    }

    h.pet_runs();
    h.panel->button("挥手")->click();
    auto sent = command();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->record().at("action"), "play_action");
    EXPECT_EQ(sent->record().at("pet_action"), "wave");
    EXPECT_EQ(h.panel->test_var(), "已触发动作：挥手。");

    h.panel->button("站好")->click();
    sent = command();
    EXPECT_EQ(sent->record().at("mode"), "stand");
    // Standing is a mode without an end time, so the record must leave the duration out
    // altogether.
    EXPECT_FALSE(sent->record().contains("duration"));
    EXPECT_EQ(h.panel->test_var(), "已切换为站好。");

    h.panel->button("安慰回复")->click();
    sent = command();
    EXPECT_EQ(sent->record().at("reaction"), "comfort");
    // A reaction button sends the spoken line along with the name of the reaction.
    EXPECT_EQ(sent->record().at("reply"), "我在呢，你慢慢说。");

    // Blank text sends nothing; Return sends exactly as the button does.
    QLineEdit* entry = h.panel->fields().quick_chat_entry;
    entry->setText("   ");
    h.panel->button("发送")->click();
    EXPECT_FALSE(std::filesystem::exists(command_file));
    entry->setText("  晚上好 ");
    // The text goes out trimmed, and the field empties only after a send that worked, as the
    // failing case further down shows.
    QTest::keyClick(entry, Qt::Key_Return);
    sent = command();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->record().at("action"), "chat");
    EXPECT_EQ(sent->record().at("text"), "晚上好");
    EXPECT_TRUE(entry->text().isEmpty());
    EXPECT_EQ(h.panel->test_var(), "已发送给桌宠。她会在桌面气泡里回复。");

    // A failed write keeps the typed text and shows the error box in Chinese, the system's reason in brackets.
    h.program.mkdir("pet_command.tmp/blocked");
    entry->setText("还在");
    h.panel->button("发送")->click();
    EXPECT_EQ(entry->text(), "还在");
    ASSERT_FALSE(h.boxes.empty());
    // Just the beginning is compared, because the reason in brackets comes from the system and its
    // wording varies.
    EXPECT_TRUE(h.boxes.back().startsWith("error|发送失败|命令没能写进状态文件夹，请检查文件夹是否可写。（"))
        << h.boxes.back().toStdString();
}

// The single slot: a command the pet has not taken is never replaced. The next one waits for it and goes out
// once the pet took it; a third while one waits is refused with a word; a wait the pet never ends is given up
// with a word.
TEST(ControlPanelWindow, ACommandWaitsForThePreviousOneInsteadOfReplacingIt)
{
    PanelHarness h;
    h.pet_runs();
    const std::string command_file = h.program.child("pet_command.json");
    // Looks at the pending command without taking it. _read_pet_command would empty the slot and
    // so release the waiting command, which would spoil the test.
    const auto pending_action = [&] {
        return json_io::parse(testing::TempDir::read_path(command_file)).at("action").get<std::string>();
    };

    // Three clicks, three fates: the wave goes into the file, quiet mode waits behind it, and
    // standing is refused because one command is waiting already.
    h.panel->button("挥手")->click();
    h.panel->button("立即安静")->click();
    EXPECT_EQ(pending_action(), "play_action") << "the first command is still there";
    EXPECT_EQ(h.panel->test_var(), "Velquin还没取走上一条命令，这一条排在后面，它一取走就发送。");
    h.panel->button("站好")->click();
    EXPECT_EQ(h.panel->test_var(), "还有一条命令在等Velquin取走，这次没有发送；稍等一下再点。");
    EXPECT_EQ(pending_action(), "play_action");

    std::filesystem::remove(command_file); // the pet takes it
    // Nobody clicks again here; the queued command has to go out by itself while the event loop
    // runs, and its success text replaces the waiting one.
    ASSERT_TRUE(h.wait_for([&] { return std::filesystem::exists(command_file); }));
    EXPECT_EQ(pending_action(), "set_runtime_mode");
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var() == "已切换为安静模式。"; }))
        << h.panel->test_var().toStdString();

    // The pet never takes it (busy with an AI reply): after the wait the queued one is given up, visibly.
    h.panel->button("开心")->click();
    EXPECT_EQ(h.panel->test_var(), "Velquin还没取走上一条命令，这一条排在后面，它一取走就发送。");
    h.clock->advance(CommandOutbox::kWaitSeconds + 1.0);
    // Advancing the clock past the waiting limit also ages the status. Writing it again keeps the
    // pet running in the panel's eyes, so the message is about a busy pet and not about a missing
    // one.
    h.pet_runs();
    EXPECT_TRUE(h.wait_for([&] {
        return h.panel->test_var() == "Velquin一直没有取走上一条命令（可能正忙着等 AI 回复），排队的这条没有发送。";
    })) << h.panel->test_var().toStdString();
    // Giving up drops the queued command alone; the older one stays in the slot for the pet to
    // take.
    EXPECT_EQ(pending_action(), "set_runtime_mode");
}

TEST(ControlPanelWindow, StartAndStopReportInTheStatusCard)
{
    // No status file is ever written here: starting is only recorded, so the panel never sees a
    // pet appear and must report that.
    PanelHarness h;
    h.panel->button("启动Velquin")->click();
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].arguments.back(), "tavi");
    EXPECT_EQ(h.panel->test_var(), "已发送启动命令。几秒内应该会显示Velquin。");
    // Nothing really started here: after the wait the line says so instead of promising a pet.
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var().startsWith("已发送启动命令，但 8 秒内还没有看到"); }))
        << h.panel->test_var().toStdString();

    h.panel->button("停止Velquin")->click();
    EXPECT_EQ(h.panel->test_var(), "正在停止Velquin。");
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var() == "已停止Velquin。"; }))
        << h.panel->test_var().toStdString();
    EXPECT_FALSE(std::filesystem::exists(h.program.child("pet_command.json")));

    h.panel->button("重启Velquin")->click();
    // The first start accounts for one recorded process, so a count of two means the restart
    // launched exactly one more.
    EXPECT_TRUE(h.wait_for([&] { return h.started.size() == 2; }));
}

TEST(ControlPanelWindow, AResultLongerThanThePinnedLineKeepsItsBeginningInSight)
{
    PanelHarness h;
    h.panel->root()->resize(560, 700);
    // The window is sized and shown before the text is set, so that the layout has given the
    // pinned label its real width.
    h.panel->root()->show();
    QCoreApplication::processEvents();
    QLabel* pinned = h.panel->fields().pinned;
    // This text has five rows and the pinned label shows three. The first row must survive whole,
    // and the last visible one ends in an ellipsis to show that text was cut.
    const QString long_result = "Velquin没有启动起来，已经退出（退出码 1）。它最后输出：\n第一行\n第二行\n第三行\n"
                                "点“打开日志”可以看完整的启动日志。";
    h.panel->set_test_var(long_result);
    EXPECT_EQ(h.panel->test_var(), long_result);
    const QStringList rows = pinned->text().split('\n');
    ASSERT_EQ(rows.size(), 3) << pinned->text().toStdString();
    EXPECT_EQ(rows[0], "Velquin没有启动起来，已经退出（退出码 1）。它最后输出：") << "the beginning stays in sight";
    EXPECT_TRUE(rows[2].endsWith("…")) << "marked as cut";
    EXPECT_EQ(pinned->toolTip(), long_result);
    EXPECT_EQ(pinned->accessibleName(), long_result) << "a screen reader reads all of it";
    EXPECT_TRUE(h.panel->fields().test->text().contains(long_result)) << "the history holds all of it";

    // A short result is shown as it is.
    h.panel->set_test_var("已刷新。");
    EXPECT_EQ(pinned->text(), "已刷新。");
    // The full text from the long result must not linger as a tooltip behind a short one.
    EXPECT_TRUE(pinned->toolTip().isEmpty());
}

// Wheel turns over any control must move the page instead of changing the control's value, while a
// memory viewer opened from the window keeps its wheel to itself.
TEST(ControlPanelWindow, WheelScrollsOnlyTheMainWindow)
{
    PanelHarness h;
    QWidget* root = h.panel->root();
    root->resize(540, 720);
    root->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = h.panel->fields().scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the content is taller than the window at its minimum size";
    // One notch, a delta of 120, scrolls the page by a tenth of the visible height. Two notches
    // down give 2 * unit, one up gives unit, and two halves of 60 bring it back to 0.
    const int unit = h.panel->fields().scroll->viewport()->height() / 10;

    // sendEvent delivers straight to the given widget and returns once it is handled, so the
    // scroll bar can be read right after. The target decides who gets the event; the coordinates
    // are the same for every call.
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
    // A hundred notches amount to ten times the visible height, and the bar stops at its maximum
    // however many are left over.
    for (int i = 0; i < 100; ++i) {
        wheel(root, -120);
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << "the wheel reaches the footer";

    h.program.write("pet_memory.json", R"({"facts": [{"text": "喜欢猫"}]})");
    h.panel->button("查看记忆")->click();
    std::vector<MemoryViewer*> viewers;
    // The viewer is a direct child of the main window, which is also why its wheel events could
    // end up scrolling the page.
    for (QObject* child : root->children()) {
        if (auto* viewer = dynamic_cast<MemoryViewer*>(child)) {
            viewers.push_back(viewer);
        }
    }
    ASSERT_EQ(viewers.size(), 1u);
    const int before = bar->value();
    // The page stands at its very end here, so this upward notch would visibly move it if the
    // event leaked through. A downward one would prove nothing.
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

// Follows the memory file through missing, malformed, filled and cleared, then the log buttons
// with and without an opener. The process list keeps growing through the whole test, so each count
// includes the earlier starts.
TEST(ControlPanelMemory, ClearViewAndLogs)
{
    PanelHarness h;
    const std::string command_file = h.program.child("pet_command.json");

    // No memory file: the pet is told to clear anyway, without a question.
    h.panel->button("清除记忆")->click();
    EXPECT_EQ(h.boxes,
        std::vector<QString>{"info|Velquin控制面板|现在没有记忆文件；已通知正在运行的Velquin清空内存里的记忆。"});
    // No status was written, yet the command is there: clearing is sent without first checking for
    // a running pet, unlike the action buttons. Taking it also empties the slot for the second
    // clear below.
    EXPECT_EQ(_read_pet_command(command_file, h.clock->now())->record().at("action"), "clear_memory");

    h.boxes.clear();
    h.panel->button("查看记忆")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"info|查看记忆|现在还没有记忆内容。"});

    h.boxes.clear();
    // Valid JSON, but a list where an object is expected; the viewer and the memory line must both
    // report it instead of showing an empty memory.
    h.program.write("pet_memory.json", "[1, 2]");
    h.panel->button("查看记忆")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{"error|查看失败|记忆文件读取失败：记忆文件不是有效对象"});
    // The line follows the file by itself, as the pet changes it.
    EXPECT_TRUE(h.wait_for([&] { return h.panel->memory_var() == "记忆：文件格式不正确"; }))
        << h.panel->memory_var().toStdString();
    // One turn and two facts give the numbers in the summary. Facts may be plain strings, as here,
    // or objects with a text, as in the wheel test.
    h.program.write("pet_memory.json", R"({"recent_turns": [{"user": "hi", "pet": "嗨"}], "facts": ["a", "b"]})");
    EXPECT_TRUE(h.wait_for([&] { return h.panel->memory_var() == "记忆：1 条最近对话，2 条偏好/备注"; }))
        << h.panel->memory_var().toStdString();
    h.boxes.clear();
    h.answer_yes = false;
    h.panel->button("清除记忆")->click();
    EXPECT_TRUE(std::filesystem::exists(h.program.child("pet_memory.json")));
    h.answer_yes = true;
    h.panel->button("清除记忆")->click();
    EXPECT_FALSE(std::filesystem::exists(h.program.child("pet_memory.json")));
    EXPECT_EQ(h.boxes.back(), "info|Velquin控制面板|记忆已清除。");
    EXPECT_EQ(h.panel->memory_var(), "记忆：暂无");
    // With a file present the clear deletes it and still tells the pet, which may hold the same
    // memory in its own process.
    EXPECT_EQ(_read_pet_command(command_file, h.clock->now())->record().at("action"), "clear_memory");

    // Logs: the log folder opens (made when missing); an empty error log gives way to the start log, which opens
    // too; the opener gets each path as one argument.
    const std::string log_folder = h.program.child("logs");
    h.boxes.clear();
    h.panel->button("打开日志")->click();
    EXPECT_EQ(h.boxes, std::vector<QString>{});
    EXPECT_TRUE(std::filesystem::is_directory(log_folder));
    ASSERT_EQ(h.started.size(), 1u);
    // The opener is started by its bare name, and the path follows as a separate argument, so
    // blanks in a folder name need no quoting.
    EXPECT_EQ(h.started[0].program, "xdg-open");
    EXPECT_EQ(h.started[0].arguments, std::vector<std::string>{log_folder});
    EXPECT_EQ(h.panel->test_var(), QString::fromStdString("已打开日志文件夹：" + log_folder));

    h.program.write("start_desktop_pet.err", "");
    h.program.write("start_desktop_pet.log", "started");
    h.panel->button("打开日志")->click();
    // One start from the first click plus two from this one: the folder, then the start log. The
    // error log exists but is empty, so it is passed over.
    ASSERT_EQ(h.started.size(), 3u);
    EXPECT_EQ(h.started[1].arguments, std::vector<std::string>{log_folder});
    EXPECT_EQ(h.started[2].arguments, std::vector<std::string>{h.program.child("start_desktop_pet.log")});
    EXPECT_EQ(h.panel->test_var(),
        QString::fromStdString(
            "已打开日志文件夹：" + log_folder + "\n已打开启动日志：" + h.program.child("start_desktop_pet.log")));

    // Without any opener on the desktop the panel says so, instead of "opened".
    std::filesystem::remove(h.program.child("bin/xdg-open"));
    h.boxes.clear();
    h.panel->button("打开日志")->click();
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_TRUE(h.boxes[0].startsWith("error|打开失败|这台电脑上没有能打开文件的程序（找不到 xdg-open）"))
        << h.boxes[0].toStdString();
    // The count is unchanged, so nothing was launched before the missing opener was noticed.
    EXPECT_EQ(h.started.size(), 3u);

    h.boxes.clear();
    h.panel->button("打开正式包目录")->click();
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_TRUE(h.boxes[0].startsWith("info|Velquin控制面板|正式包目录还不存在：")) << h.boxes[0].toStdString();
}

// Large files are read on a worker: the window goes on while they are read, and only the newest read is shown.
TEST(ControlPanelMemory, LargeFilesAreReadAwayFromTheWindowAndTheNewestReadWins)
{
    PanelHarness h("PET_SIZE=160\n");
    const ControlPanel::Fields& f = h.panel->fields();
    std::string padding;
    // Grows the text just past the quick-read limit, so that the file is bound to take the worker
    // path. The numbered names keep every padding key distinct.
    for (int i = 0; padding.size() <= QUICK_READ_BYTES; ++i) {
        padding += "PAD_" + std::to_string(i) + "=" + std::string(60, 'x') + "\n";
    }
    h.hold_workers = true;
    h.program.write("pet_config.ini", "[DEFAULT]\nPET_SIZE=222\nREPLY_STYLE=useful\n" + padding);
    h.panel->refresh_status();
    ASSERT_EQ(h.held.size(), 1u) << "the large configuration is read on a worker";
    EXPECT_EQ(f.size_entry->value_text(), "160") << "shown once read";
    // A second refresh does not wait for the first or share its result; it queues a read of its
    // own, and that one is now the newest.
    h.panel->refresh_status();
    ASSERT_EQ(h.held.size(), 2u);

    // The newer read finishes first on purpose. Its result reaches the fields through the event
    // loop, hence the wait.
    h.held[1]();
    EXPECT_TRUE(h.wait_for([&] { return f.size_entry->value_text() == "222"; }));
    EXPECT_EQ(f.reply_style->currentText(), "实用");
    // Both reads saw the same file and would show 222, so a late result could go unnoticed. The
    // typed 310 is a marker that the older read would overwrite.
    f.size_entry->set_value_text("310");
    h.held[0]();
    QTest::qWait(100); // proves an absence: the older read, posted now, must not overwrite the field
    EXPECT_EQ(f.size_entry->value_text(), "310");

    // A memory file grown past the quick size is summarised on a worker too, once the watch sees it change.
    std::string turns;
    // Builds a comma-separated list of turns, with no comma before the first, until it too exceeds
    // the quick-read limit.
    for (int i = 0; turns.size() <= QUICK_READ_BYTES; ++i) {
        turns += std::string(i ? "," : "") + R"({"user": "u)" + std::to_string(i) + R"(", "pet": ")"
            + std::string(80, 'p') + R"("})";
    }
    h.held.clear();
    h.program.write("pet_memory.json", R"({"recent_turns": [)" + turns + R"(], "facts": []})");
    EXPECT_TRUE(h.wait_for([&] { return !h.held.empty(); })) << "the change was not seen";
    // While the worker is held, the line keeps its previous summary.
    EXPECT_EQ(h.panel->memory_var(), "记忆：暂无");
    // More than one worker may have been queued while the file changed; the last is the newest,
    // and the newest is the one that gets shown.
    h.held.back()();
    EXPECT_TRUE(h.wait_for(
        [&] { return h.panel->memory_var().startsWith("记忆：") && h.panel->memory_var() != "记忆：暂无"; }));
    // The number of turns depends on the quick-read limit, so only the part after it is compared.
    EXPECT_TRUE(h.panel->memory_var().endsWith("条最近对话，0 条偏好/备注")) << h.panel->memory_var().toStdString();
}

// A preview that does not exist yet leads to a hint, and an existing one to the opener. Generating
// needs a tool that the temporary folder does not contain, which gives the error box.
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
    // One scripted answer serves both the connection test and the sentence test below.
    server.respond("/chat/completions", {{200, R"({"choices": [{"message": {"content": "正常"}}]})"}});
    // A public service without a key is not tested; its address is never contacted.
    PanelHarness h("DEEPSEEK_BASE_URL=https://chat.invalid/v1\n");
    h.panel->button("测试 AI 连接")->click();
    // A sentence is ready, but the recorded boxes hold no text prompt: the key is checked before
    // the user is asked to type anything.
    h.typed = "你好";
    h.panel->button("测试一句话")->click();
    EXPECT_EQ(h.boxes,
        (std::vector<QString>{"info|测试 AI 连接|还没有设置 AI Key。", "info|测试一句话|还没有设置 AI Key。"}));
    EXPECT_TRUE(server.requests().empty());

    // The new address and key are written without a refresh, so the click itself has to work from
    // the file as it stands now.
    h.program.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_BASE_URL=" + server.url("/") + "\nDEEPSEEK_API_KEY=sk-t\n");
    h.panel->button("测试 AI 连接")->click();
    // The request runs off the window's thread. This text is set at once, and the answer replaces
    // it later through the event loop.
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
    // The first request belongs to the connection test, the second to the sentence. 180 is the
    // limit for the longest reply, which proves that the unsaved choice was used.
    EXPECT_NE(requests[1].body.find("\"max_tokens\": 180"), std::string::npos) << requests[1].body;
}

// A service on this machine needs no key: both tests must run, no box may mention a key, and no
// authorization header may be sent.
TEST(ControlPanelAi, LocalServiceIsTestedWithoutAKeyAndNeverAskedForOne)
{
    testing::LoopbackHttpServer server;
    server.respond("/v1/chat/completions", {{200, R"({"choices": [{"message": {"content": "在呢"}}]})"}});
    PanelHarness h("DEEPSEEK_BASE_URL=" + server.url("/v1") + "\nDEEPSEEK_MODEL=qwen2.5:7b\n");
    h.panel->button("测试 AI 连接")->click();
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var().startsWith("AI 连接正常"); }))
        << h.panel->test_var().toStdString();
    h.typed = "你好";
    h.panel->button("测试一句话")->click();
    EXPECT_TRUE(h.wait_for([&] { return h.panel->test_var().startsWith("测试完成"); }))
        << h.panel->test_var().toStdString();
    EXPECT_TRUE(h.panel->test_var().endsWith("\n她：在呢"));
    // The prompt for the sentence is the single box of the whole test.
    EXPECT_EQ(h.boxes, std::vector<QString>{"text|测试一句话"});
    const auto requests = server.requests_to("/v1/chat/completions");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
        EXPECT_NE(request.body.find("\"model\": \"qwen2.5:7b\""), std::string::npos) << request.body;
    }
}

// The chooser and the address field follow each other. Choosing a preset fills in the address and
// the model; editing the address moves the chooser but leaves the model alone.
TEST(ControlPanelAiPresets, ChooserFillsTheFieldsFollowsTheAddressAndIsSaved)
{
    PanelHarness h("DEEPSEEK_BASE_URL=http://localhost:1234/v1/\nDEEPSEEK_MODEL=my-model\n");
    const auto& f = h.panel->fields();
    ASSERT_NE(f.ai_preset, nullptr);
    QStringList items;
    for (int i = 0; i < f.ai_preset->count(); ++i) {
        items << f.ai_preset->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"DeepSeek", "Ollama", "llama.cpp server", "LM Studio", "自定义"}));
    // The file's address picks its preset; the model the user chose stays.
    EXPECT_EQ(f.ai_preset->currentText(), "LM Studio");
    EXPECT_EQ(f.ai_model->text(), "my-model");
    // Matching the preset while loading is not an edit by the user, so the card must not claim
    // unsaved changes.
    EXPECT_FALSE(h.panel->chat_dirty());

    struct Pick {
        const char* preset;
        const char* base_url;
        const char* model;
    };
    // LM Studio comes last because the chooser already stands on it, and setting a combo box to
    // its current item signals no change. Ending there also fixes the address and the model that
    // the custom check below expects to stay.
    const Pick picks[] = {
        {"Ollama", "http://127.0.0.1:11434/v1", "qwen2.5:7b"},
        {"llama.cpp server", "http://127.0.0.1:8080/v1", "default"},
        {"DeepSeek", "https://api.deepseek.com", "deepseek-v4-flash"},
        {"LM Studio", "http://127.0.0.1:1234/v1", "qwen2.5-7b-instruct"},
    };
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.preset);
        f.ai_preset->setCurrentText(pick.preset);
        EXPECT_EQ(f.ai_base_url->text(), pick.base_url);
        EXPECT_EQ(f.ai_model->text(), pick.model);
        // Filling in the address makes the chooser follow it in turn; that must settle on the
        // preset just picked and not jump to another.
        EXPECT_EQ(f.ai_preset->currentText(), pick.preset);
    }
    EXPECT_TRUE(h.panel->chat_dirty());

    // "自定义" leaves the fields to the user; typing an address shows the preset it names, else "自定义".
    f.ai_preset->setCurrentText("自定义");
    EXPECT_EQ(f.ai_base_url->text(), "http://127.0.0.1:1234/v1");
    EXPECT_EQ(f.ai_model->text(), "qwen2.5-7b-instruct");
    f.ai_base_url->setText("http://10.0.0.7:9000/v1");
    EXPECT_EQ(f.ai_preset->currentText(), "自定义");
    EXPECT_EQ(f.ai_model->text(), "qwen2.5-7b-instruct");
    f.ai_base_url->setText("http://localhost:11434/v1");
    EXPECT_EQ(f.ai_preset->currentText(), "Ollama");
    EXPECT_EQ(f.ai_model->text(), "qwen2.5-7b-instruct") << "following the address never refills the model";

    f.ai_preset->setCurrentText("llama.cpp server");
    h.panel->button("保存聊天体验")->click();
    const std::string saved = h.config_text();
    EXPECT_NE(saved.find("DEEPSEEK_BASE_URL=http://127.0.0.1:8080/v1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("DEEPSEEK_MODEL=default\n"), std::string::npos) << saved;
    EXPECT_EQ(f.ai_preset->currentText(), "llama.cpp server");
    EXPECT_FALSE(h.panel->chat_dirty());

    // A file without an address means the default service.
    h.program.write("pet_config.ini", "[DEFAULT]\nPET_SIZE=160\n");
    h.panel->button("刷新状态")->click();
    EXPECT_EQ(f.ai_preset->currentText(), "DeepSeek");
    EXPECT_EQ(f.ai_base_url->text(), "https://api.deepseek.com");
}

// Checks both directions of the switch, from the file to the box and back, including a file that
// does not mention it.
TEST(ControlPanelAiPresets, StreamSwitchShowsTheFileAndIsSavedWithTheChatSettings)
{
    PanelHarness h("AI_STREAM=off\n");
    const auto& f = h.panel->fields();
    ASSERT_NE(f.ai_stream, nullptr);
    EXPECT_FALSE(f.ai_stream->isChecked());
    EXPECT_FALSE(h.panel->chat_dirty());
    f.ai_stream->setChecked(true);
    EXPECT_TRUE(h.panel->chat_dirty());
    h.panel->button("保存聊天体验")->click();
    EXPECT_NE(h.config_text().find("AI_STREAM=true\n"), std::string::npos) << h.config_text();
    // The old line has to be replaced, not joined by a second one for the same key.
    EXPECT_EQ(h.config_text().find("AI_STREAM=off"), std::string::npos) << h.config_text();
    EXPECT_FALSE(h.panel->chat_dirty());

    // Without the setting the pet streams, and the switch says so.
    h.program.write("pet_config.ini", "[DEFAULT]\nPET_SIZE=160\n");
    h.panel->button("刷新状态")->click();
    EXPECT_TRUE(f.ai_stream->isChecked());
    // Switching off must write an explicit false, since leaving the key out would mean on.
    f.ai_stream->setChecked(false);
    h.panel->button("保存聊天体验")->click();
    EXPECT_NE(h.config_text().find("AI_STREAM=false\n"), std::string::npos) << h.config_text();
}

} // namespace
} // namespace velquin::panel

namespace velquin::panel
{
namespace
{

// The switch has to mirror what is on disk: on once the entry is written, off once it is removed,
// and off again when writing fails.
TEST(ControlPanelAutostart, SwitchWritesAndRemovesTheEntry)
{
    testing::TempDir config_home;
    // Points autostart at a separate temporary folder, so the real user's entries are not touched.
    // It is declared before the harness and therefore outlives the panel.
    PanelHarness h("", {{"XDG_CONFIG_HOME", config_home.str()}});
    QCheckBox* box = h.panel->fields().autostart;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "开机自动启动");
    EXPECT_FALSE(box->isChecked());
    const std::string entry = config_home.child("autostart/velquin.desktop");

    box->click();
    EXPECT_TRUE(box->isChecked());
    // The entry is compared as a whole. TryExec and Exec name the same launcher in the program
    // folder; a desktop uses the first to skip the entry when that program is gone, and the second
    // to start it.
    EXPECT_EQ(testing::TempDir::read_path(entry),
        "[Desktop Entry]\nType=Application\nName=Velquin\nComment=桌面上的陪伴小精灵\nTryExec="
            + h.program.child("launch_pet") + "\nExec=" + h.program.child("launch_pet")
            + " --renderer tavi\nIcon=velquin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"
              "X-GNOME-Autostart-Delay=3\n");

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // A folder that cannot hold the entry: the error is shown and the switch stays off.
    std::filesystem::remove(config_home.child("autostart"));
    config_home.write("autostart", "a file, not a folder");
    box->click();
    // The click has already ticked the box by the time the write fails, so the panel must take the
    // tick back.
    EXPECT_FALSE(box->isChecked());
    ASSERT_FALSE(h.boxes.empty());
    EXPECT_TRUE(h.boxes.back().startsWith("error|设置失败|"));
}

} // namespace
} // namespace velquin::panel

namespace velquin::panel
{
namespace
{

// A file the pet refuses: the banner says why at the top; a save asks about the backup first, keeps it byte for
// byte, and writes a file the pet's own reader takes.
TEST(ControlPanelDamagedConfig, BannerThenSaveWithBackupGivesAFileThePetReads)
{
    // The third line holds the bytes that are not UTF-8, starting with 0x96, and the fifth has no
    // key and value. The banner has to name both positions.
    const std::string damaged = "[DEFAULT]\nPET_SIZE=200\n\x96\xfe\x01 random\nCUSTOM=kept\nnot a setting\n";
    for (const int choice : {2, 1, 0}) { // cancel, save without a backup, save with one
        SCOPED_TRACE(choice);
        PanelHarness h;
        h.program.write("pet_config.ini", damaged);
        // The damaged file is written after the panel was built, so it takes a refresh for the
        // panel to see it.
        h.panel->refresh_status();
        const QLabel* banner = h.panel->fields().config_banner;
        // Asks isHidden and not isVisible: the window itself is never shown here, so isVisible
        // would be false whatever the banner's own state.
        EXPECT_FALSE(banner->isHidden());
        EXPECT_TRUE(banner->text().startsWith("配置文件有误：第 3 行有不是 UTF-8 文字的字节（0x96）；第 5 行既不是"))
            << banner->text().toStdString();

        // The value is an index into the three buttons of the box: 0 backs up and saves, 1 saves
        // without a backup, 2 cancels.
        h.choice = choice;
        h.panel->fields().size_entry->set_value_text("240");
        h.panel->button("保存外观和动作")->click();
        ASSERT_FALSE(h.boxes.empty());
        EXPECT_EQ(h.boxes[0], "choice|配置文件有误|备份后保存/不备份，直接保存/取消|default 0");
        const std::string backup = h.program.child("pet_config.ini.bak");
        if (choice == 2) {
            EXPECT_EQ(h.config_text(), damaged) << "cancelled: nothing written";
            EXPECT_FALSE(std::filesystem::exists(backup));
            EXPECT_EQ(h.panel->test_var(), "没有保存：配置文件保持原样。");
            continue;
        }
        // The backup must appear when it was asked for, and must not appear when the user declined
        // it.
        EXPECT_EQ(std::filesystem::exists(backup), choice == 0);
        if (choice == 0) {
            EXPECT_EQ(testing::TempDir::read_path(backup), damaged);
        }
        const PetConfig pet(IniFile::load(h.program.child("pet_config.ini"))); // throws if the pet refuses it
        EXPECT_EQ(pet.integer("PET_SIZE", 0), 240);
        EXPECT_EQ(pet.text("CUSTOM"), "kept");
        // Saving without an activity mode in the file uses the default one, and 420 is the
        // interval written along with it.
        EXPECT_EQ(pet.integer("AUTO_CHAT_INTERVAL_MIN", 0), 420);
        EXPECT_TRUE(banner->isHidden());
        EXPECT_EQ(h.boxes.back(), "info|Velquin控制面板|外观和动作已保存。Velquin没有在运行，下次启动时生效。");
    }
}

// With a pet running, each save writes "apply_settings" naming the keys it saved, and the pet's answer reaches
// the pinned line.
TEST(ControlPanelApply, BothSavesAskTheRunningPetToApplyAndShowItsAnswer)
{
    PanelHarness h;
    h.pet_runs();
    const std::string command_file = h.program.child("pet_command.json");
    struct Case {
        const char* button;
        std::vector<std::string> first_keys;
        const char* saved;
    };
    for (const Case& c : {Case{"保存外观和动作", {"PET_SIZE", "PET_OPACITY"}, "外观和动作已保存。"},
             Case{"保存聊天体验", {"REPLY_STYLE", "REPLY_LENGTH"}, "聊天体验已保存。"}}) {
        SCOPED_TRACE(c.button);
        h.boxes.clear();
        h.panel->button(c.button)->click();
        // Taking the command leaves the slot empty for the second case, which would otherwise have
        // to queue.
        const auto sent = _read_pet_command(command_file, h.clock->now());
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->name(), CommandName::ApplySettings);
        const auto keys = sent->settings_keys();
        ASSERT_GE(keys.size(), 2u);
        // Two leading keys are enough to tell which card was saved; comparing the full list would
        // tie the test to every later setting.
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 2), c.first_keys);
        EXPECT_EQ(h.boxes,
            std::vector<QString>{QString("info|Velquin控制面板|") + c.saved
                + "已通知正在运行的Velquin立刻应用，它的回答会显示在窗口底部。"});
        EXPECT_EQ(h.panel->test_var(), QString(c.saved) + "正在让Velquin立刻应用……");

        // The pet's answer, for this very command, in its status.
        RuntimeStatus status;
        status.updated_at = h.clock->now();
        // The answer carries the creation time of the command it belongs to, which is how the
        // panel ties it to this save and not to an earlier one.
        status.settings_applied_at = *sent->created_at();
        status.settings_answer = "重启后生效：AI 地址。";
        write_runtime_status_file(h.program.child("pet_status.json"), status);
        EXPECT_TRUE(h.wait_for([&] {
            return h.panel->test_var() == QString(c.saved) + "Velquin：重启后生效：AI 地址。";
        })) << h.panel->test_var().toStdString();
    }
    EXPECT_NE(h.config_text().find("DEEPSEEK_BASE_URL=https://api.deepseek.com\n"), std::string::npos)
        << "the service fields are saved with the chat settings";
}

// The boxes the panel and the viewer really show: Return answers No to every destructive question, and Qt's
// buttons speak Chinese once its translations are loaded.
TEST(ControlPanelDialogs, ReturnAnswersNoAndTheButtonsAreChinese)
{
    PanelHarness h;
    // The translations are installed on the application, so the harness, which sets that up, has
    // to come first.
    ui::install_qt_chinese(*qApp);
    QString seen_buttons;
    // The timer must be set before the box opens, because confirm_box does not return until it is
    // answered. The box runs its own event loop, and the timer fires inside it.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons()) {
            // Qt marks shortcut letters with an ampersand, which would break up the text compared
            // below.
            seen_buttons += button->text().remove('&') + "|";
        }
        // Return presses the default button, so the false result below shows that the default is
        // No.
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Both windows ask through this box.
    EXPECT_FALSE(confirm_box(h.panel->root(), "清空记忆", "确定清空全部记忆和最近对话吗？"));
    EXPECT_TRUE(seen_buttons.contains("是(Y)") || seen_buttons.contains("是")) << seen_buttons.toStdString();
    EXPECT_TRUE(seen_buttons.contains("否")) << seen_buttons.toStdString();

    bool answered = true;
    // The same holds for a box without a parent window.
    QTimer::singleShot(50, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
    answered = confirm_box(nullptr, "删除记忆", "确定删除选中的 2 条内容吗？");
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace velquin::panel
