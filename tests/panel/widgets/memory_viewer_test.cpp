/*
 * Drives a memory viewer window the way a user would, against a JSON file in a temporary folder,
 * and checks the table, the detail pane, the status line and what ends up on disk. The fixture
 * writes a sample file, opens a viewer on it and replaces the dialogs with lambdas that record
 * their texts and return prepared answers. Tests set those answers first, then select rows and
 * click buttons by label, because the dialog lambdas run inside the click. The saved file is
 * parsed again afterwards, while counters show whether the pet was notified and the follow-up
 * refresh ran.
 */
#include "panel/memory_edits.hpp"
#include "panel/widgets/memory_viewer.hpp"
#include "panel_app.hpp"
#include "support/temp_dir.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

// Readable failure messages for Qt's text types.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace velquin::panel
{
namespace
{

using Json = json_io::Json;

// The viewer's clock in these tests, fixed so that the timestamp of an edit can be compared
// exactly.
const char* const kNow = "2025-03-08 10:00:00";

// Table rows follow the viewer's order, not the file's: the four preferences are rows 0 to 3, the
// fact is row 4 and the turn is row 5. The row numbers passed to select() depend on this, so
// adding an entry here shifts them. The fact is a bare string on purpose, and preference 2 is the
// pinned one.
const char* const kMemoryFile = R"({
  "version": 3,
  "facts": ["我在杭州上班"],
  "preferences": [
    {"text": "我喜欢猫", "source": "auto", "importance": 4, "updated_at": "2025-03-07 20:00:00"},
    {"text": "我喜欢下雨天", "source": "auto", "importance": 4},
    {"text": "称呼用户为：阿星", "source": "auto", "importance": 5, "pinned": true,
     "previous_values": [{"text": "称呼用户为：小星"}]},
    {"text": "我想去海边", "source": "auto", "importance": 2, "expires_at": "2099-04-01 00:00:00"}
  ],
  "recent_turns": [{"time": "2025-03-07 21:00:00", "user": "你好", "pet": "在呢"}]
})";

std::string file_text(const std::string& path)
{
    return testing::TempDir::read_path(path);
}

QString qs(const char* text)
{
    return QString::fromUtf8(text);
}

/// A viewer whose dialogs are answered by the test and whose hooks are counted.
class MemoryViewerTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order: the application must exist before main_window,
    // and dir before path, whose initialiser writes the sample file through it.
    QApplication& app = testing::panel_test_application(); // before any widget
    testing::TempDir dir;
    std::string path = dir.write("pet_memory.json", kMemoryFile);
    QWidget main_window;
    int notified = 0;
    int refreshed = 0;
    // Makes the notify hook throw after it has counted the call, so notified counts attempts
    // rather than successes.
    bool notify_throws = false;
    bool answer_yes = true;
    // The answer to the next text prompt; an empty optional stands for a cancelled dialog.
    std::optional<QString> typed;
    QStringList asked; // "title|text" of every question, input and box, in order
    QStringList errors;

    // Content is read from the fixture's path, while memory_path goes only into the hooks as the
    // viewer's own file. The two can therefore differ, which lets a test load good data and still
    // make the save fail. The hooks and dialogs capture the fixture, so the viewer must not
    // outlive it.
    MemoryViewer* open(const std::string& memory_path)
    {
        MemoryViewerHooks hooks;
        hooks.memory_path = memory_path;
        hooks.notify_pet = [this] {
            ++notified;
            if (notify_throws) {
                throw std::runtime_error("state folder is read-only");
            }
        };
        hooks.after_save = [this] { ++refreshed; };
        hooks.now_text = [] { return std::string(kNow); };
        auto* viewer = new MemoryViewer(&main_window, read_memory_for_viewer(path), std::move(hooks));
        viewer->ask_yes_no = [this](const QString& title, const QString& text) {
            asked << title + "|" + text;
            return answer_yes;
        };
        viewer->ask_text = [this](const QString& title, const QString& prompt, const QString& initial) {
            asked << title + "|" + prompt + "|" + initial;
            return typed;
        };
        viewer->inform = [this](const QString& title, const QString& text) { asked << title + "|" + text; };
        viewer->show_error = [this](const QString& title, const QString& text) { errors << title + "|" + text; };
        return viewer;
    }

    MemoryViewer* open() { return open(path); }

    // Replaces the selection instead of adding to it; the numbers are top-level row indexes and
    // must exist in the table.
    static void select(MemoryViewer* viewer, std::initializer_list<int> rows)
    {
        viewer->table()->clearSelection();
        for (const int row : rows) {
            viewer->table()->topLevelItem(row)->setSelected(true);
        }
    }

    // Presses the first button whose label matches exactly, so a pin button whose label has
    // changed must be addressed by its current text. FAIL returns from this helper only; the
    // calling test carries on.
    static void click(MemoryViewer* viewer, const char* text)
    {
        for (QPushButton* button : viewer->findChildren<QPushButton*>()) {
            if (button->text() == qs(text)) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << text;
    }

    /// The second button of the toolbar, whose label follows the selection.
    static QPushButton* pin_button(MemoryViewer* viewer) { return viewer->findChildren<QPushButton*>().at(1); }

    static QStringList column(MemoryViewer* viewer, int column)
    {
        QStringList cells;
        for (int i = 0; i < viewer->table()->topLevelItemCount(); ++i) {
            cells << viewer->table()->topLevelItem(i)->text(column);
        }
        return cells;
    }
};

TEST_F(MemoryViewerTest, WindowTableAndButtons)
{
    MemoryViewer* viewer = open();
    EXPECT_EQ(viewer->parentWidget(), &main_window);
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_FALSE(viewer->isModal());
    EXPECT_TRUE(viewer->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(viewer->windowTitle(), qs("查看与管理记忆"));
    EXPECT_EQ(viewer->size(), QSize(980, 640));
    EXPECT_EQ(viewer->minimumSize(), QSize(780, 520));

    QStringList buttons;
    for (QPushButton* button : viewer->findChildren<QPushButton*>()) {
        buttons << button->text();
    }
    // The order matters as well as the labels, since pin_button() takes the second button found.
    EXPECT_EQ(buttons, QString("编辑选中 设为长期 删除选中 复制全部 清空全部 关闭").split(' '));

    QTreeWidget* table = viewer->table();
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QStringList headings;
    for (int i = 0; i < table->columnCount(); ++i) {
        headings << table->headerItem()->text(i);
    }
    EXPECT_EQ(headings, QString("类型 内容 重要 来源 更新时间 有效期").split(' '));
    EXPECT_EQ(table->header()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(table->header()->minimumSectionSize(), 70);

    // Shown before measuring, so that the header and rows have been laid out.
    viewer->show();
    const int fixed_widths[][2] = {{0, 90}, {2, 72}, {3, 76}, {4, 132}, {5, 132}};
    for (const auto& [index, width] : fixed_widths) {
        EXPECT_EQ(table->columnWidth(index), width) << index;
    }
    // The fixed columns take 90 + 72 + 76 + 132 + 132 = 502 of the 980 pixels, which leaves 478
    // less margins and frame for the content.
    EXPECT_GT(table->columnWidth(1), 360) << "the content column takes the extra width";
    EXPECT_EQ(table->visualItemRect(table->topLevelItem(0)).height(), 28);

    EXPECT_EQ(column(viewer, 0), QString("偏好 偏好 偏好 偏好 近况/事实 最近对话").split(' '));
    EXPECT_EQ(column(viewer, 1).last(), qs("你：你好  Velquin：在呢"));
    // The pinned preference shows the long-term label in place of its stored 5, the bare-string
    // fact shows 3 although it stores no importance, and the turn shows a dash.
    EXPECT_EQ(column(viewer, 2), QString("4 4 长期 2 3 -").split(' '));
    EXPECT_EQ(column(viewer, 3), QString("自动 自动 自动 自动 旧版 对话").split(' '));
    EXPECT_EQ(column(viewer, 5)[3], qs("2099-04-01 00:00:00"));
    EXPECT_EQ(viewer->status_text(), qs("选择一条后可查看完整内容、编辑或删除。"));
    EXPECT_EQ(viewer->detail_text(), qs("选择一条记忆，这里会显示完整内容。"));
    viewer->close();
}

TEST_F(MemoryViewerTest, SelectionFillsTheDetailPane)
{
    MemoryViewer* viewer = open();
    // Two entries of different kinds are joined in the pane by a blank line. The turn reads
    // importance 0 here, though its table cell shows a dash.
    select(viewer, {2, 5});
    EXPECT_EQ(viewer->detail_text(),
        qs("称呼用户为：阿星\n类型：偏好    来源：自动    重要程度：长期记忆    "
           "有效期：永久\n历史内容：称呼用户为：小星\n\n"
           "你：你好\nVelquin：在呢\n类型：最近对话    来源：对话    重要程度：0    有效期：按数量保留"));
    viewer->table()->clearSelection();
    EXPECT_TRUE(viewer->detail_text().startsWith(qs("称呼用户为：阿星"))) << "no selection leaves the pane";
    viewer->close();
}

TEST_F(MemoryViewerTest, DoubleClickEditsSavesAndNotifies)
{
    MemoryViewer* viewer = open();
    viewer->show();
    select(viewer, {0});
    // Set before the double click, because the prompt is answered while the click is being
    // handled. The surrounding spaces must not reach the file.
    typed = qs("  我喜欢橘猫 ");
    QTreeWidget* table = viewer->table();
    const QPoint centre = table->visualItemRect(table->topLevelItem(0)).center();
    // An item view takes a double click only on the item the first click pressed.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);

    ASSERT_EQ(asked, QStringList{qs("编辑记忆|修改内容：|我喜欢猫")});
    const Json saved = json_io::parse(file_text(path));
    EXPECT_EQ(saved["preferences"][0]["text"], "我喜欢橘猫");
    // An edit by hand turns the source from auto to manual and stamps the time from the now_text
    // hook.
    EXPECT_EQ(saved["preferences"][0]["source"], "manual");
    EXPECT_EQ(saved["preferences"][0]["updated_at"], kNow);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(viewer->status_text(), qs("这条记忆已更新，并已通知正在运行的桌宠。"));
    EXPECT_EQ(column(viewer, 1).first(), qs("我喜欢橘猫"));
    // Saving rebuilds the table, which drops the selection and puts the hint back in the pane,
    // unlike a plain clearSelection(), which leaves the old text.
    EXPECT_TRUE(table->selectedItems().isEmpty());
    EXPECT_EQ(viewer->detail_text(), qs("选择一条记忆，这里会显示完整内容。"));

    // Cancelled or blank input changes nothing.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(qs("  "))}) {
        typed = answer;
        select(viewer, {1});
        viewer->edit_selected();
    }
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(json_io::parse(file_text(path)), saved);
    viewer->close();
}

TEST_F(MemoryViewerTest, FactAndTurnSelectionPinsTheFactButCannotBeEdited)
{
    MemoryViewer* viewer = open();
    // With two rows selected, editing is refused by a message before any text prompt opens.
    select(viewer, {4, 5});
    click(viewer, "编辑选中");
    EXPECT_EQ(asked, QStringList{qs("编辑记忆|请只选择一条需要编辑的记忆。")});
    EXPECT_EQ(notified, 0);

    select(viewer, {4, 5});
    EXPECT_EQ(pin_button(viewer)->text(), qs("设为长期")) << "the one fact of the selection is not pinned";
    click(viewer, "设为长期");
    const Json saved = json_io::parse(file_text(path));
    // The bare string has become an object, since a plain string has no place for the pinned flag.
    EXPECT_EQ(saved["facts"][0]["text"], "我在杭州上班");
    EXPECT_EQ(saved["facts"][0]["pinned"], true);
    EXPECT_EQ(viewer->status_text(), qs("已设为长期记忆。"));
    EXPECT_EQ(column(viewer, 2)[4], qs("长期"));

    EXPECT_EQ(pin_button(viewer)->text(), qs("设为长期")) << "the rebuilt table has no selection";
    // The label follows the selected item: a pinned one is unpinned by the click.
    struct Row {
        std::initializer_list<int> selected;
        const char* label;
    };
    // The unpin label appears only when the selection holds a pinned entry and no unpinned one:
    // {0, 2} mixes both and offers pinning, and the turn alone in {5} offers pinning too.
    const Row rows[] = {
        {{2}, "取消长期"}, {{4}, "取消长期"}, {{0}, "设为长期"}, {{5}, "设为长期"}, {{0, 2}, "设为长期"}};
    for (const Row& row : rows) {
        select(viewer, row.selected);
        EXPECT_EQ(pin_button(viewer)->text(), qs(row.label))
            << row.selected.size() << " row(s) from " << *row.selected.begin();
    }
    select(viewer, {2});
    click(viewer, "取消长期");
    EXPECT_EQ(viewer->status_text(), qs("已取消长期记忆。"));
    // After unpinning, the cell shows 3, not the 5 the sample file stored beside the pinned flag.
    EXPECT_EQ(column(viewer, 2)[2], qs("3"));
    viewer->close();
}

TEST_F(MemoryViewerTest, DeleteAsksFirstAndRemovesTheSelectedRows)
{
    MemoryViewer* viewer = open();
    // Nothing is selected yet, so a message appears instead of the question.
    click(viewer, "删除选中");
    EXPECT_EQ(asked.takeLast(), qs("删除记忆|请先选择要删除的内容。"));

    select(viewer, {1, 3});
    answer_yes = false;
    click(viewer, "删除选中");
    EXPECT_EQ(asked.takeLast(), qs("删除记忆|确定删除选中的 2 条内容吗？"));
    // Refusing leaves the file identical byte for byte, and the selection stays, so the second
    // click below acts on the same two rows.
    EXPECT_EQ(file_text(path), kMemoryFile);

    answer_yes = true;
    click(viewer, "删除选中");
    const Json saved = json_io::parse(file_text(path));
    ASSERT_EQ(saved["preferences"].size(), 2u);
    EXPECT_EQ(saved["preferences"][0]["text"], "我喜欢猫");
    EXPECT_EQ(saved["preferences"][1]["text"], "称呼用户为：阿星");
    EXPECT_EQ(viewer->status_text(), qs("已删除 2 条内容。"));
    EXPECT_EQ(viewer->table()->topLevelItemCount(), 4);
    viewer->close();
}

TEST_F(MemoryViewerTest, SaveFailureKeepsTheChangeForTheNextSave)
{
    // A plain file sits where the parent folder of the memory file would be, so the save cannot
    // create its target.
    dir.write("blocker", "a file where the memory folder should be");
    const std::string blocked = dir.child("blocker/pet_memory.json");
    MemoryViewer* viewer = open(blocked);
    select(viewer, {0});
    click(viewer, "删除选中");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(qs("保存失败|"))) << errors[0].toStdString();
    EXPECT_GT(errors[0].size(), qs("保存失败|").size()) << "the reason is shown";
    // Neither hook runs unless the save succeeded.
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(refreshed, 0);
    // The deletion stays in the viewer's copy although it was not written: 4 preferences less 1
    // leaves 3.
    EXPECT_EQ(viewer->copy()["preferences"].size(), 3u);
    // The table shows what the copy holds, so later changes act on the right entries.
    EXPECT_EQ(column(viewer, 1).first(), qs("我喜欢下雨天"));

    // With the blocker gone, the next save can create the folder and writes the whole copy, the
    // earlier deletion included.
    std::filesystem::remove(dir.child("blocker"));
    select(viewer, {0});
    click(viewer, "设为长期");
    EXPECT_EQ(errors.size(), 1);
    const Json saved = json_io::parse(file_text(blocked));
    ASSERT_EQ(saved["preferences"].size(), 3u) << "the earlier deletion is written too";
    EXPECT_EQ(saved["preferences"][0]["text"], "我喜欢下雨天");
    EXPECT_EQ(saved["preferences"][0]["pinned"], true);
    viewer->close();
}

TEST_F(MemoryViewerTest, ClearAllCopyAllAndAPetThatCannotBeTold)
{
    MemoryViewer* viewer = open();
    click(viewer, "复制全部");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), format_memory_text(viewer->copy()));
    EXPECT_EQ(viewer->status_text(), qs("记忆内容已复制。"));

    answer_yes = false;
    click(viewer, "清空全部");
    EXPECT_EQ(asked.takeLast(), qs("清空记忆|确定清空全部记忆和最近对话吗？"));
    EXPECT_EQ(viewer->table()->topLevelItemCount(), 6);

    answer_yes = true;
    // A throwing notify hook must not undo or hide the save: the file is cleared, the refresh
    // still runs and the status reports success.
    notify_throws = true;
    click(viewer, "清空全部");
    // Clearing keeps the version and writes four empty lists, among them notes, which the sample
    // file did not have.
    EXPECT_EQ(json_io::parse(file_text(path)),
        json_io::parse(R"({"version": 3, "facts": [], "preferences": [], "notes": [], "recent_turns": []})"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(viewer->table()->topLevelItemCount(), 0);
    EXPECT_EQ(viewer->status_text(), qs("全部记忆已清空。"));
    viewer->close();
}

TEST_F(MemoryViewerTest, BlankFileOpensEmpty)
{
    // Overwrites the sample before opening, because the viewer is given its content when it is
    // constructed.
    dir.write("pet_memory.json", "  \n");
    MemoryViewer* viewer = open();
    EXPECT_EQ(viewer->table()->topLevelItemCount(), 0);
    EXPECT_EQ(viewer->status_text(), qs("现在没有记忆内容。"));
    viewer->close();
}

TEST_F(MemoryViewerTest, AHugeFileListsTheFirstRowsAndSaysHowManyThereAre)
{
    Json facts = Json::array();
    // 500 entries more than the table lists, each with the largest signed 64-bit importance, which
    // has to be displayed as 5.
    for (int i = 0; i < 2500; ++i) {
        facts.push_back(Json{{"text", "事实" + std::to_string(i)}, {"importance", 9223372036854775807LL}});
    }
    dir.write(
        "pet_memory.json", json_io::dump(Json{{"facts", facts}}, json_io::Layout::OneLine, json_io::NonAscii::AsIs));
    MemoryViewer* viewer = open();
    EXPECT_EQ(viewer->table()->topLevelItemCount(), 2000);
    EXPECT_EQ(viewer->status_text(), qs("共 2500 条记忆，这里只列出前 2000 条。"));
    EXPECT_EQ(viewer->table()->topLevelItem(0)->text(2), qs("5")) << "the importance the pet acts on";
    viewer->close();
}

TEST_F(MemoryViewerTest, EscapeAndTheCloseButtonCloseAndDeleteTheWindow)
{
    for (const bool escape : {true, false}) {
        // The QPointer turns null once the window is destroyed, so it can be tested safely after
        // the close.
        QPointer<MemoryViewer> viewer = open();
        viewer->show();
        if (escape) {
            QTest::keyClick(viewer->table(), Qt::Key_Escape);
        } else {
            click(viewer, "关闭");
        }
        // Deletion on close is deferred to the event loop, and none is running here, so the
        // pending delete events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(viewer.isNull()) << (escape ? "Escape" : "关闭");
    }
    EXPECT_EQ(file_text(path), kMemoryFile) << "closing saves nothing";
}

} // namespace
} // namespace velquin::panel
