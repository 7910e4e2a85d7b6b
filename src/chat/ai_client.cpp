/*
 * Asks a chat-completions service for a reply to one message and reports either the text or the
 * kind of failure. The constructor reads the settings once; the other methods here are const and
 * work from what it stored. A message goes from answer() through the local weather reply and the
 * enabled check to call_service(), which builds the JSON body, posts it with one or two timeouts
 * and reads a streamed or whole answer. Streamed payloads pass through read_chunk(), whose
 * StreamState tells call_service() why a stream ended. Standard exceptions that reach answer()
 * become a ServiceError outcome.
 */
#include "chat/ai_client.hpp"

#include "chat/ai_service.hpp"
#include "chat/http_client.hpp"
#include "chat/reply_style.hpp"
#include "common/console.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace velquin
{

namespace
{

using json_io::Json;

constexpr int MEMORY_RECENT_TURNS = 4;
constexpr int STYLE_SAMPLE_LIMIT = 4;
constexpr double RETRY_PAUSE_SECONDS = 0.15;

constexpr std::string_view MEMORY_INTRO =
    "下面是本地记忆，用来保持连续聊天和用户偏好。\n"
    "使用要求：自然参考，不要逐字复述，不要主动解释来源；如果和当前消息冲突，以当前消息为准。\n";
constexpr std::string_view SAMPLES_INTRO = "下面是她的语气样本，只用于学习风格，不是可复制答案库。\n"
                                           "请学习这些特点：短句、称呼、情绪、亲密感、停顿方式、口头禅。\n"
                                           "严格要求：不要逐字照抄下面任何一句；要根据用户当前消息重新生成新回复。\n";
constexpr std::string_view HINT_PREFIX = "当前用户情绪/场景提示：";
constexpr std::string_view HINT_SUFFIX = "\n回复要顺着这个状态自然回应，保持短句，不要解释你识别了情绪。";
constexpr std::string_view FINAL_RULE =
    "最终简洁规则：如果当前消息是事实、换算、翻译、知识、查询或操作问题，只给答案和必要步骤；不要使用‘呀、哦、啦、呢、~"
    "’"
    "等语气词，不要评价难易、提醒用户记住，也不要追加无关反问。情绪表达和闲聊不受此限制。";

Json message_entry(std::string_view role, std::string_view content)
{
    Json entry = Json::object();
    entry["role"] = std::string(role);
    entry["content"] = std::string(content);
    return entry;
}

std::string setting_text(const SettingLookup& setting, const std::string& key, std::string_view fallback)
{
    const std::string value = text::trim(lookup_setting(setting, key).value_or(""));
    // A blank value counts as missing, so an empty setting gives the default.
    return value.empty() ? std::string(fallback) : value;
}

/// A key that would break the Authorization header (a line feed from a continued setting line, say) is no key.
std::string usable_api_key(const std::string& raw)
{
    std::string key = text::trim(raw);
    // Read as unsigned, since with a signed char the bytes of non-ASCII text would be negative and
    // count as control characters.
    for (const unsigned char c : key) {
        if (c < 0x20 || c == 0x7F) {
            return {};
        }
    }
    return key;
}

// How a whole, unstreamed body failed to give a reply. None also covers a well-formed answer
// without text, so the caller must test the text as well.
enum class ReplyProblem { None, NotJson, Shape };

struct ParsedReply {
    ReplyProblem problem = ReplyProblem::None;
    std::string text;
};

/// The trimmed `content` of the first choice's message. Missing parts are an empty reply; anything of the
/// wrong type, or an empty `choices` list, is a shape problem.
ParsedReply parse_reply(const std::string& body)
{
    Json data;
    try {
        data = json_io::parse(body);
    } catch (const std::exception&) {
        return {ReplyProblem::NotJson, {}};
    }
    // Returns a pointer into `data`, valid while that lives, and treats null like a missing key.
    auto present = [](const Json& object, const char* key) -> const Json* {
        const auto it = object.find(key);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    };
    if (!data.is_object()) {
        return {ReplyProblem::Shape, {}};
    }
    const Json* choices = present(data, "choices");
    if (!choices) {
        return {};
    }
    if (!choices->is_array() || choices->empty() || !(*choices)[0].is_object()) {
        return {ReplyProblem::Shape, {}};
    }
    const Json* message = present((*choices)[0], "message");
    if (!message) {
        return {};
    }
    if (!message->is_object()) {
        return {ReplyProblem::Shape, {}};
    }
    const Json* content = present(*message, "content");
    if (!content) {
        return {};
    }
    if (!content->is_string()) {
        return {ReplyProblem::Shape, {}};
    }
    return {ReplyProblem::None, text::trim(content->get<std::string>())};
}

bool retryable_status(long status)
{
    // Too many requests and passing server trouble may clear up on a second try; a 400 or 401
    // would most likely get the same answer again, so such codes end the loop.
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

/// What one streamed answer brought: the text so far and how the stream went.
struct StreamState {
    // Kept untrimmed, since a space at the end of one piece may belong between two words.
    std::string text;
    bool done = false; ///< "[DONE]" or a finish reason arrived
    bool bad_chunk = false;
    bool service_error = false; ///< the service sent an error object inside the stream
    bool stopped = false; ///< the caller ended it
};

/// One `data:` payload of a streamed answer: the delta's `content` is the text; `reasoning_content` (a model's
/// thinking) is never part of the reply.
bool read_chunk(std::string_view payload, StreamState& state, const PartialReply& on_partial)
{
    // False asks for the stream to end, and a flag in `state` is set before each such return so
    // that the caller can tell the reasons apart.
    if (text::trim(payload) == "[DONE]") {
        state.done = true;
        return true;
    }
    Json chunk;
    try {
        chunk = json_io::parse(std::string(payload));
    } catch (const std::exception&) {
        state.bad_chunk = true;
        return false;
    }
    if (!chunk.is_object()) {
        state.bad_chunk = true;
        return false;
    }
    if (chunk.contains("error")) {
        state.service_error = true;
        return false;
    }
    const auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) {
        return true; // usage reports and keep-alive objects carry no text
    }
    const Json& choice = (*choices)[0];
    // The finish mark does not return here, because the same chunk may still carry text in its
    // delta.
    if (const auto reason = choice.find("finish_reason"); reason != choice.end() && reason->is_string()) {
        state.done = true;
    }
    const auto delta = choice.find("delta");
    if (delta == choice.end() || !delta->is_object()) {
        return true;
    }
    const auto content = delta->find("content");
    if (content == delta->end() || !content->is_string() || content->get_ref<const std::string&>().empty()) {
        return true;
    }
    state.text += content->get_ref<const std::string&>();
    // The callback gets the whole text so far, not the new piece: "Hel", then "Hello".
    if (on_partial && !on_partial(state.text)) {
        state.stopped = true;
        return false;
    }
    return true;
}

AIFailure failure_of_status(long status, bool key_withheld)
{
    if (status == 401 || status == 403) {
        // When the key was withheld, a refusal points to the address rather than the key, so the
        // person is not told to set the key again.
        return key_withheld ? AIFailure::KeyNotSent : AIFailure::KeyRefused;
    }
    return AIFailure::ServiceError;
}

} // namespace

std::string ai_failure_notice(AIFailure failure, long status)
{
    switch (failure) {
    case AIFailure::None:
        return {};
    case AIFailure::KeyRefused:
        return "AI 密钥被拒绝，请在控制面板里重新设置。";
    case AIFailure::KeyNotSent:
        return "密钥不会明文发往公网地址，请把 AI 服务地址改成 https:// 开头。";
    case AIFailure::Unreachable:
        return "连不上 AI 服务，请检查网络和控制面板里的服务地址。";
    case AIFailure::Timeout:
        return "AI 服务太久没回应，这次先用本地回复；可以在控制面板里把等待时间调长。";
    case AIFailure::ServiceError:
        break;
    }
    // A ServiceError without a positive status, such as an answer that did not parse, gets the
    // general text below.
    if (status > 0) {
        return "AI 服务出错了（HTTP " + std::to_string(status) + "），请稍后再试或检查模型名。";
    }
    return "AI 服务的回答读不懂，请检查服务地址和模型名。";
}

AIChatClient::AIChatClient(AIChatClientOptions options)
    : memory_context_(std::move(options.memory_context))
    , style_lines_(std::move(options.style_lines))
    , weather_(std::move(options.weather))
    , sleep_(std::move(options.sleep))
{
    const SettingLookup& setting = options.setting;
    // The environment wins whenever the variable exists, even empty: that is how a user switches the AI off.
    const auto env_key = lookup_setting(options.environment, "DEEPSEEK_API_KEY");
    api_key_ = usable_api_key(env_key ? *env_key : lookup_setting(setting, "DEEPSEEK_API_KEY").value_or(""));
    base_url_ = setting_text(setting, "DEEPSEEK_BASE_URL", DEFAULT_DEEPSEEK_BASE_URL);
    model_ = setting_text(setting, "DEEPSEEK_MODEL", DEFAULT_DEEPSEEK_MODEL);
    // This one name is swapped for the default model even when the user set it.
    if (model_ == "deepseek-chat") {
        model_ = std::string(DEFAULT_DEEPSEEK_MODEL);
    }
    if (const auto raw_timeout = lookup_setting(setting, "DEEPSEEK_TIMEOUT")) {
        const auto parsed = parse_float_text(*raw_timeout);
        // Text that is not a number stops construction with this error, while a bad token limit
        // below is passed over. The range is left to attempt_timeouts().
        if (!parsed) {
            throw std::runtime_error("配置项 DEEPSEEK_TIMEOUT 不是数字: '" + *raw_timeout + "'");
        }
        timeout_ = *parsed;
    }
    reply_style_ = _reply_style_from_config(setting);
    reply_length_ = _reply_length_from_config(setting);
    // The reply length sets the limit first; an explicit number then overrides it, and text that
    // does not parse keeps the length's value.
    max_tokens_ = _tokens_for_reply_length(reply_length_);
    if (const auto raw_tokens = lookup_setting(setting, "DEEPSEEK_MAX_TOKENS")) {
        max_tokens_ = parse_int_text(*raw_tokens).value_or(max_tokens_);
    }
    stream_ = setting_flag(lookup_setting(setting, "AI_STREAM"), true);
    send_key_ = key_may_be_sent(base_url_);
    // A service on this machine or the local network needs no key; an empty environment variable still means
    // "AI off".
    const bool switched_off = env_key && text::trim(*env_key).empty();
    // A service elsewhere needs a usable key. A local address without a key is on, but with
    // DEEPSEEK_API_KEY set to "" in the environment it is off.
    enabled_ = !api_key_.empty() || (is_local_address(base_url_) && !switched_off);
    std::string persona = text::trim(lookup_setting(setting, "PERSONA_PROMPT").value_or(""));
    if (persona.empty()) {
        persona = default_persona();
    }
    // The style and length instruction is appended to a custom persona as well as to the default
    // one.
    persona_prompt_ = persona + "\n" + _reply_instruction(reply_style_, reply_length_);
    if (!sleep_) {
        sleep_ = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    }
}

std::string AIChatClient::completions_url() const
{
    std::string url = base_url_;
    // Slashes at the end are dropped, so "host/v1//" gives "host/v1/chat/completions".
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url + "/chat/completions";
}

// Gives one timeout in seconds for each attempt, so the size of the list is also the number of
// tries. A budget of 3 gives one attempt of 3, 10 gives 6.8 and 3.2, and 60 is cut to 20 and gives
// 13.6 and 6.4.
std::vector<double> AIChatClient::attempt_timeouts(std::optional<double> timeout_seconds) const
{
    double budget = timeout_seconds.value_or(timeout_);
    // Not a number: the longest budget, as the upper clamp would give it.
    budget = std::isnan(budget) ? 20.0 : clamp(budget, 2.0, 20.0);
    if (budget < 4.0) {
        return {budget};
    }
    // The floor of the second value matters for small budgets: 4 gives 2.72 and 1.5 rather than
    // 1.28, so the two may add up to slightly more than the budget.
    return {std::max(2.0, budget * 0.68), std::max(1.5, budget * 0.32)};
}

// The order is persona, memory, style samples, mood hint, brevity rule and, last, the user's
// message. The three parts between persona and rule are optional, and a memory or sample source
// that throws costs the request just its own entry.
Json AIChatClient::request_messages(std::string_view message, const std::optional<std::string>& reaction_hint) const
{
    Json messages = Json::array();
    messages.push_back(message_entry("system", persona_prompt_));
    if (memory_context_) {
        std::optional<std::string> context;
        try {
            context = memory_context_(MEMORY_RECENT_TURNS);
        } catch (const std::exception&) {
            // A memory problem costs this reply its context, not the reply itself.
        }
        if (context) {
            messages.push_back(message_entry("system", std::string(MEMORY_INTRO) + *context));
        }
    }
    if (style_lines_) {
        std::vector<std::string> lines;
        try {
            lines = style_lines_(STYLE_SAMPLE_LIMIT);
        } catch (const std::exception&) {
        }
        if (!lines.empty()) {
            // The source may return more than asked for; the last four are kept, so with 6 lines
            // the loop starts at index 2.
            const std::size_t first = lines.size() > STYLE_SAMPLE_LIMIT ? lines.size() - STYLE_SAMPLE_LIMIT : 0;
            std::string samples(SAMPLES_INTRO);
            for (std::size_t i = first; i < lines.size(); ++i) {
                samples += (i == first ? "- " : "\n- ") + lines[i];
            }
            messages.push_back(message_entry("system", samples));
        }
    }
    if (reaction_hint && !reaction_hint->empty()) {
        messages.push_back(
            message_entry("system", std::string(HINT_PREFIX) + *reaction_hint + std::string(HINT_SUFFIX)));
    }
    messages.push_back(message_entry("system", FINAL_RULE));
    messages.push_back(message_entry("user", message));
    return messages;
}

std::string AIChatClient::startup_line() const
{
    // Built from the stored settings; no request is made here to see whether the service answers.
    if (!enabled_) {
        return "AI：未配置，使用本地简易回复";
    }
    std::string line = "AI：" + service_display_name(base_url_) + "（" + model_ + "）";
    if (key_withheld()) {
        line += "，密钥不会明文发往公网地址，请改用 https://";
    }
    return line;
}

std::string AIChatClient::request_body(std::string_view message, const std::optional<std::string>& reaction_hint) const
{
    Json body = Json::object();
    body["model"] = model_;
    body["messages"] = request_messages(message, reaction_hint);
    body["max_tokens"] = max_tokens_;
    body["thinking"] = Json::object({{"type", "disabled"}});
    body["temperature"] = 0.5;
    if (stream_) {
        body["stream"] = true;
    }
    return json_io::dump(body, json_io::Layout::OneLine, json_io::NonAscii::Escaped);
}

std::optional<std::string> AIChatClient::chat(std::string_view message,
    std::optional<double> timeout_seconds,
    const std::optional<std::string>& reaction_hint) const
{
    // Drops the reason: no value may mean a failure, a switched-off AI or an answer without text.
    return answer(message, timeout_seconds, reaction_hint).reply;
}

ChatOutcome AIChatClient::answer(std::string_view message,
    std::optional<double> timeout_seconds,
    const std::optional<std::string>& reaction_hint,
    const PartialReply& on_partial) const
{
    try {
        // Weather is tried before the enabled check, so it is looked at even with the AI switched
        // off, and a message it handles does not go on to the service.
        const WeatherReply weather = _desktop_weather_reply(message, timeout_seconds.value_or(timeout_), weather_);
        if (weather.handled) {
            ChatOutcome outcome;
            outcome.reply = weather.reply;
            return outcome;
        }
        if (!enabled_) {
            return {};
        }
        return call_service(message, timeout_seconds, reaction_hint, on_partial);
    } catch (const std::exception&) {
        console::info("[AI] API call failed: error");
    } catch (...) {
    }
    // Reached after either catch: the caller gets a ServiceError instead of an exception.
    ChatOutcome failed;
    failed.failure = AIFailure::ServiceError;
    return failed;
}

ChatOutcome AIChatClient::call_service(std::string_view message,
    std::optional<double> timeout_seconds,
    const std::optional<std::string>& reaction_hint,
    const PartialReply& on_partial) const
{
    const std::string payload = request_body(message, reaction_hint);
    http::Headers headers = {{"Content-Type", "application/json; charset=utf-8"}};
    // The key travels only encrypted or inside this machine or network; a local service may have none at all.
    if (!api_key_.empty() && send_key_) {
        headers.emplace_back("Authorization", "Bearer " + api_key_);
    }
    const std::string url = completions_url();
    const std::vector<double> timeouts = attempt_timeouts(timeout_seconds);
    const std::string total = std::to_string(timeouts.size());

    ChatOutcome outcome;
    for (std::size_t attempt = 1; attempt <= timeouts.size(); ++attempt) {
        const std::string of_total = ", attempt=" + std::to_string(attempt) + "/" + total;
        // Fresh for each attempt, so text of a failed stream cannot mix with the next one. Without
        // streaming, `events` is fed nothing and the whole-body branch at the end applies.
        StreamState stream;
        EventStreamReader events;
        std::string whole; // the body of a service that ignores the stream flag
        auto on_data = [&stream, &on_partial](std::string_view data) { return read_chunk(data, stream, on_partial); };
        http::Response response;
        if (stream_) {
            response = http::post_streaming(url, payload, headers, timeouts[attempt - 1], [&](std::string_view piece) {
                // Until an event is recognised the bytes may be a plain JSON body, so they are
                // kept too. A piece that would pass the limit is left out of `whole`, while the
                // reader still gets it.
                if (!events.saw_data() && whole.size() + piece.size() <= http::MAX_BODY_BYTES) {
                    whole.append(piece);
                }
                return events.feed(piece, on_data);
            });
            // finish() gets `on_data` as well and may still add text or set a flag, so it has to
            // run before the stream state is judged below. If events were seen, the start gathered
            // in `whole` is no reply body and is dropped.
            if (response.completed() && response.success()) {
                (void)events.finish(on_data);
                response.body = events.saw_data() ? std::string() : std::move(whole);
            }
        } else {
            response = http::post(url, payload, headers, timeouts[attempt - 1]);
        }
        const std::string arrived = text::trim(stream.text);
        if (events.saw_data() && !arrived.empty()) {
            // Whatever arrived is kept and never asked again (the person saw it grow); a stream that ended early,
            // broke or was stopped is marked as cut.
            outcome = {};
            outcome.reply = arrived;
            outcome.from_service = true;
            // A finish mark outweighs a bad ending: after `done` a failed response does not count
            // as cut. A stop, a bad chunk or an error object does so even then.
            outcome.cut =
                stream.stopped || stream.bad_chunk || stream.service_error || !(response.success() || stream.done);
            if (outcome.cut && !stream.stopped) {
                console::info("[AI] API stream cut: "
                    + (stream.bad_chunk            ? std::string("json")
                            : response.completed() ? std::string("end")
                                                   : response.error_kind));
            }
            return outcome;
        }
        bool may_retry = false;
        outcome = {};
        // Visible text would have returned above, so a retry from here cannot replace words the
        // person has already seen.
        if (response.failure == http::Failure::Network) {
            console::info("[AI] API network failure: " + response.error_kind + of_total);
            outcome.failure = response.error_kind == "timeout" ? AIFailure::Timeout : AIFailure::Unreachable;
            may_retry = true;
        } else if (!response.completed()) {
            // The stream's own flags are asked before the HTTP error kind, since an ending
            // requested by read_chunk() is no connection fault.
            if (stream.bad_chunk || stream.service_error) {
                console::info(std::string("[AI] API response invalid: ") + (stream.bad_chunk ? "json" : "error"));
                outcome.failure = AIFailure::ServiceError;
                return outcome;
            }
            // Stopped while the text was still blank: marked as cut, with no reply to keep.
            if (stream.stopped) {
                outcome.cut = true;
                return outcome;
            }
            console::info("[AI] API call failed: " + response.error_kind);
            // Both kinds lead to the notice that names the service address; the others become the
            // general service error.
            outcome.failure = response.error_kind == "url" || response.error_kind == "protocol"
                ? AIFailure::Unreachable
                : AIFailure::ServiceError;
            return outcome;
        } else if (!response.success()) {
            console::info("[AI] API HTTP " + std::to_string(response.status) + of_total);
            may_retry = retryable_status(response.status);
            outcome.failure = failure_of_status(response.status, key_withheld());
            outcome.status = response.status;
        } else if (events.saw_data()) {
            // A stream that brought no visible text ends here: marked as from the service, without
            // a reply, and not asked again.
            outcome.from_service = true;
            if (!arrived.empty()) {
                outcome.reply = arrived;
            }
            return outcome;
        } else {
            // Serves both the unstreamed request and a service that answered a streaming one with
            // a plain body.
            ParsedReply reply = parse_reply(response.body);
            if (reply.problem != ReplyProblem::None) {
                console::info(std::string("[AI] API response invalid: ")
                    + (reply.problem == ReplyProblem::NotJson ? "json" : "shape"));
                outcome.failure = AIFailure::ServiceError;
                return outcome;
            }
            outcome.from_service = true;
            if (!reply.text.empty()) {
                outcome.reply = std::move(reply.text);
            }
            return outcome;
        }
        // The outcome of the last attempt is what the caller gets: after a 503 and then a timeout
        // it is Timeout.
        if (!may_retry || attempt == timeouts.size()) {
            break;
        }
        sleep_(RETRY_PAUSE_SECONDS);
    }
    return outcome;
}

} // namespace velquin
