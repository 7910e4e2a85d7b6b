/*
 * Keeps the messages in one vector whose order is the display order, and finds them by a linear
 * search on their id. Changes report the affected position so that the caller can touch just that
 * row. Questions for a regenerate are not stored with the answer but looked up backwards through
 * the list at the time of asking. The request maps at the end carry ids only, so an answer coming
 * back can be matched to the message it replaces.
 */
#include "pet/conversation_log.hpp"

#include "common/text.hpp"
#include "common/uuid.hpp"

#include <algorithm>
#include <utility>

namespace velquin
{

namespace
{

const char* const MODE = "mode";
const char* const MODE_SEND = "send";
const char* const MODE_REGENERATE = "regenerate";
const char* const USER_MESSAGE_ID = "user_message_id";
const char* const TARGET_MESSAGE_ID = "target_message_id";

// A missing key reads as empty text, so requests from elsewhere need not carry every key.
std::string value_of(const ConversationRequest& request, const std::string& key)
{
    const auto found = request.find(key);
    return found == request.end() ? std::string() : found->second;
}

} // namespace

ConversationLog::ConversationLog(IdSource new_id)
    : new_id_(std::move(new_id))
{
}

ConversationLog::ConversationLog()
    : ConversationLog(short_id)
{
}

// An id is drawn only once the text has proved non-empty, so a rejected message uses none up. Ids
// given by the caller are stored as they are.
std::optional<ConversationLog::Appended> ConversationLog::append(
    const std::string& role, const std::string& text, const std::optional<std::string>& id, bool allow_regenerate)
{
    std::string clean = text::trim(text);
    if (clean.empty()) {
        return std::nullopt;
    }
    Appended appended{id ? *id : new_id_(), false};
    // Worked out before the push, with the size as position, so the search covers everything
    // already in the list.
    appended.regenerable = role == "pet" && allow_regenerate && !previous_user_text(messages_.size()).empty();
    messages_.push_back({appended.id, role, std::move(clean)});
    return appended;
}

std::optional<std::size_t> ConversationLog::update(const std::string& id, const std::string& text)
{
    std::string clean = text::trim(text);
    const std::optional<std::size_t> position = position_of(id);
    if (!position || clean.empty()) {
        return std::nullopt;
    }
    messages_[*position].text = std::move(clean);
    return position;
}

std::optional<std::size_t> ConversationLog::remove(const std::string& id)
{
    const std::optional<std::size_t> position = position_of(id);
    if (position) {
        // Later messages move down by one, so positions and pointers obtained earlier no longer
        // hold.
        messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(*position));
    }
    return position;
}

void ConversationLog::clear()
{
    messages_.clear();
}

std::optional<std::size_t> ConversationLog::position_of(const std::string& id) const
{
    // The first match wins, so ids must be unique for update and remove to reach the intended
    // message.
    const auto found =
        std::find_if(messages_.begin(), messages_.end(), [&](const ConversationMessage& m) { return m.id == id; });
    if (found == messages_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - messages_.begin());
}

const ConversationMessage* ConversationLog::find(const std::string& id) const
{
    const std::optional<std::size_t> position = position_of(id);
    // The pointer goes into the vector and is valid only until the list next changes.
    return position ? &messages_[*position] : nullptr;
}

std::string ConversationLog::previous_user_text(std::size_t position) const
{
    // Counts down with i one past the message looked at, which keeps the unsigned index from
    // wrapping at zero. With user A, pet, user B, pet, position 3 gives B, position 1 gives A and
    // position 0 gives nothing.
    for (std::size_t i = std::min(position, messages_.size()); i > 0; --i) {
        const ConversationMessage& message = messages_[i - 1];
        if (message.role == "user") {
            return message.text;
        }
    }
    return {};
}

std::string ConversationLog::question_for(const std::string& id) const
{
    const std::optional<std::size_t> position = position_of(id);
    return position ? previous_user_text(*position) : std::string();
}

std::string ConversationLog::transcript() const
{
    std::string result;
    for (const ConversationMessage& message : messages_) {
        if (!result.empty()) {
            result += "\n\n";
        }
        result += message.role == "user" ? "你：" : "Velquin：";
        result += message.text;
    }
    return result;
}

ConversationRequest ConversationLog::send_request(const std::string& user_message_id)
{
    return {{MODE, MODE_SEND}, {USER_MESSAGE_ID, user_message_id}};
}

ConversationRequest ConversationLog::regenerate_request(const std::string& target_message_id)
{
    return {{MODE, MODE_REGENERATE}, {TARGET_MESSAGE_ID, target_message_id}};
}

std::string ConversationLog::replaced_message_id(const ConversationRequest& request)
{
    return value_of(request, MODE) == MODE_REGENERATE ? value_of(request, TARGET_MESSAGE_ID) : std::string();
}

} // namespace velquin
