#pragma once
// The Qt pet's persistent chat window: a scrolling list of message bubbles (each with copy, regenerate and delete),
// copy all, new conversation, stop, and an input box. It never talks to the AI itself: it hands each message with a
// small request map to the pet and receives the answer through `finish_reply`. Closing only hides it; the pet's quit
// closes it for good through `force_close`. Lives entirely on the event-loop thread.

#include "pet/conversation_log.hpp"
#include "pet/pet_shell.hpp"
#include "ui/conversation_host.hpp"
#include "ui/message_input.hpp"
#include "ui/message_row.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin::ui
{

class ConversationWindow : public QWidget
{
public:
    /// Builds the window (hidden) and shows the last stored turns, or a greeting when there are none.
    explicit ConversationWindow(std::unique_ptr<ConversationHost> pet, QWidget* parent = nullptr);
    ~ConversationWindow() override;
    ConversationWindow(const ConversationWindow&) = delete;
    ConversationWindow& operator=(const ConversationWindow&) = delete;

    // ---- called by the pet ---------------------------------------------------------------------------
    /// Shows the window beside the character (left of it, or right when there is no room), raised and focused.
    void show_for_pet();
    void show_busy_notice();
    /// The answer to a request from this window: replaces the regenerated message, else appends a pet message. A
    /// request marked with `PARTIAL_REPLY_KEY` carries the reply so far: its row grows in place and the window
    /// stays busy; the final answer then goes into that row.
    void finish_reply(const std::string& reply, const ConversationRequest& request);
    /// Closes for good (at quit); a plain close only hides.
    void force_close();

    // ---- messages --------------------------------------------------------------------------------------
    /// Appends a message (text trimmed); absent for an empty text. "重答" is offered on a pet message only when
    /// `regenerate` is allowed and a user message stands before it.
    std::optional<std::string> append_message(const std::string& role,
        const std::string& text,
        const std::optional<std::string>& message_id = std::nullopt,
        bool regenerate = true);
    void copy_message(const std::string& id);
    /// Removes the message from this window only; memory keeps its turn.
    void delete_message(const std::string& id);
    void regenerate_message(const std::string& id);
    /// False when the id is unknown or the trimmed text is empty.
    bool update_message(const std::string& id, const std::string& text);
    void _scroll_to_bottom();

    // ---- sending and state -------------------------------------------------------------------------------
    void _send_current();
    void set_busy(bool busy);
    void generation_stopped();
    void stop_generation();
    void copy_all();
    void _clear_message_widgets();
    void new_session();
    void _load_recent_turns();

    std::unique_ptr<ConversationHost> _pet;
    /// The messages shown, top to bottom, and the rules for them.
    ConversationLog _messages;
    /// The row of each message, in the same order as `_messages`.
    std::vector<MessageRow> _rows;
    /// The row a reply is growing in, while it streams.
    std::optional<std::string> _growing_id;
    bool _allow_close = false;
    bool _busy = false;
    QLabel* _status = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _message_host = nullptr;
    QVBoxLayout* _message_layout = nullptr;
    QPushButton* _stop = nullptr;
    MessageInput* _input = nullptr;
    QPushButton* _send = nullptr;

    /// Where the window stands while it shows (its frame included), else absent.
    std::optional<ScreenRect> area_on_screen() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void set_status(const char* text);
    void schedule_scroll_to_bottom();
    void remove_row(QWidget* row);

    /// Set when a scroll to the bottom was asked for and the user has not scrolled since: the list keeps following
    /// its end while rows are still being laid out (word-wrapped rows settle over more than one layout pass).
    bool follow_bottom_ = false;
    /// Tells the pet once per burst of moves (a drag moves the window many times), after the event that moved it.
    QTimer* moved_ = nullptr;
};

/// The factory the Qt shell uses; the window talks to `pet`, which must outlive it.
ConversationWindow* make_conversation_window(PetHost& pet, QWidget* parent = nullptr);

} // namespace velquin::ui
