#pragma once
// A real HTTP server on 127.0.0.1 with an ephemeral port that plays an outside service in tests: canned answers
// per path (status, body, delay), served in turn, and a record of every request exactly as it arrived.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin::testing
{

struct CannedResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    /// Seconds to wait before answering; the wait ends early when the server shuts down.
    double delay_seconds = 0.0;
    /// When above 0, the body goes out one byte at a time with this many seconds between bytes (a service that
    /// drips its answer); the drip ends early when the server shuts down.
    double drip_seconds = 0.0;
    /// When not empty, the body goes out as these pieces with chunked transfer encoding (a streamed answer), each
    /// `chunk_seconds` after the one before (the first right after `delay_seconds`); `body` is then unused.
    std::vector<std::string> chunks{};
    double chunk_seconds = 0.0;
    /// With `chunks`: the connection drops after this many of them (a stream cut mid-way); below 0, never.
    int cut_after_chunks = -1;
};

/// The server-sent-events line of a streamed chat reply's piece: `data: {"choices":[{"delta":{"content":...}}]}`
/// and a blank line.
std::string sse_content_chunk(std::string_view content);

struct RecordedRequest {
    std::string method;
    std::string target; ///< path and query exactly as sent (still percent-encoded)
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /// First header of that name (any letter case), absent when not sent.
    std::optional<std::string> header(std::string_view name) const;
};

class LoopbackHttpServer
{
public:
    /// Starts listening at once; throws std::runtime_error when no port can be bound.
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    /// "http://127.0.0.1:{port}" followed by `path`.
    std::string url(std::string_view path = "") const;
    int port() const;

    /// Answers requests to `path` with `responses` in turn, repeating the last one. Paths without answers get 404.
    void respond(const std::string& path, std::vector<CannedResponse> responses);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(std::string_view path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// A loopback URL where nothing listens (a port that was just released), for refused connections.
std::string closed_port_url(std::string_view path = "");

} // namespace velquin::testing
