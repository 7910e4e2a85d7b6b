/*
 * Builds the chat window and carries a message from the input box to the pet and the answer back
 * into a row. Sending and regenerating both submit a request and turn busy on; `finish_reply`
 * later puts in the text and turns busy off, unless a stop or a new conversation did so first.
 * Texts live in `_messages` and widgets in `_rows`, two lists that must change together because a
 * position found in one is used as an index into the other. Window events go through a zero-length
 * timer before the pet hears of them.
 */
#include "ui/conversation_window.hpp"

#include "common/text.hpp"
#include "ui/shell_timers.hpp"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <utility>

namespace velquin::ui
{

namespace
{

const char* const WINDOW_STYLE =
    "QWidget { color: #242826; background: #f7f8f7; font-family: 'Microsoft YaHei UI'; "
    "font-size: 13px; }"
    "QScrollArea { border: 0; background: #f2f4f2; }"
    "QPlainTextEdit { color: #242826; background: #ffffff; border: 1px solid #cfd5d1; "
    "border-radius: 8px; padding: 8px; }"
    "QPushButton { color: #242826; background: #ffffff; border: 1px solid #cfd5d1; "
    "border-radius: 7px; padding: 7px 13px; }"
    "QPushButton:hover { background: #eef2ef; }"
    "QPushButton:disabled { color: #949a96; background: #ecefed; }"
    "QPushButton#sendButton { color: #ffffff; background: #34785b; border-color: #34785b; "
    "min-width: 72px; font-weight: 600; }"
    "QPushButton#sendButton:hover { background: #2c684e; }"
    "QPushButton#stopButton { color: #8b3b36; background: #fff8f7; border-color: #dfc3c0; }"
    "QPushButton#stopButton:hover { background: #f8e9e7; }"
    "QToolButton { color: #65706a; background: transparent; border: 0; padding: 2px 5px; "
    "font-size: 11px; }"
    "QToolButton:hover { color: #2f6f55; background: #edf2ef; border-radius: 4px; }";

// The id rules above outrank ":disabled", which would leave a disabled send or stop button looking active.
const char* const DISABLED_ID_BUTTONS_STYLE =
    "QPushButton#sendButton:disabled { color: #eef4f0; background: #9fbcae; border-color: #9fbcae; }"
    "QPushButton#stopButton:disabled { color: #949a96; background: #ecefed; border-color: #cfd5d1; }";

const char* const STATUS_START = "可以直接问任何问题";
const char* const STATUS_BUSY = "正在回复…";
const char* const STATUS_READY = "可以继续问";
const char* const BUSY_NOTICE = "上一条还在回复，稍等一下";
const char* const GREETING = "我在，想聊什么都可以。";
const char* const NEW_SESSION_GREETING = "新对话开始了，我在。";
const char* const STOPPED_MARK = "……（已停止生成）";

// Counted in turns, each with up to two texts, so at most twelve rows are loaded at the start.
constexpr std::size_t TURNS_SHOWN = 6;
constexpr int PET_GAP = 18;
constexpr int COMPOSE_HEIGHT = 76;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

/// A stored turn's text, trimmed; a hand-edited file may hold anything, so only texts count.
std::string turn_text(const json_io::Json& turn, const char* key)
{
    // A missing key and a value that is not a string both come back as empty text, which the
    // caller takes as nothing to show.
    const auto found = turn.find(key);
    return found != turn.end() && found->is_string() ? text::trim(found->get<std::string>()) : std::string();
}

QPushButton* make_button(const char* text, const char* object_name = nullptr)
{
    // Made without a parent: the layout it is added to hands it over to the window, which then
    // owns it.
    auto* button = new QPushButton(QString::fromUtf8(text));
    if (object_name) {
        button->setObjectName(QString::fromUtf8(object_name));
    }
    return button;
}

/// Keeps `value` inside [low, high]; the low end wins when the range is empty (window larger than the screen).
int clamp_low_wins(int value, int low, int high)
{
    // For an area 500 wide from 0 and a window of 600, `high` is -100: the inner min gives at most
    // -100 and the max lifts it to 0, so the window's left or top edge stays in view.
    return std::max(low, std::min(value, high));
}

} // namespace

ConversationWindow::ConversationWindow(std::unique_ptr<ConversationHost> pet, QWidget* parent)
    : QWidget(parent)
    , _pet(std::move(pet))
{
    setWindowTitle(QString::fromUtf8("Velquin · AI 对话"));
    Qt::WindowFlags flags = Qt::Window;
    if (_pet->topmost()) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    // The flags are settled before the first show, because Qt hides a visible widget whose window
    // flags change.
    setWindowFlags(flags);
    // The event handlers below start this timer without a null check, so it has to exist before
    // any of them can run.
    moved_ = new QTimer(this);
    moved_->setSingleShot(true);
    moved_->setInterval(0);
    connect(moved_, &QTimer::timeout, this, [this] { run_guarded("对话窗口位置", [this] { _pet->window_moved(); }); });
    setMinimumSize(420, 460);
    resize(560, 620);
    setStyleSheet(QString::fromUtf8(WINDOW_STYLE) + QString::fromUtf8(DISABLED_ID_BUTTONS_STYLE));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 14);
    outer->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QString::fromUtf8("和她聊聊"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: #202421;"));
    _status = new QLabel(QString::fromUtf8(STATUS_START));
    _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _status->setStyleSheet(QStringLiteral("color: #69716c; font-size: 12px;"));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(_status);
    outer->addLayout(header);

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setStyleSheet(QStringLiteral("background: #f2f4f2;"));
    _message_host = new QWidget;
    _message_host->setStyleSheet(QStringLiteral("background: #f2f4f2;"));
    _message_host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _message_layout = new QVBoxLayout(_message_host);
    _message_layout->setContentsMargins(12, 14, 12, 14);
    _message_layout->setSpacing(10);
    // Takes up the spare height below a short list. Inserting and clearing rows both count on this
    // item staying in the layout.
    _message_layout->addStretch(1);
    _scroll->setWidget(_message_host);
    outer->addWidget(_scroll, 1);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    auto* copy_all_button = make_button("复制全部");
    auto* new_session_button = make_button("新对话");
    _stop = make_button("停止生成", "stopButton");
    _stop->setEnabled(false);
    toolbar->addWidget(copy_all_button);
    toolbar->addWidget(new_session_button);
    toolbar->addWidget(_stop);
    toolbar->addStretch(1);
    outer->addLayout(toolbar);

    auto* compose = new QHBoxLayout;
    compose->setSpacing(8);
    _input = new MessageInput([this] { _send_current(); });
    _input->setFixedHeight(COMPOSE_HEIGHT);
    _input->setPlaceholderText(QString::fromUtf8("输入消息，按 Enter 发送，Shift+Enter 换行"));
    _input->viewport()->setStyleSheet(QStringLiteral("background: #ffffff;"));
    _send = make_button("发送", "sendButton");
    _send->setFixedHeight(COMPOSE_HEIGHT);
    compose->addWidget(_input, 1);
    compose->addWidget(_send);
    outer->addLayout(compose);

    QScrollBar* bar = _scroll->verticalScrollBar();
    // Moving the bar with setValue does not raise actionTriggered, so the window's own scrolling
    // does not switch `follow_bottom_` off; only the user's does.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (follow_bottom_) {
            _scroll->verticalScrollBar()->setValue(maximum);
        }
    });
    // Any scrolling by the user (wheel, keys, dragging the bar) stops the following.
    connect(bar, &QScrollBar::actionTriggered, this, [this](int) { follow_bottom_ = false; });

    connect(copy_all_button, &QPushButton::clicked, this, [this] { copy_all(); });
    connect(new_session_button, &QPushButton::clicked, this, [this] { new_session(); });
    connect(_stop, &QPushButton::clicked, this, [this] { stop_generation(); });
    connect(_send, &QPushButton::clicked, this, [this] { _send_current(); });

    // Comes last, since appending a row needs the message layout and schedules a scroll on the bar
    // connected just above.
    _load_recent_turns();
}

ConversationWindow::~ConversationWindow()
{
    // The child widgets outlive this object's members; no scroll bar signal may reach them any more.
    _scroll->verticalScrollBar()->disconnect(this);
}

void ConversationWindow::set_status(const char* text)
{
    _status->setText(QString::fromUtf8(text));
}

// Fills the list from the pet's memory, the user's text before the pet's within each turn. The
// stored list is oldest first, so the newest turns are its tail.
void ConversationWindow::_load_recent_turns()
{
    const json_io::Json turns = _pet->recent_turns();
    // The count is compared at the end instead of asking whether the stored list was empty: turns
    // without any usable text add no row and must still lead to the greeting.
    const std::size_t added_before = _messages.messages().size();
    if (turns.is_array()) {
        // With 10 stored turns the loop covers indexes 4 to 9; with 4 turns it starts at 0.
        // Comparing first also keeps the unsigned subtraction from wrapping around.
        const std::size_t first = turns.size() > TURNS_SHOWN ? turns.size() - TURNS_SHOWN : 0;
        for (std::size_t i = first; i < turns.size(); ++i) {
            const json_io::Json& turn = turns[i];
            if (!turn.is_object()) {
                continue;
            }
            if (const std::string user = turn_text(turn, "user"); !user.empty()) {
                append_message("user", user);
            }
            if (const std::string reply = turn_text(turn, "pet"); !reply.empty()) {
                append_message("pet", reply);
            }
        }
    }
    if (_messages.messages().size() == added_before) {
        append_message("pet", GREETING, std::nullopt, /*regenerate=*/false);
    }
}

std::optional<std::string> ConversationWindow::append_message(
    const std::string& role, const std::string& text, const std::optional<std::string>& message_id, bool regenerate)
{
    // The log decides first whether the text is worth a message, which id it gets and whether it
    // may be regenerated. Without its consent no row is built.
    const std::optional<ConversationLog::Appended> appended = _messages.append(role, text, message_id, regenerate);
    if (!appended) {
        return std::nullopt;
    }
    const std::string id = appended->id;
    MessageActions actions;
    // The actions hold the id and not a position: deleting an earlier row shifts the positions,
    // while the id still finds its own message.
    actions.copy = [this, id] { copy_message(id); };
    if (appended->regenerable) {
        actions.regenerate = [this, id] { regenerate_message(id); };
    }
    actions.remove = [this, id] { delete_message(id); };
    // The text is read back from the log, so the row shows what was stored and not the untrimmed
    // argument.
    const MessageRow built = build_message_row(qs(role), qs(_messages.messages().back().text), actions);

    _rows.push_back(built);
    // The closing stretch is always the last item, so new rows grow the list downward from the top.
    _message_layout->insertWidget(_message_layout->count() - 1, built.row);
    schedule_scroll_to_bottom();
    return id;
}

void ConversationWindow::copy_message(const std::string& id)
{
    // A button may outlast its message for a moment; an unknown id leaves the clipboard and the
    // status as they are.
    const ConversationMessage* message = _messages.find(id);
    if (!message) {
        return;
    }
    QGuiApplication::clipboard()->setText(qs(message->text));
    set_status("已复制这条消息");
}

void ConversationWindow::remove_row(QWidget* row)
{
    _message_layout->removeWidget(row);
    // Hidden before it loses its parent, since a widget without one counts as a window of its own.
    // From then on nothing else owns the row, so the deferred delete is what frees it.
    row->hide();
    row->setParent(nullptr);
    // Deferred: the click that asked for the deletion is still being delivered to a button inside this row.
    row->deleteLater();
}

void ConversationWindow::delete_message(const std::string& id)
{
    const std::optional<std::size_t> position = _messages.remove(id);
    if (!position) {
        return;
    }
    // `position` is where the message stood in the log, and `_rows` still holds its row there.
    // Removing index 2 from both lets the row at 3 move to 2 along with its message.
    QWidget* row = _rows[*position].row;
    _rows.erase(_rows.begin() + static_cast<std::ptrdiff_t>(*position));
    remove_row(row);
    set_status("已从当前窗口删除");
}

// Puts the question that belongs to this reply to the pet again. The old answer stays readable in
// its row until text for the new one arrives and finds the row through the id in the request.
void ConversationWindow::regenerate_message(const std::string& id)
{
    if (_busy) {
        show_busy_notice();
        return;
    }
    const std::string question = _messages.question_for(id);
    if (question.empty()) {
        set_status("没有找到对应的问题");
        return;
    }
    // Busy goes on only when the pet has taken the request, so a refusal leaves the buttons
    // usable.
    if (_pet->submit_user_text(question, ConversationLog::regenerate_request(id))) {
        set_busy(true);
    }
}

bool ConversationWindow::update_message(const std::string& id, const std::string& text)
{
    const std::optional<std::size_t> position = _messages.update(id, text);
    if (!position) {
        return false;
    }
    // The log and the rows share positions, so the label needs no search of its own.
    _rows[*position].label->setText(qs(_messages.messages()[*position].text));
    schedule_scroll_to_bottom();
    return true;
}

void ConversationWindow::schedule_scroll_to_bottom()
{
    // On the next turn of the event loop, once the new row has been laid out and the range is final.
    follow_bottom_ = true;
    // With `this` as the context object, Qt drops the call if the window is destroyed before it is
    // due.
    QTimer::singleShot(0, this, [this] { _scroll_to_bottom(); });
}

void ConversationWindow::_scroll_to_bottom()
{
    QScrollBar* bar = _scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ConversationWindow::_send_current()
{
    // Trimmed before the test, so blanks and line breaks alone are not sent.
    const std::string text = text::trim(_input->toPlainText().toStdString());
    if (text.empty()) {
        return;
    }
    // The disabled send button does not cover this case: the input box calls this method as well,
    // so the state has to be checked here.
    if (_busy) {
        show_busy_notice();
        return;
    }
    // The id is made before the submit because the request carries it. The row is added under the
    // same id afterwards, so a refused message leaves no trace in the list.
    const std::string id = _messages.new_id();
    if (!_pet->submit_user_text(text, ConversationLog::send_request(id))) {
        return; // refused: the pet has shown the busy notice here, and the text stays in the input
    }
    append_message("user", text, id);
    _input->clear();
    set_busy(true);
}

void ConversationWindow::set_busy(bool busy)
{
    _busy = busy;
    // Exactly one of the two buttons is enabled at a time; the constructor starts them that way
    // and `generation_stopped` keeps to it.
    _send->setEnabled(!busy);
    _stop->setEnabled(busy);
    set_status(busy ? STATUS_BUSY : STATUS_READY);
}

void ConversationWindow::show_busy_notice()
{
    set_status(BUSY_NOTICE);
}

// Looks for the row in a fixed order: the growing one, then the regenerated message, then a new
// row. Each `reply` holds the whole text so far, so a row is overwritten and not added to: after
// "He" has opened a row, "Hello" replaces its text, and the final answer goes there too.
void ConversationWindow::finish_reply(const std::string& reply, const ConversationRequest& request)
{
    const std::string target = ConversationLog::replaced_message_id(request);
    if (request.count(std::string(PARTIAL_REPLY_KEY))) {
        // The reply so far grows in its own row (the regenerated one, else a new one); a piece that comes after a
        // stop or a new conversation has no row to go to.
        if (!_busy) {
            return;
        }
        // The update fails when the user has deleted the growing row, and the piece then moves on
        // to the next choice.
        if (_growing_id && update_message(*_growing_id, reply)) {
            return;
        }
        if (!target.empty() && update_message(target, reply)) {
            // Noted so that later pieces, and the cut-off mark of a stop, reach the regenerated
            // row just as they would a new one.
            _growing_id = target;
            return;
        }
        // A piece of blanks gives no id, so `_growing_id` stays empty and the next piece with text
        // opens the row.
        _growing_id = append_message("pet", reply);
        return;
    }
    // A regenerate target (or the growing row) deleted while the answer was on its way gets the answer appended.
    const std::optional<std::string> growing = std::exchange(_growing_id, std::nullopt);
    // Short-circuiting lets just one row take the answer: the target is tried only when the
    // growing row is absent or its update failed, and the append runs only when there is no target
    // or that update failed as well.
    if (!(growing && update_message(*growing, reply)) && (target.empty() || !update_message(target, reply))) {
        append_message("pet", reply);
    }
    set_busy(false);
    _input->setFocus();
}

void ConversationWindow::generation_stopped()
{
    // The same state as after `set_busy(false)`, but with a status that tells of the stop.
    _busy = false;
    _send->setEnabled(true);
    _stop->setEnabled(false);
    set_status("已停止，可以继续输入");
    _input->setFocus();
}

// Changes nothing here when the pet had no answer to stop. Otherwise the growing id is taken out
// before the state is reset, so the next answer cannot land in the cut-off row.
void ConversationWindow::stop_generation()
{
    if (_pet->stop_ai_generation()) {
        // What arrived stays, marked as cut off.
        if (const auto growing = std::exchange(_growing_id, std::nullopt)) {
            if (const ConversationMessage* message = _messages.find(*growing)) {
                // The joined text is a new string, complete before the update changes what
                // `message` points at. As the mark goes into the log, copying the message includes
                // it.
                update_message(*growing, message->text + STOPPED_MARK);
            }
        }
        generation_stopped();
    }
}

void ConversationWindow::copy_all()
{
    QGuiApplication::clipboard()->setText(qs(_messages.transcript()));
    set_status("已复制");
}

void ConversationWindow::_clear_message_widgets()
{
    // Everything before the closing stretch is a message row.
    while (_message_layout->count() > 1) {
        // takeAt passes the layout item to the caller, hence the delete below; the row widget is
        // not part of the item and has to be released separately.
        QLayoutItem* item = _message_layout->takeAt(0);
        if (QWidget* row = item->widget()) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    // Emptied in the same call as the messages, so that positions in the two lists keep matching.
    _rows.clear();
    _messages.clear();
}

void ConversationWindow::new_session()
{
    if (_busy) {
        // Goes straight to the pet and not through `stop_generation`, which would write its
        // cut-off mark into a row about to be removed.
        _pet->stop_ai_generation();
    }
    _clear_message_widgets();
    _growing_id.reset();
    append_message("pet", NEW_SESSION_GREETING, std::nullopt, /*regenerate=*/false);
    generation_stopped();
    // Set after `generation_stopped`, whose own status would otherwise be the one left standing.
    set_status("已新建对话，长期记忆仍保留");
}

void ConversationWindow::show_for_pet()
{
    show(); // first, so that the size is final
    const PetPlacement pet = _pet->pet_placement();
    // Beside the pet on the monitor the pet stands on.
    const QScreen* screen = QGuiApplication::screenAt(QPoint(pet.x + pet.width / 2, pet.y));
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // Without any screen the window's own size serves as the area; both clamps below then have 0
    // as their only choice.
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());

    // For a window 560 wide and the pet at 700, x is 122. With the pet at 300 it would be -278,
    // off a screen that begins at 0, so a pet 160 wide gets the window on its right, at 478.
    int x = pet.x - width() - PET_GAP;
    if (x < area.left()) {
        x = pet.x + pet.width + PET_GAP;
    }
    // QRect::right() is the last pixel inside, hence the + 1: on an area 1920 wide from 0 it is
    // 1919, and a window of 560 may start at 1360 at most.
    x = clamp_low_wins(x, area.left(), area.right() - width() + 1);
    const int y = clamp_low_wins(pet.y, area.top(), area.bottom() - height() + 1);

    move(x, y);
    raise();
    activateWindow();
    _input->setFocus();
}

void ConversationWindow::closeEvent(QCloseEvent* event)
{
    if (!_allow_close) {
        event->ignore();
        hide(); // the messages stay for the next time the pet opens the window
        return;
    }
    // `force_close` sets the flag before it calls close(), which brings its event here.
    QWidget::closeEvent(event);
}

void ConversationWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    moved_->start();
}

void ConversationWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    moved_->start();
}

void ConversationWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    moved_->start();
}

void ConversationWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // When the timer fires, `area_on_screen` has nothing to report, unless the window was shown
    // again in the meantime.
    moved_->start();
}

std::optional<ScreenRect> ConversationWindow::area_on_screen() const
{
    if (!isVisible()) {
        return std::nullopt;
    }
    const QRect frame = frameGeometry();
    return ScreenRect{frame.x(), frame.y(), frame.width(), frame.height()};
}

void ConversationWindow::force_close()
{
    _allow_close = true;
    close();
}

// The window owns the host made here. A parent deletes the window along with itself; without one,
// the deletion is up to the caller.
ConversationWindow* make_conversation_window(PetHost& pet, QWidget* parent)
{
    auto* window = new ConversationWindow(make_pet_conversation_host(pet), parent);
    window->hide();
    return window;
}

} // namespace velquin::ui
