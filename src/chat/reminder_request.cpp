/*
 * Reads a whole chat message as a command for reminders or the focus timer and words the replies
 * to it. recognise_reminder_request strips the ends and then tries its patterns in a fixed order,
 * returning at the first match; add_request comes last because its trigger words also occur in
 * snooze and cancel phrases. A message that fits nothing yields a default-constructed request,
 * which differs from a refusal that carries an explanation for the user. Matching is done on
 * char32_t text so that sizes and positions count characters, and only the resulting reminder text
 * is converted back to UTF-8.
 */
#include "chat/reminder_request.hpp"

#include "common/text.hpp"

#include <algorithm>
#include <array>

namespace velquin
{

namespace
{

// Question marks are included, so "有哪些提醒？" still equals the listed phrase.
constexpr std::u32string_view kEndMarks = U"。.！!～~，,？?";

bool one_of(std::u32string_view text, std::initializer_list<std::u32string_view> words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

bool starts(std::u32string_view text, std::u32string_view prefix)
{
    // substr shortens the count to what is there, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool ends(std::u32string_view text, std::u32string_view suffix)
{
    // The size test has to come first, because the subtraction would wrap around for a shorter
    // text.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// White space is removed whatever the marks, so an empty set means plain trimming, and mixed runs
// of spaces and marks go together.
std::u32string strip(std::u32string_view text, std::u32string_view marks)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    const auto is_mark = [&](char32_t c) { return text::is_space(c) || marks.find(c) != std::u32string_view::npos; };
    while (begin < end && is_mark(text[begin])) {
        ++begin;
    }
    while (end > begin && is_mark(text[end - 1])) {
        --end;
    }
    return std::u32string(text.substr(begin, end - begin));
}

/// Removes any of `words` from the front as long as one matches.
std::u32string drop_leading(std::u32string text, std::initializer_list<std::u32string_view> words)
{
    // Each removal restarts the list from its first word, so words may come in any sequence. Where
    // one word begins another, the longer has to be listed first: with "麻烦" before "麻烦你", a stray
    // "你" would be left. An empty word would match for ever.
    bool dropped = true;
    while (dropped) {
        dropped = false;
        text = strip(text, U"");
        for (const auto word : words) {
            if (starts(text, word)) {
                text.erase(0, word.size());
                dropped = true;
                break;
            }
        }
    }
    return text;
}

std::u32string drop_trailing(std::u32string text, std::initializer_list<std::u32string_view> words)
{
    bool dropped = true;
    while (dropped) {
        dropped = false;
        // This strips commas from both ends, not only the tail, before each comparison.
        text = strip(text, U"，,、");
        for (const auto word : words) {
            if (ends(text, word)) {
                text.erase(text.size() - word.size());
                dropped = true;
                break;
            }
        }
    }
    return text;
}

/// "专注", "开始专注", "专注25分钟", "专注一小时", "番茄钟", "来个番茄钟"…: the minutes asked for (0: too long).
std::optional<int> focus_minutes(std::u32string_view message)
{
    const auto minutes_in = [](std::u32string_view rest) -> std::optional<int> {
        // The first "N分钟" / "N小时" in the text, else the default length.
        for (std::size_t at = 0; at < rest.size(); ++at) {
            // The added "后" turns a bare length such as "25分钟" into "25分钟后", a time counted from
            // now, which the time reader can take.
            const std::u32string probe = std::u32string(rest.substr(at)) + U"后";
            const TimeReading reading = read_time_prefix(probe, 0.0);
            if (reading.length > 0 && reading.when && reading.when->span_seconds >= 60.0) {
                // Whole minutes only: a span of 90 seconds gives 1.
                return static_cast<int>(reading.when->span_seconds / 60.0);
            }
        }
        return std::nullopt;
    };
    // This word counts anywhere in the message, whereas "专注" below must stand at the start once
    // the opening words are gone.
    if (message.find(U"番茄钟") != std::u32string_view::npos) {
        return minutes_in(message).value_or(DEFAULT_FOCUS_MINUTES);
    }
    std::u32string rest = drop_leading(std::u32string(message), {U"我要", U"我想", U"开始", U"进入", U"来", U"帮我"});
    if (!starts(rest, U"专注")) {
        return std::nullopt;
    }
    rest = drop_trailing(rest.substr(2), {U"一下", U"吧", U"一会儿", U"一会", U"模式"});
    if (rest.empty()) {
        return DEFAULT_FOCUS_MINUTES;
    }
    // Only a length may follow ("专注力不好" is a chat message).
    const std::u32string probe = rest + U"后";
    const TimeReading reading = read_time_prefix(probe, 0.0);
    // The reading has to use up the whole probe. "专注25分钟" leaves the probe "25分钟后" of 5
    // characters, which must all be read; other text, or a span under a minute, means this is not
    // a focus request.
    if (reading.length != probe.size() || !reading.when || reading.when->span_seconds < 60.0) {
        return std::nullopt;
    }
    return static_cast<int>(reading.when->span_seconds / 60.0);
}

// For a message that is clearly a command but cannot be carried out; the reason is wording for the
// user.
ReminderRequest refused(std::string reason)
{
    ReminderRequest request;
    request.intent = ReminderIntent::Refused;
    request.refusal = std::move(reason);
    return request;
}

/// A request to keep a reminder: "十分钟后提醒我喝水", "提醒我3点开会", "明天早上8点提醒我交报告", "半小时后叫我".
ReminderRequest add_request(std::u32string_view message, double now)
{
    struct Trigger {
        std::u32string_view word;
        /// Without a time it is not a reminder ("叫我小明" names the user).
        bool needs_time;
    };
    static constexpr std::array<Trigger, 5> triggers{{
        {U"提醒一下我", false},
        {U"提醒我", false},
        {U"叫醒我", true},
        {U"叫我", true},
        {U"喊我", true},
    }};
    std::size_t at = std::u32string_view::npos;
    const Trigger* trigger = nullptr;
    // The trigger that stands earliest in the message wins, whatever its place in the table: in
    // "八点叫我，提醒我吃药" it is "叫我" at 2, not "提醒我" at 5.
    for (const Trigger& candidate : triggers) {
        const std::size_t found = message.find(candidate.word);
        if (found != std::u32string_view::npos && (at == std::u32string_view::npos || found < at)) {
            at = found;
            trigger = &candidate;
        }
    }
    std::size_t trigger_length = trigger ? trigger->word.size() : 0;
    // Without "我" the word counts only at the very start, as in "提醒：3点开会"; elsewhere it is too
    // common to be taken as a request.
    if (!trigger && starts(message, U"提醒")) {
        at = 0;
        trigger_length = 2;
    }
    if (at == std::u32string_view::npos) {
        return {};
    }
    const bool needs_time = trigger && trigger->needs_time;
    std::u32string before = drop_leading(std::u32string(message.substr(0, at)),
        {U"请", U"麻烦你", U"麻烦", U"帮我", U"你", U"能不能", U"能", U"可以", U"会", U"记得", U"在"});
    before = drop_trailing(before, {U"的时候", U"再", U"记得", U"要", U"就", U"请", U"你"});
    std::u32string after = strip(message.substr(at + trigger_length), U"，,、：:");
    after = drop_leading(after, {U"在", U"一下"});
    // Joining both sides lets one reading handle a time before or after the trigger: "请十分钟后提醒我喝水"
    // becomes "十分钟后喝水", and "提醒我3点开会" becomes "3点开会".
    const std::u32string joined = before + after;
    const TimeReading reading = read_time_prefix(joined, now);
    // The reading has to cover everything in front of the trigger; if it stops earlier, those
    // words are not purely a time.
    if (reading.length == 0 || reading.length < before.size()) {
        // Words in front that are not a time: a message about reminders, not a request ("谢谢你提醒我喝水").
        if (needs_time || (!before.empty() && !starts_with_time_words(before))) {
            return {};
        }
        // Reached by "提醒我喝水", for example: nothing stands in front and no time is given, so the
        // user is told which forms work.
        return refused(REMINDER_TIME_FORMS);
    }
    // Time words were recognised but gave no usable moment; the reader's own explanation is
    // preferred when it has one.
    if (!reading.when) {
        return refused(reading.problem.empty() ? REMINDER_TIME_FORMS : reading.problem);
    }
    ReminderRequest request;
    request.intent = ReminderIntent::Add;
    request.when = *reading.when;
    // The length counts characters of the joined text: "十分钟后喝水" with 4 characters read leaves
    // "喝水". Nothing may be left, as in "半小时后叫我", and the reminder then has an empty text.
    std::u32string content = strip(std::u32string_view(joined).substr(reading.length), kEndMarks);
    content = drop_leading(content, {U"的时候", U"，", U"：", U":", U"再"});
    request.text = text::from_u32(strip(content, kEndMarks));
    return request;
}

} // namespace

ReminderRequest recognise_reminder_request(std::string_view raw, double now)
{
    const std::u32string message = strip(text::to_u32(text::trim(raw)), kEndMarks);
    if (message.empty()) {
        return {};
    }
    ReminderRequest request;
    // Has to come before focus_minutes, which accepts any message containing "番茄钟" and would take
    // "结束番茄钟" as a start.
    if (one_of(message,
            {U"结束专注",
                U"停止专注",
                U"取消专注",
                U"退出专注",
                U"不专注了",
                U"专注结束",
                U"结束番茄钟",
                U"停止番茄钟",
                U"取消番茄钟"})) {
        request.intent = ReminderIntent::FocusStop;
        return request;
    }
    if (const auto minutes = focus_minutes(message)) {
        // The refusal spells out the range in words, so it has to change together with
        // LONGEST_FOCUS_MINUTES.
        if (*minutes < 1 || *minutes > LONGEST_FOCUS_MINUTES) {
            return refused("专注时间可以是1到240分钟，比如“专注25分钟”。");
        }
        request.intent = ReminderIntent::FocusStart;
        request.focus_minutes = *minutes;
        return request;
    }
    {
        const std::u32string rest = drop_trailing(drop_leading(message,
                                                      {U"稍后",
                                                          U"等会儿",
                                                          U"等会",
                                                          U"过会儿",
                                                          U"过会",
                                                          U"待会儿",
                                                          U"待会",
                                                          U"晚点",
                                                          U"等下",
                                                          U"一会儿",
                                                          U"再"}),
            {U"（10分钟）", U"(10分钟)", U"一次", U"吧"});
        // The size test requires that something was dropped: "稍后提醒我" shrinks to "提醒我" and is a
        // snooze, but a bare "提醒我" is not. "稍后提醒我喝水" leaves more than a listed phrase and goes on
        // to add_request.
        if (rest.size() < message.size()
            && one_of(rest, {U"提醒", U"提醒我", U"再提醒", U"再提醒我", U"叫我", U"再叫我"})) {
            request.intent = ReminderIntent::Snooze;
            return request;
        }
    }
    if (one_of(message, {U"知道了", U"知道啦", U"好的知道了", U"知道了知道了"})) {
        request.intent = ReminderIntent::Acknowledge;
        return request;
    }
    if (one_of(message,
            {U"有哪些提醒",
                U"我有哪些提醒",
                U"都有哪些提醒",
                U"有什么提醒",
                U"我的提醒",
                U"提醒列表",
                U"查看提醒",
                U"看看提醒",
                U"列出提醒"})) {
        request.intent = ReminderIntent::List;
        return request;
    }
    if (one_of(message,
            {U"不用提醒了",
                U"别提醒了",
                U"不要提醒了",
                U"不用提醒我了",
                U"别提醒我了",
                U"不要再提醒了",
                U"别再提醒了",
                U"不用再提醒了",
                U"取消提醒"})) {
        request.intent = ReminderIntent::CancelLatest;
        return request;
    }
    for (const auto verb : {U"取消", U"删除", U"删掉", U"去掉"}) {
        const std::u32string_view verb_view(verb);
        if (starts(message, verb_view) && ends(message, U"提醒")) {
            // The verbs share no character with "提醒", so the message has at least 4 characters and
            // the length cannot wrap. "取消喝水的提醒" has 7: 3 characters from position 2 give "喝水的",
            // and dropping "的" leaves "喝水".
            std::u32string words = message.substr(verb_view.size(), message.size() - verb_view.size() - 2);
            words = drop_trailing(drop_leading(words, {U"掉"}), {U"的"});
            if (words.empty()) {
                request.intent = ReminderIntent::CancelLatest;
            } else {
                request.intent = ReminderIntent::Cancel;
                // "所有的" has already lost its "的" above. When everything is meant, the text stays
                // empty so that it is not taken for a reminder's wording.
                request.all = one_of(words, {U"所有", U"全部", U"所有的", U"全部的"});
                request.text = request.all ? std::string() : text::from_u32(words);
            }
            return request;
        }
    }
    for (const auto prefix : {U"不用提醒我", U"别提醒我", U"不要提醒我", U"不用再提醒我", U"别再提醒我"}) {
        const std::u32string_view prefix_view(prefix);
        // The size test demands at least one character between prefix and "了". "不用提醒我喝水了" has 8
        // characters, of which 8 - 5 - 1 = 2 remain: "喝水". This runs before add_request, which
        // would see the negation as ordinary words in front of its trigger and ignore the message.
        if (starts(message, prefix_view) && ends(message, U"了") && message.size() > prefix_view.size() + 1) {
            request.intent = ReminderIntent::Cancel;
            request.text = text::from_u32(message.substr(prefix_view.size(), message.size() - prefix_view.size() - 1));
            return request;
        }
    }
    return add_request(message, now);
}

std::string reminder_confirmation(const ReminderWhen& when, const std::string& text, double now)
{
    // A reminder without content is confirmed as a plain call, since "提醒你" would need something
    // after it.
    if (text.empty()) {
        return "好，" + when_words(when, now) + "叫你。";
    }
    return "好，" + when_words(when, now) + "提醒你" + text + "。";
}

// Adds its own full stop, so the text should come without end marks, as add_request stores it.
std::string reminder_due_text(const std::string& text)
{
    return text.empty() ? std::string("时间到啦。") : "到时间啦：" + text + "。";
}

} // namespace velquin
