/*
 * Builds one chat-completions request, sends it and words the outcome for display. ai_endpoint has
 * to run first, since completions_url and the local-address test work on the base URL it has
 * cleaned. The two test functions differ in messages and limits but share exchange, which turns
 * exceptions from building or sending the request into a failure kind. Both read its Exchange in
 * the same order: failure_kind, then status, and the reply only when neither is set. No state is
 * kept between calls.
 */
#include "panel/ai_connection_test.hpp"

#include "chat/ai_client.hpp"
#include "chat/ai_service.hpp"
#include "chat/http_client.hpp"
#include "common/json_io.hpp"
#include "common/number_text.hpp"
#include "common/text.hpp"
#include "panel/panel_labels.hpp"
#include "panel/reply_instruction.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace velquin::panel
{

namespace
{

using json_io::Json;

constexpr std::size_t ERROR_BODY_CHARS = 300;
constexpr std::string_view KEY_MASK = "***";

/// What one request ended with: a reply, an HTTP error status, or a failure of some kind.
struct Exchange {
    std::string failure_kind; ///< empty unless it failed without a usable HTTP status
    long status = 0; ///< non-zero for an HTTP error status
    // The service's raw text, filled together with status; the key is not masked in it yet.
    std::string error_body;
    // May be empty after a successful exchange; the callers then show a placeholder of their own.
    std::string reply;
    // Covers the post and the reading of its answer; stays 0 when nothing was sent or an exception
    // ended the attempt.
    double elapsed_seconds = 0.0;
    bool key_withheld = false; ///< a key was set but this address may not receive it
};

/// A key that would break the Authorization header must never reach the request.
bool has_control_characters(std::string_view key)
{
    return std::any_of(key.begin(), key.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would compare below 0x20, so
        // without this cast a UTF-8 letter would count as a control character.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

Json message_entry(std::string_view role, std::string_view content)
{
    Json entry = Json::object();
    entry["role"] = std::string(role);
    entry["content"] = std::string(content);
    return entry;
}

/// Stores the trimmed `content` of the first choice's message in `reply`; missing or null parts are an empty
/// reply. Returns the failure kind, or "" when the answer could be read.
std::string read_reply(const std::string& body, std::string& reply)
{
    Json data;
    try {
        data = json_io::parse(body);
    } catch (const std::exception&) {
        return "not_json";
    }
    // The returned pointer leads into the parsed document, so it is good only while "data" lives;
    // null stands for both a missing key and a JSON null.
    auto present = [](const Json& object, const char* key) -> const Json* {
        const auto it = object.find(key);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    };
    if (!data.is_object()) {
        return "wrong_shape";
    }
    const Json* choices = present(data, "choices");
    if (!choices) {
        return {};
    }
    // The order of these tests matters: element 0 may be read only once the value is known to be a
    // non-empty array. {"choices":[]} is a wrong shape, while {"choices":null} has already
    // returned as an empty reply.
    if (!choices->is_array() || choices->empty() || !(*choices)[0].is_object()) {
        return "wrong_shape";
    }
    const Json* message = present((*choices)[0], "message");
    if (!message) {
        return {};
    }
    if (!message->is_object()) {
        return "wrong_shape";
    }
    const Json* content = present(*message, "content");
    if (!content) {
        return {};
    }
    if (!content->is_string()) {
        return "wrong_shape";
    }
    // {"choices":[{"message":{"content":" ok "}}]} gets here and leaves "ok"; the earlier returns
    // leave "reply" untouched.
    reply = text::trim(content->get<std::string>());
    return {};
}

Exchange exchange(const AiEndpoint& endpoint,
    const std::string& key,
    Json messages,
    int max_tokens,
    double temperature,
    double timeout_seconds)
{
    Exchange result;
    const std::string url = completions_url(endpoint);
    // Decided on the full request URL. Withholding the key is no failure: the request still goes
    // out, and key_withheld lets the caller explain a refusal.
    const bool send_key = !key.empty() && key_may_be_sent(url);
    result.key_withheld = !key.empty() && !send_key;
    // Matters just for a key that will be sent, as a withheld one enters no header. Returning
    // ahead of the try block means that no request is made.
    if (send_key && has_control_characters(key)) {
        result.failure_kind = "bad_key";
        return result;
    }
    try {
        Json body = Json::object();
        body["model"] = text::sanitize_utf8(endpoint.model);
        body["messages"] = std::move(messages);
        body["max_tokens"] = max_tokens;
        body["thinking"] = Json::object({{"type", "disabled"}});
        body["temperature"] = temperature;
        const std::string payload = json_io::dump(body, json_io::Layout::OneLine, json_io::NonAscii::Escaped);
        http::Headers headers = {{"Content-Type", "application/json; charset=utf-8"}};
        if (send_key) {
            headers.emplace_back("Authorization", "Bearer " + key);
        }
        const auto start = std::chrono::steady_clock::now();
        const http::Response response = http::post(url, payload, headers, timeout_seconds);
        if (!response.completed()) {
            // The callers take an empty failure_kind with status 0 for success, so an incomplete
            // response without a kind must be given one.
            result.failure_kind = response.error_kind.empty() ? "error" : response.error_kind;
        } else if (!response.success()) {
            result.status = response.status;
            result.error_body = response.body;
        } else {
            // A readable answer returns "" here, which keeps failure_kind empty and so marks the
            // exchange as successful, even if the reply itself is empty.
            result.failure_kind = read_reply(response.body, result.reply);
        }
        result.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const std::exception&) {
        result.failure_kind = "error";
    }
    return result;
}

std::string one_decimal(double seconds)
{
    // 1.26 gives "1.3". snprintf writes at most 32 bytes including the terminator, so a very long
    // number is cut short instead of overrunning the buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
    return buffer;
}

std::string_view failure_description(std::string_view kind)
{
    struct Entry {
        std::string_view kind;
        std::string_view description;
    };
    // Kinds must match a row exactly. "error" has no row and gets the general text after the loop,
    // as does a kind added elsewhere but not here.
    static constexpr Entry TABLE[] = {
        {"timeout", "等待回应超时"},
        {"dns", "找不到服务器"},
        {"connection", "连接不上或连接中断"},
        {"tls", "安全连接失败"},
        {"network", "网络错误"},
        {"url", "接口地址无效"},
        {"protocol", "服务器的回答不是 HTTP"},
        {"too_large", "回答太大"},
        {"setup", "无法发起请求"},
        {"not_json", "回答不是 JSON"},
        {"wrong_shape", "回答格式不对"},
        {"bad_key", "Key 里有换行或控制字符"},
    };
    for (const Entry& entry : TABLE) {
        if (entry.kind == kind) {
            return entry.description;
        }
    }
    return "请求失败";
}

} // namespace

AiEndpoint ai_endpoint(const std::optional<std::string>& base_url, const std::optional<std::string>& model)
{
    AiEndpoint endpoint;
    endpoint.base_url = text::trim(base_url.value_or(""));
    if (endpoint.base_url.empty()) {
        endpoint.base_url = std::string(DEFAULT_DEEPSEEK_BASE_URL);
    }
    while (!endpoint.base_url.empty() && endpoint.base_url.back() == '/') {
        endpoint.base_url.pop_back();
    }
    endpoint.model = text::trim(model.value_or(""));
    if (endpoint.model.empty() || endpoint.model == "deepseek-chat") {
        endpoint.model = std::string(DEFAULT_DEEPSEEK_MODEL);
    }
    return endpoint;
}

bool ai_tests_can_run(const AiEndpoint& endpoint, const std::string& key)
{
    // Tests only that a key is there; one with control characters passes here and is turned down
    // by exchange when it would be sent.
    return !key.empty() || is_local_address(endpoint.base_url);
}

std::string completions_url(const AiEndpoint& endpoint)
{
    return endpoint.base_url + "/chat/completions";
}

std::string connection_failure_text(std::string_view kind)
{
    // The kind is lowered before the search, so "Read Timed Out" gets this text as well. It is the
    // one outcome shown without its kind in brackets.
    if (kind == "timeout" || text::ascii_lower(kind).find("timed out") != std::string::npos) {
        return "AI 连接超时：网络或 DeepSeek 响应较慢。桌宠会自动走本地兜底回复。";
    }
    // The Chinese reason first; the short code follows for a bug report.
    return "AI 连接失败：" + std::string(failure_description(kind)) + "（" + std::string(kind) + "）。";
}

std::string reply_failure_text(std::string_view kind)
{
    return "测试失败：" + std::string(failure_description(kind)) + "（" + std::string(kind) + "）";
}

std::string _test_ai_request(const AiEndpoint& endpoint, const std::string& key, double timeout_seconds)
{
    Json messages = Json::array();
    messages.push_back(message_entry("system", "只回复两个字：正常"));
    messages.push_back(message_entry("user", "测试"));
    const Exchange result = exchange(endpoint, key, std::move(messages), 10, 0.1, timeout_seconds);
    if (!result.failure_kind.empty()) {
        return connection_failure_text(result.failure_kind);
    }
    // Must come before the next test, which would blame a key the service never received. With no
    // key set, key_withheld is false and a 401 falls through to that message.
    if ((result.status == 401 || result.status == 403) && result.key_withheld) {
        return "AI 连接失败：" + std::string(KEY_WITHHELD_NOTE);
    }
    if (result.status == 401 || result.status == 403) {
        return "AI 连接失败：Key 不正确或没有权限。";
    }
    if (result.status == 429) {
        return "AI 连接失败：请求太频繁或额度限制。";
    }
    if (result.status != 0) {
        return "AI 连接失败：接口返回 " + std::to_string(result.status) + "。";
    }
    return "AI 连接正常，用时 " + one_decimal(result.elapsed_seconds) + " 秒。\n返回："
        + (result.reply.empty() ? std::string("正常") : result.reply);
}

std::string _test_reply_request(const AiEndpoint& endpoint,
    const std::string& key,
    const std::string& line,
    std::string_view style,
    std::string_view length,
    double timeout_seconds)
{
    // The same cleaned text goes into the request and onto the card, so the card shows the line
    // that was sent.
    const std::string said = text::trim(text::sanitize_utf8(line));
    Json messages = Json::array();
    messages.push_back(message_entry("system", reply_instruction(style, length)));
    messages.push_back(message_entry("user", said));
    const Exchange result =
        exchange(endpoint, key, std::move(messages), reply_length_tokens(length), 0.8, timeout_seconds);
    if (!result.failure_kind.empty()) {
        return reply_failure_text(result.failure_kind);
    }
    if (result.status != 0) {
        // The status card is on screen: a service that echoes the key must not show it there.
        const std::string body = key.empty() ? result.error_body : text::replace_all(result.error_body, key, KEY_MASK);
        // The whole body is masked before cut_chars shortens it. The other way round, a key
        // crossing the 300-character limit would lose its tail, no longer match and be shown in
        // part.
        return "测试失败：HTTP " + std::to_string(result.status) + "\n"
            + text::cut_chars(text::sanitize_utf8(body), ERROR_BODY_CHARS)
            + (result.key_withheld ? "\n" + std::string(KEY_WITHHELD_NOTE) : std::string());
    }
    return "测试完成，用时 " + one_decimal(result.elapsed_seconds) + " 秒。\n我：" + said + "\n她："
        + (result.reply.empty() ? std::string("没有返回内容") : result.reply);
}

int reply_test_timeout(std::string_view field_text, int configured_seconds)
{
    double seconds = static_cast<double>(configured_seconds);
    if (const auto parsed = parse_float_text(text::trim(field_text)); parsed && std::isfinite(*parsed)) {
        seconds = std::trunc(*parsed);
    }
    // Bounded while still a double, because converting a value such as 1e20 to int is undefined;
    // isfinite has already kept out NaN, which clamp would let through. "7.9" gives 7, "2" gives
    // 3, and unreadable text with 20 configured gives 15.
    return static_cast<int>(std::clamp(seconds, 3.0, 15.0));
}

} // namespace velquin::panel
