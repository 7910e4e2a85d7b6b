#pragma once
// The panel's two checks of the chat-completions service, run without the pet: a minimal request that shows
// whether the key and the connection work, and one typed line answered with the chosen reply style and length.
// Both make one blocking attempt (call them on a worker thread) and return the text for the status card; they
// never throw and never print. The caller looks the key up first; a service on this machine or the local network
// is tested without one, any other is not tested without one. The key goes only where the pet's own client would
// send it (over HTTPS or to a local address); elsewhere the request goes out without it.
//
// Failures other than an HTTP status are named by a short kind:
//   the HTTP client's kinds: "timeout", "dns", "connection", "tls", "network", "url", "protocol", "too_large",
//     "setup";
//   "not_json"    a 2xx answer whose body is not JSON;
//   "wrong_shape" JSON that is not the expected object: an empty `choices` list, a choice or message that is not
//     an object, a `content` that is not text;
//   "bad_key"     a key holding a line break or another control character; nothing is sent, since the key would
//     otherwise leak into further request headers;
//   "error"       anything unexpected.
// Both tests show a short Chinese description followed by the kind: "AI 连接失败：连接不上或连接中断（connection）。"
// and "测试失败：连接不上或连接中断（connection）".

#include <optional>
#include <string>
#include <string_view>

namespace velquin::panel
{

/// Where both tests send their request.
struct AiEndpoint {
    std::string base_url; ///< without trailing "/"
    std::string model;
};

inline constexpr double CONNECTION_TEST_TIMEOUT_SECONDS = 8.0;

/// Added to a refusal (HTTP 401 or 403) by a public plain-HTTP address that was not given the key.
inline constexpr std::string_view KEY_WITHHELD_NOTE =
    "Key 不会明文发往公网上的 http:// 地址，这次没有发送；请把 AI 服务地址改成 https:// 开头。";

/// Whether the tests may run: with a key, or without one against a local address, which needs none.
bool ai_tests_can_run(const AiEndpoint& endpoint, const std::string& key);

/// The endpoint from the raw `DEEPSEEK_BASE_URL` and `DEEPSEEK_MODEL` values (absent when the file lacks the key).
/// Values are trimmed; a missing or blank value means the default, as in the pet's own client. The model
/// "deepseek-chat" is sent as "deepseek-v4-flash".
AiEndpoint ai_endpoint(const std::optional<std::string>& base_url, const std::optional<std::string>& model);

/// The base URL followed by "/chat/completions".
std::string completions_url(const AiEndpoint& endpoint);

/// The connection test: a fixed two-message request with `max_tokens` 10 and temperature 0.1. Returns
/// "AI 连接正常，用时 {s} 秒。\n返回：{reply or 正常}" or one of the failure texts; a refusal after the key was
/// withheld says so instead of blaming the key.
std::string _test_ai_request(
    const AiEndpoint& endpoint, const std::string& key, double timeout_seconds = CONNECTION_TEST_TIMEOUT_SECONDS);

/// The reply test: `line` (trimmed) under the panel's reply instruction for `style` and `length`, with the
/// length's token budget and temperature 0.8. Returns "测试完成，用时 {s} 秒。\n我：{line}\n她：{reply or
/// 没有返回内容}", "测试失败：HTTP {code}\n" + the first 300 characters of the error body (any occurrence of
/// the key masked, plus KEY_WITHHELD_NOTE on its own line when the key was withheld), or "测试失败：" + the
/// failure's description.
std::string _test_reply_request(const AiEndpoint& endpoint,
    const std::string& key,
    const std::string& line,
    std::string_view style,
    std::string_view length,
    double timeout_seconds);

/// The connection test's text for a failure kind; any kind that says "timed out" (any letter case) counts as a
/// time-out, as "timeout" does.
std::string connection_failure_text(std::string_view kind);

/// The reply test's text for a failure kind: "测试失败：{description}（{kind}）".
std::string reply_failure_text(std::string_view kind);

/// The reply test's time-out from the AI wait field: the trimmed text read as a real number and truncated, or
/// `configured_seconds` when it is not a finite number; then bounded to 3..15.
int reply_test_timeout(std::string_view field_text, int configured_seconds);

} // namespace velquin::panel
