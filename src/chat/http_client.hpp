#pragma once
// A small blocking HTTP(S) client over libcurl: one easy handle per call, TLS verification on, and a time-out that
// bounds connecting and every wait for data, as a socket time-out does. Safe to call from several threads at once;
// nothing is shared between calls.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin::http
{

/// Loads libcurl and initialises its global state; the first request does the same, so a program that may never
/// go online need not call it. Safe from several threads: later callers wait for the first and then do nothing.
void global_init();

using Headers = std::vector<std::pair<std::string, std::string>>;
using QueryParams = std::vector<std::pair<std::string, std::string>>;

enum class Failure {
    None, ///< a whole HTTP response was read, whatever its status
    Network, ///< time-out, name lookup, refused or dropped connection, TLS: another attempt may succeed
    Other, ///< a malformed URL, an answer that is not HTTP, a body over the size limit, a call its caller ended
};

struct Response {
    Failure failure = Failure::None;
    /// Short name of the failure: "timeout", "dns", "connection", "tls", "network" (other transport errors),
    /// "url", "protocol", "too_large", "aborted" (the caller's body sink
    /// asked to stop) or "setup". Empty when a response was read.
    std::string error_kind;
    long status = 0; ///< HTTP status of a response that was read
    std::string body;

    bool completed() const { return failure == Failure::None; }
    /// A response with a 2xx status.
    bool success() const { return completed() && status >= 200 && status < 300; }
};

/// Largest body a call accepts; a longer one ends the call as a "too_large" failure.
inline constexpr std::size_t MAX_BODY_BYTES = 8u << 20;

/// Form encoding of a query in the given key order: UTF-8 bytes percent-encoded except letters, digits and "_.-~",
/// spaces as "+" (as Python's urlencode does).
std::string form_encode(const QueryParams& params);

/// GET of `url` + "?" + the encoded query (no "?" for an empty query). Redirects are followed. `timeout_seconds`
/// bounds connecting and each later wait for data, and twice it the whole call (a "timeout" failure). Never throws
/// for network or service problems.
Response get(const std::string& url, const QueryParams& query, const Headers& headers, double timeout_seconds);

/// POST of `body` as given, with the headers. Redirects are not followed. Time-out as for `get`.
Response post(const std::string& url, std::string_view body, const Headers& headers, double timeout_seconds);

/// Receives a 2xx response's body piece by piece as it arrives; false ends the call at once (an "aborted" failure).
/// Runs on the calling thread.
using BodySink = std::function<bool(std::string_view piece)>;

/// POST as `post`, but a 2xx body goes to `on_body` as it arrives and is not kept (the response's body stays
/// empty); the body of any other status is kept as usual. Time-out as for `get`: each wait for the next piece is
/// bounded by `timeout_seconds`, the whole call by twice it.
Response post_streaming(const std::string& url,
    std::string_view body,
    const Headers& headers,
    double timeout_seconds,
    const BodySink& on_body);

} // namespace velquin::http
