#include "chat/chat_history_parse.hpp"
#include "common/json_io.hpp"
#include "common/text.hpp"

#include <initializer_list>
#include <stdexcept>

namespace velquin
{

namespace
{

using json_io::Json;

constexpr std::initializer_list<const char*> SPEAKER_KEYS = {
    "name", "sender", "from", "fromUser", "nickName", "nickname"};
constexpr std::initializer_list<const char*> MESSAGE_KEYS = {
    "content", "text", "msg", "message", "messageContent", "strContent"};
constexpr std::initializer_list<const char*> INNER_SPEAKER_KEYS = {"name", "sender", "from", "nickName"};
constexpr std::initializer_list<const char*> INNER_MESSAGE_KEYS = {"content", "text", "msg", "strContent"};
constexpr std::initializer_list<const char*> LIST_KEYS = {
    "messages", "chats", "list", "records", "msgs", "messageList", "data"};

// Deep enough for any real export; a hostile document must not exhaust the stack.
constexpr int MAX_DEPTH = 200;

/// The text a member value stands for. A string is itself, a number or a truth value its JSON spelling, null
/// nothing. An object stands for the message it carries (its first non-empty member among `keys`) and a list for
/// its elements' texts joined without a gap, which is how rich-text exports split one message into plain and
/// formatted pieces ("text": ["see ", {"type": "link", "text": "this"}]).
std::string text_of(const Json& value, std::initializer_list<const char*> keys, int depth = 0)
{
    if (depth > MAX_DEPTH) {
        throw std::runtime_error("JSON 嵌套过深");
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number() || value.is_boolean()) {
        return value.dump();
    }
    if (value.is_array()) {
        std::string joined;
        for (const auto& element : value) {
            joined += text_of(element, keys, depth + 1);
        }
        return joined;
    }
    if (value.is_object()) {
        for (const char* key : keys) {
            const auto member = value.find(key);
            if (member != value.end()) {
                std::string text = text::trim(text_of(*member, keys, depth + 1));
                if (!text.empty()) {
                    return text;
                }
            }
        }
    }
    return {};
}

std::string first_text(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto member = object.find(key);
        if (member != object.end()) {
            std::string text = text::trim(text_of(*member, keys));
            if (!text.empty()) {
                return text;
            }
        }
    }
    return {};
}

bool add_pair(std::vector<ChatPair>& pairs, std::string speaker, const std::string& raw_message)
{
    const std::string message = _normalize_line(raw_message);
    if (speaker.empty() || message.empty()) {
        return false;
    }
    pairs.emplace_back(std::move(speaker), message);
    return true;
}

void walk(const Json& value, std::vector<ChatPair>& pairs, int depth)
{
    if (depth > MAX_DEPTH) {
        throw std::runtime_error("JSON 嵌套过深");
    }
    if (value.is_array()) {
        for (const auto& element : value) {
            walk(element, pairs, depth + 1);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    // A messenger's own entry (a call, a pinned message, someone joining), whoever it names: nobody wrote it.
    const auto type = value.find("type");
    if (type != value.end() && type->is_string() && type->get_ref<const std::string&>() == "service") {
        return;
    }
    if (add_pair(pairs, first_text(value, SPEAKER_KEYS), first_text(value, MESSAGE_KEYS))) {
        return;
    }
    bool took_inner_message = false;
    const auto inner = value.find("message");
    if (inner != value.end() && inner->is_object()) {
        took_inner_message =
            add_pair(pairs, first_text(*inner, INNER_SPEAKER_KEYS), first_text(*inner, INNER_MESSAGE_KEYS));
    }
    const auto talker = value.find("strTalker");
    const auto content = value.find("strContent");
    if (talker != value.end() && content != value.end()) {
        add_pair(pairs, text::trim(text_of(*talker, SPEAKER_KEYS)), text_of(*content, MESSAGE_KEYS));
    }

    std::vector<const Json*> walked;
    for (const char* key : LIST_KEYS) {
        const auto member = value.find(key);
        if (member != value.end() && member->is_array()) {
            walk(*member, pairs, depth + 1);
            walked.push_back(&*member);
        }
    }
    for (auto member = value.begin(); member != value.end(); ++member) {
        if (!member->is_structured() || (took_inner_message && member.key() == "message")) {
            continue;
        }
        bool seen = false;
        for (const Json* done : walked) {
            seen = seen || done == &*member;
        }
        if (!seen) {
            walk(*member, pairs, depth + 1);
        }
    }
}

} // namespace

std::vector<ChatPair> _parse_json(std::string_view text)
{
    Json document;
    try {
        document = json_io::parse(text);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<ChatPair> pairs;
    walk(document, pairs, 0);
    return pairs;
}

} // namespace velquin
