/*
 * Builds the window that lists memory entries and turns its buttons into changes of a private JSON
 * copy. An action takes the selected rows, shows a notice or asks the user where needed, and hands
 * the change to _change, which runs it on the copy and passes the resulting message to _save. That
 * writes the file, notifies the pet, rebuilds the table and then calls the main window's hook.
 * Table and _rows are tied by position, so they have to be rebuilt together after each change,
 * which reload_table does.
 */
#include "panel/widgets/memory_viewer.hpp"

#include "common/clock.hpp"
#include "panel/memory_edits.hpp"
#include "panel/widgets/panel_fonts.hpp"
#include "panel/widgets/panel_style.hpp"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

namespace velquin::panel
{

namespace
{

const char* const kFirstStatus = "选择一条后可查看完整内容、编辑或删除。";
const char* const kDetailPrompt = "选择一条记忆，这里会显示完整内容。";
const char* const kEmptyStatus = "现在没有记忆内容。";

constexpr int kRowHeight = 28;
/// A table row costs about a kilobyte of widgets: a file edited by hand or by a runaway script can hold a million
/// entries, so only this many are listed (the pet itself keeps a few dozen).
constexpr std::size_t kListedRows = 2000;
constexpr int kMinColumnWidth = 70;
constexpr int kContentColumn = 1;
constexpr int kDetailLines = 5;
// The paddings go into both the detail pane's style sheet and its fixed height, so the two stay in
// step when a value changes here.
constexpr int kDetailPadX = 10;
constexpr int kDetailPadY = 8;

struct Column {
    const char* heading;
    int width;
};
constexpr Column kColumns[] = {
    {"类型", 90}, {"内容", 360}, {"重要", 72}, {"来源", 76}, {"更新时间", 132}, {"有效期", 132}};

const char* const kButtonStyle = "QPushButton { color: #222222; background: #ffffff; border: 1px solid #c8ccc9; "
                                 "border-radius: 4px; padding: 5px 10px; }"
                                 "QPushButton:hover { background: #ecefec; }"
                                 "QPushButton:pressed { background: #e0e4e1; }";

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Literals are decoded as UTF-8, so the Chinese texts in this file depend on the source being
// stored and compiled in that encoding.
QString qs(const char* text)
{
    return QString::fromUtf8(text);
}

/// The edit dialog: a multi-line editor sized for a memory text (up to about 120 characters, several lines).
std::optional<QString> edit_text_dialog(
    QWidget* parent, const QString& title, const QString& prompt, const QString& initial)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto* editor = new QPlainTextEdit(initial, &dialog);
    editor->setFont(panel_font(10));
    editor->setAccessibleName(prompt);
    // Tab moves on to the buttons instead of typing a tab character, which keeps the dialog usable
    // from the keyboard.
    editor->setTabChangesFocus(true);
    const QFontMetrics metrics(editor->font());
    // Room for 24 full-width characters and six lines: with a character 14 wide and a line spacing
    // of 18 this is 360 by 124. The width is measured on a Chinese character because Latin letters
    // are narrower.
    editor->setMinimumSize(metrics.horizontalAdvance(QString(24, QChar(0x4e2d))) + 24, metrics.lineSpacing() * 6 + 16);
    layout->addWidget(editor, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // Cancelling gives no value at all, which the caller can tell apart from a text the user
    // emptied and confirmed.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return editor->toPlainText();
}

} // namespace

MemoryViewer::MemoryViewer(QWidget* parent, json_io::Json copy, MemoryViewerHooks hooks)
    : QWidget(parent, Qt::Window)
    , _copy(std::move(copy))
    , _hooks(std::move(hooks))
{
    // The viewer has to be created with new, since closing it deletes it; a pointer kept elsewhere
    // dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs("查看与管理记忆"));
    resize(980, 640);
    setMinimumSize(780, 520);
    QPalette window_palette = palette();
    window_palette.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf2));
    setPalette(window_palette);
    setAutoFillBackground(true);

    ask_yes_no = [this](const QString& title, const QString& question) { return confirm_box(this, title, question); };
    ask_text = [this](const QString& title, const QString& prompt, const QString& initial) {
        return edit_text_dialog(this, title, prompt, initial);
    };
    inform = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
        exec_box(box);
    };
    show_error = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, this);
        exec_box(box);
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 10, 12, 10);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    auto* title = new QLabel(qs("本地记忆"));
    title->setFont(panel_font(11, true));
    title->setStyleSheet(QStringLiteral("color: #222222;"));
    _status = new QLabel(qs(kFirstStatus));
    _status->setFont(panel_font(9));
    _status->setStyleSheet(QStringLiteral("color: #68706b;"));
    heading->addWidget(title);
    heading->addWidget(_status);
    toolbar->addLayout(heading);
    toolbar->addStretch(1);
    toolbar->setSpacing(7);

    // Each entry pairs a label with the member function its click runs, so a new action without
    // arguments needs one more line here.
    const std::pair<const char*, void (MemoryViewer::*)()> buttons[] = {
        {"编辑选中", &MemoryViewer::edit_selected},
        {"设为长期", &MemoryViewer::toggle_pinned},
        {"删除选中", &MemoryViewer::delete_selected},
        {"复制全部", &MemoryViewer::copy_all},
        {"清空全部", &MemoryViewer::clear_all},
    };
    const auto add_button = [&](const char* text) {
        auto* button = new QPushButton(qs(text));
        button->setFont(panel_font(9));
        button->setStyleSheet(qs(kButtonStyle));
        toolbar->addWidget(button);
        return button;
    };
    for (const auto& [text, action] : buttons) {
        QPushButton* button = add_button(text);
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        connect(button, &QPushButton::clicked, this, [this, action = action] { (this->*action)(); });
        // This button is remembered because its label changes with the selection.
        if (action == &MemoryViewer::toggle_pinned) {
            _pin_button = button;
        }
    }
    // Added outside the list because QWidget::close returns a bool and does not match the list's
    // pointer type.
    connect(add_button("关闭"), &QPushButton::clicked, this, [this] { close(); });
    outer->addLayout(toolbar);

    _table = new QTreeWidget;
    _table->setColumnCount(static_cast<int>(std::size(kColumns)));
    QStringList headings;
    for (const Column& column : kColumns) {
        headings << qs(column.heading);
    }
    _table->setHeaderLabels(headings);
    _table->setRootIsDecorated(false);
    _table->setItemsExpandable(false);
    // Lets the view measure one row instead of all of them, which holds because reload_table gives
    // each item the same height hint.
    _table->setUniformRowHeights(true);
    _table->setAllColumnsShowFocus(true);
    _table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _table->setFont(panel_font(9));
    QHeaderView* header = _table->header();
    header->setFont(panel_font(9, true));
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(kMinColumnWidth);
    header->setStretchLastSection(false);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        _table->setColumnWidth(i, kColumns[i].width);
        // The content column takes the spare width, which is why the last section does not
        // stretch. At a window width of 980 the margins leave 956 and the other five columns take
        // 502, so it gets about 454, less frame and scroll bar.
        header->setSectionResizeMode(i, i == kContentColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    auto* table_box = new QVBoxLayout;
    table_box->setContentsMargins(12, 0, 12, 0);
    table_box->addWidget(_table);
    outer->addLayout(table_box, 1);

    _detail = new QPlainTextEdit;
    _detail->setReadOnly(true);
    _detail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _detail->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _detail->setFont(panel_font(10));
    _detail->setFrameShape(QFrame::NoFrame);
    // Qt's own document margin would add to the style sheet padding and make the height computed
    // below too small for five lines.
    _detail->document()->setDocumentMargin(0);
    _detail->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #222222; background: #ffffff; border: 0; "
                                          "padding: %1px %2px; }")
                               .arg(kDetailPadY)
                               .arg(kDetailPadX));
    // With a line spacing of 18 this is 90 for the lines, 16 for the padding and 4 spare, 110 in
    // all.
    _detail->setFixedHeight(QFontMetrics(_detail->font()).lineSpacing() * kDetailLines + 2 * kDetailPadY + 4);
    auto* detail_box = new QVBoxLayout;
    detail_box->setContentsMargins(12, 10, 12, 10);
    detail_box->addWidget(_detail);
    outer->addLayout(detail_box);

    connect(_table, &QTreeWidget::itemSelectionChanged, this, [this] { _on_selection_changed(); });
    connect(_table, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { edit_selected(); });

    // Has to come last: it fills the table and writes to the pin button, the status line and the
    // detail pane, which are null until built above.
    reload_table();
}

void MemoryViewer::reload_table()
{
    _table->clear();
    _rows = memory_rows(_copy);
    QList<QTreeWidgetItem*> items;
    for (const MemoryRow& row : _rows) {
        // Stops the list but leaves _rows complete. Since the cut falls at the end, item n still
        // belongs to _rows[n].
        if (static_cast<std::size_t>(items.size()) == kListedRows) {
            break;
        }
        QStringList cells;
        for (const std::string& cell : memory_cells(row)) {
            cells << qs(cell);
        }
        auto* item = new QTreeWidgetItem(cells);
        item->setSizeHint(0, QSize(0, kRowHeight));
        items << item;
    }
    // Adding the items in one call spares the view an update for each row.
    _table->addTopLevelItems(items);
    _pin_button->setText(qs(pin_button_label({})));
    _set_detail(kDetailPrompt);
    // Otherwise the status stays as it was, so the first hint survives the constructor, and _save
    // can put its own message there afterwards.
    if (_rows.empty()) {
        _set_status(kEmptyStatus);
    } else if (_rows.size() > kListedRows) {
        _set_status(
            "共 " + std::to_string(_rows.size()) + " 条记忆，这里只列出前 " + std::to_string(kListedRows) + " 条。");
    }
}

std::vector<MemoryRow> MemoryViewer::selected_rows() const
{
    std::vector<int> positions;
    for (QTreeWidgetItem* item : _table->selectedItems()) {
        positions.push_back(_table->indexOfTopLevelItem(item));
    }
    // selectedItems() does not promise table order, so the positions are sorted before they are
    // turned into rows.
    std::sort(positions.begin(), positions.end());
    std::vector<MemoryRow> rows;
    for (const int position : positions) {
        // Turns away the -1 that indexOfTopLevelItem gives for an unknown item as well as
        // positions past the end of _rows.
        if (position >= 0 && static_cast<std::size_t>(position) < _rows.size()) {
            rows.push_back(_rows[static_cast<std::size_t>(position)]);
        }
    }
    return rows;
}

QString MemoryViewer::status_text() const
{
    return _status->text();
}

QString MemoryViewer::detail_text() const
{
    return _detail->toPlainText();
}

void MemoryViewer::_on_selection_changed()
{
    const std::vector<MemoryRow> rows = selected_rows();
    // The button says what a click would do to the selected item.
    _pin_button->setText(qs(pin_button_label(rows)));
    // With nothing selected the pane keeps the last entry's text; the prompt returns when the
    // table is rebuilt.
    if (!rows.empty()) {
        _set_detail(memory_detail_text(rows));
    }
}

void MemoryViewer::edit_selected()
{
    // Holds either a notice saying why the selection cannot be edited or the row itself. The row
    // is a value in this local, so it stays valid while the dialog runs its own event loop.
    const auto choice = row_to_edit(selected_rows());
    if (const auto* notice = std::get_if<MemoryNotice>(&choice)) {
        inform(qs(notice->title), qs(notice->text));
        return;
    }
    const MemoryRow& row = std::get<MemoryRow>(choice);
    const std::optional<QString> answer = ask_text(qs("编辑记忆"), qs("修改内容："), qs(row.text));
    // Cancelling and confirming nothing but blanks both leave the memory alone. Trimming serves
    // this test alone: the answer is passed on with its outer blanks.
    if (!answer || answer->trimmed().isEmpty()) {
        return;
    }
    _change("编辑记忆", [&] { return edit_memory_row(_copy, row, answer->toStdString(), _now()); });
}

void MemoryViewer::toggle_pinned()
{
    const auto choice = row_to_pin(selected_rows());
    if (const auto* notice = std::get_if<MemoryNotice>(&choice)) {
        inform(qs(notice->title), qs(notice->text));
        return;
    }
    _change("长期记忆", [&] { return toggle_memory_pin(_copy, std::get<MemoryRow>(choice), _now()); });
}

void MemoryViewer::delete_selected()
{
    // Taken once, before the question, so the number the user confirms and the rows that are
    // deleted come from the same selection.
    const std::vector<MemoryRow> rows = selected_rows();
    if (const auto notice = delete_notice(rows)) {
        inform(qs(notice->title), qs(notice->text));
        return;
    }
    if (!ask_yes_no(qs("删除记忆"), qs(delete_question(rows.size())))) {
        return;
    }
    _change("删除记忆", [&] { return delete_memory_rows(_copy, rows); });
}

void MemoryViewer::copy_all()
{
    // Formats the copy rather than the table, so the listing limit and the selection play no part.
    QGuiApplication::clipboard()->setText(qs(format_memory_text(_copy)));
    _set_status("记忆内容已复制。");
}

void MemoryViewer::clear_all()
{
    if (!ask_yes_no(qs("清空记忆"), qs("确定清空全部记忆和最近对话吗？"))) {
        return;
    }
    _change("清空记忆", [&] { return clear_memory_copy(_copy); });
}

// The change runs before this returns, which is why callers can capture their locals by reference.
// It returns the status message on success and throws when it cannot apply, in which case neither
// the file nor the table is touched.
void MemoryViewer::_change(const char* title, const std::function<std::string()>& change)
{
    std::string message;
    try {
        message = change();
    } catch (const std::exception& error) {
        // The copy is unchanged; nothing to save.
        inform(qs(title), QString::fromUtf8(error.what()));
        return;
    }
    _save(message);
}

bool MemoryViewer::_save(const std::string& message)
{
    try {
        save_memory_copy(_copy, _hooks.memory_path);
    } catch (const std::exception& error) {
        show_error(qs("保存失败"), QString::fromUtf8(error.what()));
        // The change stays in the copy and is written by the next save. The table follows the copy, so the rows
        // shown (and their positions, which later changes act on) are never older than what will be written.
        reload_table();
        return false;
    }
    // Comes after the write because the pet is told to read the file again; an earlier call could
    // make it load the old content.
    if (_hooks.notify_pet) {
        try {
            _hooks.notify_pet();
        } catch (...) {
            // A pet that is not running reads the file when it starts.
        }
    }
    reload_table();
    // After the rebuild, which reports an empty table by itself: the message says what was just done.
    _set_status(message);
    if (_hooks.after_save) {
        try {
            _hooks.after_save();
        } catch (...) {
            // Only the main window's status lines depend on it; the save itself worked.
        }
    }
    return true;
}

void MemoryViewer::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget does not close on Escape as a QDialog does, so the key is handled here and
    // the others go to the base class.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MemoryViewer::_set_status(const std::string& text)
{
    _status->setText(qs(text));
}

void MemoryViewer::_set_detail(const std::string& text)
{
    _detail->setPlainText(qs(text));
}

std::string MemoryViewer::_now() const
{
    if (_hooks.now_text) {
        return _hooks.now_text();
    }
    return SystemClock().local_now_text();
}

} // namespace velquin::panel
