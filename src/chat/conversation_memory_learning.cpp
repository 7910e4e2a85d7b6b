// Learning from the user's messages: the text rules (cleaning, credentials, topics, expiry), the add-or-replace
// step of the buckets and the four rule groups of `learn_from_user`.

#include "chat/conversation_memory.hpp"
#include "chat/conversation_memory_values.hpp"
#include "common/regex.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velquin
{

namespace mv = memory_values;

namespace
{

constexpr double kDaySeconds = 86400.0;
constexpr std::string_view kCallNamePrefix = "称呼用户为：";

// White space as the user's language rules see it (Python's str.isspace): PCRE2's Unicode \s lacks the four
// information separators and NEL. Every pattern starts with (*LF) so '.' stops at a line feed only.
constexpr std::string_view kSpaceClass = "\\s\\x{1c}-\\x{1f}\\x{85}";

// Group 1 is the note itself: the trigger words, one optional colon or comma and the white space
// after it are left out, so "帮我记住：明天开会" yields "明天开会". Fewer than two characters after the trigger
// is no note.
const Regex& note_pattern()
{
    static const Regex re("(*LF)(?:记住|你要记得|帮我记住)[:：,，]?[" + std::string(kSpaceClass) + "]*(.{2,90})");
    return re;
}

// Group 1 is the name, which ends at the first white space or listed punctuation mark or after 20
// characters: "以后叫我小明，谢谢" yields "小明".
const Regex& address_pattern()
{
    static const Regex re("(*LF)(?:以后)?(?:叫我|喊我|称呼我)[" + std::string(kSpaceClass) + "]*([^"
        + std::string(kSpaceClass) + "，。,.!！？]{1,20})");
    return re;
}

// The whole match is stored, trigger words included. A comma does not end a match, so "我喜欢猫，我讨厌狗"
// is one preference, not two. The patterns run independently, so one sentence can match several:
// "我希望以后别下雨" is found whole by the first and from "以后" on by the second.
const std::array<Regex, 3>& preference_patterns()
{
    static const std::array<Regex, 3> patterns{
        Regex("(*LF)我(?:喜欢|不喜欢|讨厌|希望|想要|想|怕|习惯|更喜欢).{1,80}"),
        Regex("(*LF)以后(?:别|不要|可以|要).{1,80}"),
        Regex("(*LF)你(?:别|不要|可以|要).{1,80}"),
    };
    return patterns;
}

const Regex& stable_preference_start()
{
    static const Regex re("(*LF)我(?:喜欢|不喜欢|讨厌|习惯|更喜欢)");
    return re;
}

// "我要" is a fact here, while "我想要" belongs to the preferences. As with those, a match runs on past
// commas.
const Regex& fact_pattern()
{
    static const Regex re("(*LF)我(?:叫|是|在|正在|要|需要|最近|今天|明天).{1,80}");
    return re;
}

// Captures what is liked or disliked without the verb, so that "我喜欢猫" and "我讨厌猫" share a topic and
// the later one replaces the earlier.
const Regex& preference_subject_start()
{
    static const Regex re("(*LF)我(?:更喜欢|不喜欢|喜欢|讨厌)(.{1,40})");
    return re;
}

bool is_topic_mark(char32_t cp)
{
    static constexpr std::u32string_view kMarks = U"，。,.!！？";
    return text::is_space(cp) || kMarks.find(cp) != std::u32string_view::npos;
}

bool is_compact_mark(char32_t cp)
{
    return is_topic_mark(cp) || cp == U':' || cp == U'：';
}

// Filters whole code points rather than bytes, because marks such as "，" take several bytes in
// UTF-8.
std::string remove_code_points(std::string_view s, bool (*drop)(char32_t))
{
    std::u32string kept;
    for (const char32_t cp : text::to_u32(s)) {
        if (!drop(cp)) {
            kept.push_back(cp);
        }
    }
    return text::from_u32(kept);
}

bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

} // namespace

// `limit` counts characters. The trim has to come after the cut, since the cut can leave a blank
// at the new end.
std::string ConversationMemory::_clean_text(std::string_view raw, std::size_t limit)
{
    // Broken UTF-8 cannot reach the file or the patterns: it becomes U+FFFD first.
    const std::string collapsed = text::collapse_spaces(text::sanitize_utf8(raw));
    return text::trim(text::cut_chars(collapsed, limit));
}

// Lowercasing first lets "API" or "Token" hit the lowercase list. The test is for substrings, so a
// longer word that contains one of them counts too.
bool ConversationMemory::_looks_sensitive(std::string_view raw)
{
    static constexpr std::array<std::string_view, 9> kWords{
        "密码", "验证码", "身份证", "银行卡", "api", "token", "key", "密钥", "secret"};
    const std::string lowered = text::lower(raw);
    return std::any_of(kWords.begin(), kWords.end(), [&](std::string_view word) { return contains(lowered, word); });
}

// The topic decides which stored item a new text replaces, so texts about one matter must get
// equal topics. The call-name prefix is tested first, whatever the bucket; a fact or preference
// without a specific topic falls through to the text-based one.
std::string ConversationMemory::_topic_for(std::string_view raw, std::string_view bucket)
{
    if (text::starts_with(raw, kCallNamePrefix)) {
        return "call_name";
    }
    if (bucket == "facts") {
        // No start is a prefix of another, so the order of this table does not affect the result.
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFactStarts{{
            {"我叫", "user_name"},
            {"我正在", "current_activity"},
            {"我今天", "today_status"},
            {"我明天", "tomorrow_plan"},
            {"我最近", "recent_status"},
            {"我在", "location"},
        }};
        for (const auto& [start, topic] : kFactStarts) {
            if (text::starts_with(raw, start)) {
                return std::string(topic);
            }
        }
    }
    if (bucket == "preferences") {
        if (const auto m = preference_subject_start().match(raw)) {
            // "我喜欢 猫！" captures " 猫！", loses the blank and the mark, and becomes "preference:猫". A
            // subject made only of marks falls through to the text topic.
            const std::string subject = text::cut_chars(text::lower(remove_code_points(m->str(1), is_topic_mark)), 24);
            if (!subject.empty()) {
                return "preference:" + subject;
            }
        }
    }
    // Texts that differ only in case, white space or these marks get the same topic. If nothing
    // remains, the topic is empty and `_append_unique` compares by text alone.
    const std::string compact = remove_code_points(text::lower(raw), is_compact_mark);
    if (!compact.empty()) {
        return "text:" + text::cut_chars(compact, 48);
    }
    return {};
}

// No value means the item does not expire; buckets other than the two handled here get none.
std::optional<int> ConversationMemory::_expiry_days(std::string_view bucket, std::string_view raw)
{
    if (bucket == "facts") {
        static const Regex needs("(*LF)我(?:要|需要)");
        // The first hit wins, so the order sets precedence: "我今天要准备明天的会" mentions both days and
        // gets 3, not 2. These words count anywhere in the text, unlike the "我要" and "我在" tests
        // below.
        if (contains(raw, "明天")) {
            return 3;
        }
        if (contains(raw, "今天") || contains(raw, "正在")) {
            return 2;
        }
        if (contains(raw, "最近")) {
            return 14;
        }
        if (needs.match(raw)) {
            return 30;
        }
        if (text::starts_with(raw, "我在")) {
            return 90;
        }
        return std::nullopt;
    }
    if (bucket == "preferences") {
        static const Regex wishes("(*LF)我(?:希望|想要|想|怕)");
        if (wishes.match(raw)) {
            return 30;
        }
    }
    return std::nullopt;
}

// Adds a text to a bucket or replaces the item with the same text or topic, which keeps its id,
// creation time and history. It changes `data_` without locking; `learn_from_user` holds `mutex_`
// around it.
void ConversationMemory::_append_unique(std::string_view bucket,
    std::string_view raw,
    std::size_t limit,
    std::string_view source,
    int importance,
    bool pinned)
{
    const std::string clean = _clean_text(raw);
    if (clean.empty() || _looks_sensitive(clean)) {
        return;
    }
    // The clock is read once, so the creation, update, replacement and expiry times of one call
    // agree.
    const double now_seconds = clock_->now();
    const std::string now = clock_->local_time_text(now_seconds);
    const std::string topic = _topic_for(clean, bucket);
    long long rank = std::clamp(importance, 1, 5);
    Json expires_at = nullptr;
    // The expiry counts from now and the old item's is not read, so repeating a statement renews
    // it.
    if (!pinned) {
        if (const auto days = _expiry_days(bucket, clean)) {
            expires_at = clock_->local_time_text(now_seconds + *days * kDaySeconds);
        }
    }

    // A missing bucket is created here as null, which has size 0 and becomes an array at the
    // `push_back` below.
    Json& items = data_[std::string(bucket)];
    // The newest item with the same text or topic is the one this text replaces.
    std::optional<std::size_t> chosen;
    // The loop does not stop at the first hit: items are appended at the end, so the last hit is
    // the newest.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json& item = items[i];
        if (mv::member_text(item, "text") == clean || (!topic.empty() && mv::member_text(item, "topic") == topic)) {
            chosen = i;
        }
    }

    std::string id;
    std::string created_at;
    Json previous = Json::array();
    if (chosen) {
        // The old item is moved out before the erase destroys it. Its successor goes to the end,
        // so an updated memory is also the last to be dropped by the size limit.
        const Json old = std::move(items[*chosen]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*chosen));
        id = mv::member_text(old, "id");
        created_at = mv::member_text(old, "created_at");
        const auto old_pinned = old.find("pinned");
        // A pin is never lost through a replacement, even when the new text is unpinned.
        pinned = pinned || (old_pinned != old.end() && mv::flag(*old_pinned));
        const auto old_importance = old.find("importance");
        if (old_importance != old.end()) {
            // Importance can rise but not fall: a stored 5 met by a new 2 stays 5. A stored value
            // that cannot be read counts as 3.
            rank = std::max(rank, std::clamp<long long>(mv::integer(*old_importance).value_or(3), 1, 5));
        }
        const auto old_previous = old.find("previous_values");
        if (old_previous != old.end() && old_previous->is_array()) {
            previous = *old_previous;
        }
        const std::string old_text = _clean_text(mv::member_text(old, "text"));
        // Only a changed text enters the history; repeating the same one just refreshes the item.
        // Beyond the limit the oldest entries go first.
        if (old_text != clean) {
            Json entry = Json::object();
            entry["text"] = old_text;
            entry["replaced_at"] = now;
            previous.push_back(std::move(entry));
            if (previous.size() > PREVIOUS_VALUES_KEPT) {
                previous.erase(previous.begin(),
                    previous.begin() + static_cast<std::ptrdiff_t>(previous.size() - PREVIOUS_VALUES_KEPT));
            }
        }
    }
    if (id.empty()) {
        id = _new_id();
    }
    if (created_at.empty()) {
        created_at = now;
    }
    // Needed although pinned calls skip the expiry above: the pin may have come from the old item
    // after `expires_at` was set.
    if (pinned) {
        expires_at = nullptr;
    }

    Json item = Json::object();
    item["id"] = id;
    item["text"] = clean;
    item["topic"] = topic;
    item["source"] = std::string(source);
    item["created_at"] = created_at;
    item["updated_at"] = now;
    item["expires_at"] = std::move(expires_at);
    item["importance"] = rank;
    item["pinned"] = pinned;
    item["previous_values"] = std::move(previous);
    items.push_back(std::move(item));
    // Drops from the front, the items longest without an update. The cut goes by position alone
    // and does not look at pins or importance.
    if (items.size() > limit) {
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(items.size() - limit));
    }
}

// An exception ends the learning silently and does not reach the caller; items stored before it
// remain in `data_`.
void ConversationMemory::learn_from_user(std::string_view raw)
{
    try {
        const std::lock_guard lock(mutex_);
        _learn_locked(raw);
    } catch (...) {
    }
}

// The caller must hold `mutex_`. One sensitive word rejects the whole message, not just the
// matching part. The groups do not exclude each other: "记住我喜欢猫" gives a pinned note and also a
// preference of importance 4.
void ConversationMemory::_learn_locked(std::string_view raw)
{
    const std::string message = _clean_text(raw);
    if (message.empty() || _looks_sensitive(message)) {
        return;
    }
    const auto limit_of = [](std::string_view bucket) {
        for (const auto& entry : BUCKET_LIMITS) {
            if (entry.name == bucket) {
                return entry.limit;
            }
        }
        return std::size_t{0};
    };

    if (const auto m = note_pattern().search(message)) {
        _append_unique("notes", m->str(1), limit_of("notes"), "explicit", 5, true);
    }
    if (const auto m = address_pattern().search(message)) {
        // The prefix gives the item the topic "call_name", so a later "喊我小红" replaces an earlier
        // "叫我小明" and the old form moves to `previous_values`.
        _append_unique(
            "preferences", std::string(kCallNamePrefix) + m->str(1), limit_of("preferences"), "auto", 5, true);
    }
    for (const Regex& pattern : preference_patterns()) {
        for (const RegexMatch& m : pattern.find_all(message)) {
            const std::string found = m.str();
            // Lasting tastes such as "我喜欢猫" get 4; wishes such as "我想睡觉" and instructions such as
            // "以后别…" get 2.
            const int importance = stable_preference_start().match(found) ? 4 : 2;
            _append_unique("preferences", found, limit_of("preferences"), "auto", importance, false);
        }
    }
    for (const RegexMatch& m : fact_pattern().find_all(message)) {
        _append_unique("facts", m.str(), limit_of("facts"), "auto", 2, false);
    }
}

} // namespace velquin
