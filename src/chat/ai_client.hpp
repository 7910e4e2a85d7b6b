#pragma once
// One short reply to one user message from an OpenAI-compatible chat-completions service (DeepSeek's by default,
// or a local one such as Ollama or llama.cpp's server, which needs no key). The reply is asked for as a stream and
// handed on as it grows; a service that answers in one piece works as well. Weather questions are answered from
// the weather services instead and never reach the chat service. The system prompt is assembled from the
// persona, the reply style and length, the local memory, chat-log style samples, the message's scene hint and a
// final brevity rule; the time budget is split over at most two attempts.

#include "chat/chat_settings.hpp"
#include "chat/weather.hpp"
#include "common/json_io.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

inline constexpr std::string_view DEFAULT_DEEPSEEK_BASE_URL = "https://api.deepseek.com";
inline constexpr std::string_view DEFAULT_DEEPSEEK_MODEL = "deepseek-v4-flash";

/// The memory store's context text for a recent-turn limit, or absent when it has nothing to say.
using MemoryContextSource = std::function<std::optional<std::string>(int recent_turn_limit)>;
/// Style sample lines from an imported chat log for a limit (possibly none).
using StyleLinesSource = std::function<std::vector<std::string>(int limit)>;

/// Why the chat service gave no reply, for the notice the person sees.
enum class AIFailure {
    None,
    KeyRefused, ///< 401 or 403: the key is wrong or missing
    KeyNotSent, ///< 401 or 403 from a public plain-HTTP address, where the key is never sent
    Unreachable, ///< no connection (refused, name lookup, TLS, a malformed address)
    Timeout, ///< the service did not answer (or went silent) within the time-out
    ServiceError, ///< another HTTP error status, or an answer that is not a chat reply
};

/// The result of one message's call.
struct ChatOutcome {
    /// The reply (trimmed), absent when there is none.
    std::optional<std::string> reply;
    /// The stream ended before the service finished (cut off, or stopped by the caller); `reply` holds what
    /// arrived.
    bool cut = false;
    /// Why there is no reply; None also for an answer with blank text and for a stream cut after some text.
    AIFailure failure = AIFailure::None;
    /// The HTTP status behind a KeyRefused, KeyNotSent or ServiceError failure (0 when there was none).
    long status = 0;
    /// The chat service answered (a streamed answer cut after some text counts): the service works again.
    bool from_service = false;
};

/// The short line shown after the local reply when the service failed: what went wrong and what to do.
std::string ai_failure_notice(AIFailure failure, long status);

/// Gets the reply so far (untrimmed) each time a streamed answer grows; false stops the stream (the caller no
/// longer wants it). Called on the calling thread of `answer`.
using PartialReply = std::function<bool(const std::string& text_so_far)>;

struct AIChatClientOptions {
    /// Values of pet_config.ini; read only during construction.
    SettingLookup setting;
    /// The process environment; read only during construction.
    SettingLookup environment;
    /// Bound to the memory store when there is one; empty means no memory.
    MemoryContextSource memory_context;
    /// Bound to an enabled chat history; empty means no samples.
    StyleLinesSource style_lines;
    WeatherEndpoints weather;
    /// The pause between attempts; empty means a real sleep.
    std::function<void(double seconds)> sleep;
};

class AIChatClient
{
public:
    /// Reads every setting once. Throws std::runtime_error naming the key when `DEEPSEEK_TIMEOUT` is not a
    /// number. A missing API key is no error: the client is then simply not enabled.
    explicit AIChatClient(AIChatClientOptions options);

    /// Set when an API key is configured or the service is on this machine or the local network (which needs none;
    /// an empty `DEEPSEEK_API_KEY` environment variable still switches it off); only then is the service called.
    bool enabled() const { return enabled_; }
    /// Switches the service off for good (the start-up option); call it before any `chat`.
    void disable() { enabled_ = false; }

    const std::string& model() const { return model_; }
    const std::string& base_url() const { return base_url_; }
    double timeout() const { return timeout_; }
    const std::string& reply_style() const { return reply_style_; }
    const std::string& reply_length() const { return reply_length_; }
    long long max_tokens() const { return max_tokens_; }
    /// `AI_STREAM` (default on): the reply is asked for as a stream.
    bool streaming() const { return stream_; }
    /// A key is configured but the address is public plain HTTP, so it is never sent.
    bool key_withheld() const { return !api_key_.empty() && !send_key_; }
    /// The start-up report's line: the service and model when enabled, else that local replies are used.
    std::string startup_line() const;
    /// The persona followed by a line feed and the reply instruction.
    const std::string& persona_prompt() const { return persona_prompt_; }

    /// `base_url` without its trailing slashes, then "/chat/completions".
    std::string completions_url() const;

    /// Time-outs of the attempts for a call: the budget (the given time-out, else `timeout`, clamped to
    /// [2, 20] s) as one attempt below 4 s, else max(2, budget × 0.68) and max(1.5, budget × 0.32).
    std::vector<double> attempt_timeouts(std::optional<double> timeout_seconds = std::nullopt) const;

    /// The reply to `message`, or absent when the service is off, fails or answers with blank text. Weather
    /// questions get the weather answer (also when the service is off). Blocking: call it on a worker thread;
    /// several calls may run at once. Never throws; failures are reported as console lines.
    std::optional<std::string> chat(std::string_view message,
        std::optional<double> timeout_seconds = std::nullopt,
        const std::optional<std::string>& reaction_hint = std::nullopt) const;

    /// As `chat`, with what a person should be told: why no reply came, whether a streamed reply was cut off. With
    /// streaming on, `on_partial` sees the reply grow; returning false from it ends the stream (the outcome then
    /// holds what arrived, marked `cut`). Never throws.
    ChatOutcome answer(std::string_view message,
        std::optional<double> timeout_seconds = std::nullopt,
        const std::optional<std::string>& reaction_hint = std::nullopt,
        const PartialReply& on_partial = {}) const;

    /// The request body sent for a message (one line, non-ASCII escaped).
    std::string request_body(std::string_view message, const std::optional<std::string>& reaction_hint) const;

    /// The `messages` list sent for a message, in order.
    json_io::Json request_messages(std::string_view message, const std::optional<std::string>& reaction_hint) const;

private:
    ChatOutcome call_service(std::string_view message,
        std::optional<double> timeout_seconds,
        const std::optional<std::string>& reaction_hint,
        const PartialReply& on_partial) const;

    std::string api_key_;
    std::string base_url_;
    std::string model_;
    double timeout_ = 6.0;
    std::string reply_style_;
    std::string reply_length_;
    long long max_tokens_ = 80;
    bool enabled_ = false;
    bool stream_ = true;
    bool send_key_ = false;
    std::string persona_prompt_;
    MemoryContextSource memory_context_;
    StyleLinesSource style_lines_;
    WeatherEndpoints weather_;
    std::function<void(double)> sleep_;
};

} // namespace velquin
