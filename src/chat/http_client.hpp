#pragma once
// A small blocking HTTP(S) client over libcurl: one easy handle per call, TLS verification on, and a time-out that
// bounds connecting and every wait for data, as a socket time-out does. Safe to call from several threads at once;
// nothing is shared between calls.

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
    Other, ///< a malformed URL, an answer that is not HTTP, a body over the size limit
};

struct Response {
    Failure failure = Failure::None;
    /// Short name of the failure: "timeout", "dns", "connection", "tls", "network" (other transport errors),
    /// "url", "protocol", "too_large" or "setup". Empty when a response was read.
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

} // namespace velquin::http
