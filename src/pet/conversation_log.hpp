#pragma once
// The conversation window's message list without its widgets: which messages it shows, in which order and under
// which ids, and the rules its actions follow (which question a regenerate asks again, where an answer lands, what
// copying everything gives). The window draws one row per message, in this list's order, and decides nothing else.
// Not thread-safe; the window uses it on the event-loop thread only.

#include "pet/pet_shell.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{

struct ConversationMessage {
    /// 12 lowercase hex characters unless the caller gave one.
    std::string id;
    /// "user" or "pet"; any role other than "user" counts as the pet's.
    std::string role;
    /// Trimmed and never empty.
    std::string text;
};

class ConversationLog
{
public:
    /// Makes the id of a message appended without one, and of a message about to be sent.
    using IdSource = std::function<std::string()>;

    explicit ConversationLog(IdSource new_id);
    ConversationLog();

    struct Appended {
        std::string id;
        /// The message may offer "regenerate": a pet message, allowed by the caller, with a user message before it.
        bool regenerable = false;
    };

    /// Appends a message with the trimmed text and the given id (or a new one); absent, and nothing added, when the
    /// trimmed text is empty.
    std::optional<Appended> append(const std::string& role,
        const std::string& text,
        const std::optional<std::string>& id = std::nullopt,
        bool allow_regenerate = true);
    /// Replaces a message's text with `text` trimmed; the message's position, or absent (and nothing changed) when
    /// the id is unknown or the trimmed text is empty.
    std::optional<std::size_t> update(const std::string& id, const std::string& text);
    /// Removes a message; the position it had, or absent when the id is unknown.
    std::optional<std::size_t> remove(const std::string& id);
    void clear();

    const std::vector<ConversationMessage>& messages() const { return messages_; }
    std::optional<std::size_t> position_of(const std::string& id) const;
    const ConversationMessage* find(const std::string& id) const;

    /// The text of the nearest user message before `position` (positions past the end count as the end), or empty.
    std::string previous_user_text(std::size_t position) const;
    /// The question a regenerate of message `id` asks again: the nearest user text before it as the list stands
    /// now, so a question deleted meanwhile is not asked; empty when there is none or the id is unknown.
    std::string question_for(const std::string& id) const;

    /// Every message as "你：text" or "Velquin：text", separated by a blank line.
    std::string transcript() const;

    std::string new_id() const { return new_id_(); }

    /// The request maps the window hands to the pet with a message, and which the pet gives back with its answer.
    static ConversationRequest send_request(const std::string& user_message_id);
    static ConversationRequest regenerate_request(const std::string& target_message_id);
    /// The message an answer is meant to replace: the target of a regenerate request, or empty when the answer is
    /// a new message (any other request, or a regenerate without a target).
    static std::string replaced_message_id(const ConversationRequest& request);

private:
    IdSource new_id_;
    std::vector<ConversationMessage> messages_;
};

} // namespace velquin
