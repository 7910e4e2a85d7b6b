#pragma once
// "查看与管理记忆": a table of everything the pet remembers with a detail pane, where items can be edited, pinned,
// deleted, copied and cleared. Each viewer works on its own copy of the memory file, read once by the main window;
// every change is written back at once and the running pet is told to reload.

#include "common/json_io.hpp"
#include "panel/memory_rows.hpp"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace velquin::panel
{

/// What the viewer needs from the main window.
struct MemoryViewerHooks {
    std::string memory_path;
    /// Writes the "reload_memory" command; may throw, which is ignored (the pet then reloads at its next turn).
    std::function<void()> notify_pet;
    /// The main window's status refresh (its memory line changes after a save).
    std::function<void()> after_save;
    /// Local time as "%Y-%m-%d %H:%M:%S"; the system clock when empty.
    std::function<std::string()> now_text;
};

class MemoryViewer : public QWidget
{
public:
    /// A top-level window tied to `parent` (not modal); it deletes itself when closed.
    MemoryViewer(QWidget* parent, json_io::Json copy, MemoryViewerHooks hooks);

    // The dialogs, replaceable so that tests can answer them; by default message boxes owned by this window.
    /// Yes or no question (title, question).
    std::function<bool(const QString&, const QString&)> ask_yes_no;
    /// Text input (title, prompt, prefilled text); absent when cancelled.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> ask_text;
    /// Information box (title, text).
    std::function<void(const QString&, const QString&)> inform;
    /// Error box (title, text).
    std::function<void(const QString&, const QString&)> show_error;

    // The buttons.
    void edit_selected();
    void toggle_pinned();
    void delete_selected();
    void copy_all();
    void clear_all();

    /// Rebuilds the table from the copy; the selection is lost.
    void reload_table();
    /// The selected rows in table order.
    std::vector<MemoryRow> selected_rows() const;
    const json_io::Json& copy() const { return _copy; }
    QTreeWidget* table() const { return _table; }
    QString status_text() const;
    QString detail_text() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// Runs one change of the copy and saves it; a change that cannot apply is reported under `title`.
    void _change(const char* title, const std::function<std::string()>& change);
    /// Writes the copy and, when that worked, tells the pet, rebuilds the table and shows `message`.
    bool _save(const std::string& message);
    void _on_selection_changed();
    void _set_status(const std::string& text);
    void _set_detail(const std::string& text);
    std::string _now() const;

    json_io::Json _copy;
    MemoryViewerHooks _hooks;
    std::vector<MemoryRow> _rows; // one per top-level item of the table, in order
    QLabel* _status = nullptr;
    QTreeWidget* _table = nullptr;
    QPushButton* _pin_button = nullptr;
    QPlainTextEdit* _detail = nullptr;
};

} // namespace velquin::panel
