#include "chat/chat_history_parse.hpp"
#include "chat/chat_history_text.hpp"
#include "common/json_io.hpp"
#include "common/text.hpp"

#include <initializer_list>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <unordered_map>

namespace velquin
{

namespace
{

using json_io::Json;

// Order is priority in these lists: the first key whose text is not empty wins, even when later
// keys are present too.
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
constexpr const char* TOO_DEEP = "JSON 嵌套过深";

/// The text a member value stands for. A string is itself, a number or a truth value its JSON spelling, null
/// nothing. An object stands for the message it carries (its first non-empty member among `keys`) and a list for
/// its elements' texts joined without a gap, which is how rich-text exports split one message into plain and
/// formatted pieces ("text": ["see ", {"type": "link", "text": "this"}]).
std::string text_of(const Json& value, std::initializer_list<const char*> keys, int depth = 0)
{
    // Counts from 0 for each member that first_text looks up, separately from the depth of walk.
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
            // Elements are joined untrimmed, so the space in "see " survives and the example above
            // gives "see this".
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

// Normalises only the message, so callers pass a speaker that is already trimmed. False means
// nothing was added, which tells walk to keep looking.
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

bool is_looked_up(const std::string& key)
{
    static constexpr std::string_view KEYS[] = {"name",
        "sender",
        "from",
        "fromUser",
        "nickName",
        "nickname",
        "content",
        "text",
        "msg",
        "message",
        "messageContent",
        "strContent",
        "strTalker",
        "type"};
    for (const std::string_view known : KEYS) {
        if (key == known) {
            return true;
        }
    }
    return false;
}

/// What walking one value found: its pairs (cleaned when asked), how many there were before cleaning, and whether
/// the walk met a value nested too deeply, which fails the whole document.
struct Found {
    std::vector<ChatPair> pairs;
    std::size_t count = 0;
    bool too_deep = false;

    void append(Found&& other)
    {
        count += other.count;
        too_deep = too_deep || other.too_deep;
        if (pairs.empty()) {
            pairs = std::move(other.pairs);
        } else {
            pairs.insert(
                pairs.end(), std::make_move_iterator(other.pairs.begin()), std::make_move_iterator(other.pairs.end()));
        }
    }
};

/// Walks a JSON document as the events of nlohmann's SAX parser arrive, giving the pairs `walk` gives for the whole
/// tree. An object is decided only when it ends, so of each open object only the members its own pair is read from
/// are kept as values (small: names, texts, rich-text pieces); every other list or object member is walked as it
/// streams by and kept only as the pairs it gave, to be placed where `walk` would put them.
class StreamWalker
{
public:
    explicit StreamWalker(bool clean)
        : clean_(clean)
    {
    }

    Found take() { return std::move(root_); }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return scalar(Json(value)); }
    bool string(std::string& value) { return scalar(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return scalar(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name)
    {
        if (!kept_.empty()) {
            kept_key_ = std::move(name);
        } else {
            top().key = std::move(name);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Kind { Ignored, Kept, Walked };
    struct Member {
        std::string key;
        Kind kind = Kind::Ignored;
        bool is_array = false;
        Found found;
    };
    struct Frame {
        bool is_object = false;
        int depth = 0;
        std::string key; // the member being read
        Json looked_up = Json::object(); // the members an object's own pair is read from
        std::vector<Member> members; // in document order, a repeated key where it first stood (as parsing does)
        std::unordered_map<std::string, std::size_t> index; // key to member, for objects of many members
        Found found; // a list's elements so far
    };

    Member& member(Frame& frame, const std::string& key)
    {
        // Real objects have a handful of members; one with very many gets an index, so it costs no square time.
        constexpr std::size_t SCANNED = 16;
        auto& members = frame.members;
        if (members.size() <= SCANNED) {
            for (auto& m : members) {
                if (m.key == key) {
                    return m;
                }
            }
        } else {
            if (frame.index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    frame.index.emplace(members[i].key, i);
                }
            }
            const auto found = frame.index.find(key);
            if (found != frame.index.end()) {
                return members[found->second];
            }
            frame.index.emplace(key, members.size());
        }
        members.push_back(Member{key, Kind::Ignored, false, {}});
        return members.back();
    }

    /// Where a value inside a kept member goes, as nlohmann's own tree builder places it.
    Json* place(Json value)
    {
        Json& parent = *kept_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[kept_key_];
        slot = std::move(value);
        return &slot;
    }

    bool scalar(Json value)
    {
        if (!kept_.empty()) {
            place(std::move(value));
            return true;
        }
        if (open_ == 0) {
            return true; // a document that is a single scalar holds nothing
        }
        Frame& frame = top();
        if (!frame.is_object) {
            // A list walks every element; only nesting matters for a scalar.
            frame.found.too_deep = frame.found.too_deep || frame.depth + 1 > MAX_DEPTH;
            return true;
        }
        Member& slot = member(frame, frame.key);
        if (is_looked_up(slot.key)) {
            slot.kind = Kind::Kept;
            frame.looked_up[slot.key] = std::move(value);
        } else {
            slot.kind = Kind::Ignored;
            slot.found = Found();
        }
        return true;
    }

    bool open(bool is_object)
    {
        if (++nesting_ > json_io::MAX_NESTING) {
            return false; // as the whole-document reader refuses it
        }
        Json empty = is_object ? Json::object() : Json::array();
        if (!kept_.empty()) {
            kept_.push_back(place(std::move(empty)));
            return true;
        }
        if (open_ > 0 && top().is_object && is_looked_up(top().key)) {
            Frame& frame = top();
            member(frame, frame.key).kind = Kind::Kept;
            Json& slot = frame.looked_up[frame.key];
            slot = std::move(empty);
            kept_.push_back(&slot);
            return true;
        }
        // Frames are used again, with the room they grew, so reading an object allocates little besides what
        // it keeps: the kept messages then lie together instead of among freed scraps.
        const int depth = open_ == 0 ? 0 : top().depth + 1;
        if (open_ == frames_.size()) {
            frames_.emplace_back();
        }
        Frame& frame = frames_[open_++];
        frame.is_object = is_object;
        frame.depth = depth;
        frame.key.clear();
        frame.looked_up.clear();
        frame.members.clear();
        frame.index.clear();
        frame.found = Found();
        return true;
    }

    bool close()
    {
        --nesting_;
        if (!kept_.empty()) {
            kept_.pop_back();
            return true;
        }
        Frame& frame = frames_[--open_];
        Found found = finish(frame);
        if (open_ == 0) {
            root_ = std::move(found);
            return true;
        }
        Frame& parent = top();
        if (!parent.is_object) {
            parent.found.append(std::move(found));
            return true;
        }
        Member& slot = member(parent, parent.key);
        slot.kind = Kind::Walked;
        slot.is_array = !frame.is_object;
        slot.found = std::move(found);
        return true;
    }

    void add(Found& found, std::string speaker, const std::string& raw_message)
    {
        std::vector<ChatPair> pairs;
        if (add_pair(pairs, std::move(speaker), raw_message)) {
            add_all(found, std::move(pairs));
        }
    }

    void add_all(Found& found, std::vector<ChatPair> pairs)
    {
        found.count += pairs.size();
        for (auto& pair : pairs) {
            if (!clean_) {
                found.pairs.push_back(std::move(pair));
            } else if (auto kept = clean_chat_pair(pair.first, std::move(pair.second))) {
                found.pairs.push_back(std::move(*kept));
            }
        }
    }

    /// What `walk` gives for the value the frame held, from its kept members and the walked members' pairs.
    Found finish(Frame& frame)
    {
        Found found;
        if (frame.depth > MAX_DEPTH) {
            found.too_deep = true;
            return found;
        }
        if (!frame.is_object) {
            return std::move(frame.found);
        }
        const Json& value = frame.looked_up;
        const auto type = value.find("type");
        if (type != value.end() && type->is_string() && type->get_ref<const std::string&>() == "service") {
            return found;
        }
        bool took_inner_message = false;
        try {
            std::vector<ChatPair> own;
            if (add_pair(own, first_text(value, SPEAKER_KEYS), first_text(value, MESSAGE_KEYS))) {
                add_all(found, std::move(own));
                return found;
            }
            const auto inner = value.find("message");
            if (inner != value.end() && inner->is_object()) {
                std::vector<ChatPair> pairs;
                took_inner_message =
                    add_pair(pairs, first_text(*inner, INNER_SPEAKER_KEYS), first_text(*inner, INNER_MESSAGE_KEYS));
                add_all(found, std::move(pairs));
            }
            const auto talker = value.find("strTalker");
            const auto content = value.find("strContent");
            if (talker != value.end() && content != value.end()) {
                add(found, text::trim(text_of(*talker, SPEAKER_KEYS)), text_of(*content, MESSAGE_KEYS));
            }
        } catch (const std::runtime_error&) {
            found.too_deep = true;
            return found;
        }
        std::vector<bool> walked(frame.members.size(), false);
        for (const char* key : LIST_KEYS) {
            for (std::size_t i = 0; i < frame.members.size(); ++i) {
                Member& m = frame.members[i];
                if (m.key == key && m.kind == Kind::Walked && m.is_array) {
                    found.append(std::move(m.found));
                    walked[i] = true;
                }
            }
        }
        for (std::size_t i = 0; i < frame.members.size(); ++i) {
            Member& m = frame.members[i];
            if (walked[i] || m.kind == Kind::Ignored || (took_inner_message && m.key == "message")) {
                continue;
            }
            if (m.kind == Kind::Walked) {
                found.append(std::move(m.found));
                continue;
            }
            const Json& kept = value[m.key];
            if (!kept.is_structured()) {
                continue;
            }
            try {
                std::vector<ChatPair> pairs;
                walk(kept, pairs, frame.depth + 1);
                add_all(found, std::move(pairs));
            } catch (const std::runtime_error&) {
                found.too_deep = true;
            }
        }
        return found;
    }

    bool clean_;
    Frame& top() { return frames_[open_ - 1]; }

    std::vector<Frame> frames_; // the first `open_` are the open lists and objects, outermost first
    std::size_t open_ = 0;
    std::vector<Json*> kept_; // the containers of a kept member being read, innermost last
    std::string kept_key_;
    std::size_t nesting_ = 0;
    Found root_;
};

/// The text of a pass as a stream buffer for the parser, with a leading byte-order mark dropped as the
/// whole-document reader drops it.
class PassBuffer : public std::streambuf
{
public:
    explicit PassBuffer(const ChatLogPass& pass)
        : pass_(pass)
    {
    }

protected:
    int_type underflow() override
    {
        std::string_view piece = pass_();
        if (first_) {
            first_ = false;
            // The mark may straddle pieces when they are tiny.
            while (!piece.empty() && start_.size() + piece.size() < 3) {
                start_.append(piece);
                piece = pass_();
            }
            start_.append(piece);
            if (start_.starts_with("\xEF\xBB\xBF")) {
                start_.erase(0, 3);
            }
            piece = start_.empty() ? pass_() : std::string_view(start_);
        }
        if (piece.empty()) {
            return traits_type::eof();
        }
        char* begin = const_cast<char*>(piece.data());
        setg(begin, begin, begin + piece.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    const ChatLogPass& pass_;
    bool first_ = true;
    std::string start_;
};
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
    // Outside the try block on purpose: a syntax error gives an empty result, but the error for
    // excessive nesting must reach the caller.
    walk(document, pairs, 0);
    return pairs;
}

} // namespace velquin

namespace velquin
{

std::vector<ChatPair> parse_json_pass(const ChatLogPass& pass, bool clean, std::size_t& found)
{
    StreamWalker walker(clean);
    PassBuffer buffer(pass);
    std::istream input(&buffer);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(input, &walker);
    } catch (const nlohmann::json::exception&) {
        parsed = false;
    }
    found = 0;
    if (!parsed) {
        return {};
    }
    Found result = walker.take();
    if (result.too_deep) {
        throw std::runtime_error(TOO_DEEP);
    }
    found = result.count;
    return std::move(result.pairs);
}

} // namespace velquin
