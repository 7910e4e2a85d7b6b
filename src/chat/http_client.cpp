/*
 * Turns a URL, headers and an optional body into one libcurl transfer and reports the outcome as a
 * Response value. The public get, post and post_streaming all go through perform, which configures
 * an easy handle, lets run_transfer drive it, and then either translates the curl code into a
 * failure or hands over the collected body. perform and the write callback share one Sink on the
 * stack, so the reason for refusing data outlives the generic write error that curl reports. Curl
 * functions are reached through curl_library(), which perform tests for null before anything else
 * uses it.
 */
#include "chat/http_client.hpp"

#include "chat/curl_library.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace velquin::http
{

namespace
{

// A server that trickles bytes just fast enough to pass the per-read bound could otherwise hold a worker thread
// (and with it a pending reply the pet's commands wait for) far longer than the caller's time-out; the whole call
// ends by this many times the time-out, which leaves a slow but steady answer the time to arrive.
constexpr long TOTAL_DEADLINE_FACTOR = 2;

// The deleters need no null test of their own: unique_ptr calls them only for a non-null pointer,
// which can exist only once curl_library() has worked.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_library()->easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_library()->multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_library()->slist_free_all(list); }
};

// What write_body records for perform. Curl holds a raw pointer to it, so it has to live until the
// transfer has ended.
struct Sink {
    std::string body;
    // Set just before the callback refuses data; from_curl_error reads it to name the cause.
    bool too_large = false;
    /// Set for a streamed call: where the pieces of a 2xx body go.
    const BodySink* on_body = nullptr;
    // Not owned. The callback needs it to ask for the status of the response in progress.
    CURL* handle = nullptr;
    // Covers a body sink that returned false as well as one that threw.
    bool aborted = false;
};

// Curl calls this for each piece of body. Returning a count other than the bytes offered makes
// curl end the transfer with a write error, so each refusal sets its flag in the Sink first.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    if (sink->on_body) {
        long status = 0;
        curl_library()->easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
        // Only a 2xx body is streamed. For another status control falls through to the buffer
        // below, so the text of an error answer still reaches the caller in Response::body.
        if (status >= 200 && status < 300) {
            bool more = false;
            try {
                more = (*sink->on_body)(std::string_view(data, bytes));
            } catch (...) {
                // Nothing may unwind through libcurl; a sink that fails ends the call like one that says stop.
            }
            if (!more) {
                sink->aborted = true;
                return 0;
            }
            return bytes;
        }
    }
    // Tested before appending, so the buffer never grows past the limit: with 8,388,000 bytes
    // held, a piece of 1,000 would make 8,389,000, over 8,388,608, and is refused whole. Streamed
    // 2xx pieces have returned by now and do not count.
    if (sink->body.size() + bytes > MAX_BODY_BYTES) {
        sink->too_large = true;
        return 0; // makes libcurl stop with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

Response failed(Failure failure, std::string kind)
{
    Response response;
    response.failure = failure;
    response.error_kind = std::move(kind);
    return response;
}

// Expects a code other than CURLE_OK. The sink's flags are tested before the code because a
// refused write arrives as a plain write error, which the default case would report as a network
// failure worth another attempt.
Response from_curl_error(CURLcode code, const Sink& sink)
{
    if (sink.aborted) {
        return failed(Failure::Other, "aborted");
    }
    if (sink.too_large) {
        return failed(Failure::Other, "too_large");
    }
    switch (code) {
    // Curl's own connect and total limits and the idle limit in run_transfer all end up as this
    // code.
    case CURLE_OPERATION_TIMEDOUT:
        return failed(Failure::Network, "timeout");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return failed(Failure::Network, "dns");
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return failed(Failure::Network, "connection");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return failed(Failure::Network, "tls");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return failed(Failure::Other, "url");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_TOO_MANY_REDIRECTS:
        return failed(Failure::Other, "protocol");
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
        return failed(Failure::Other, "setup");
    // Codes not listed count as transport trouble, so callers may treat them as worth retrying.
    default:
        return failed(Failure::Network, "network");
    }
}

// Gives a value from 1 to 86,400,000. Zero must not come out, because curl reads a zero time-out
// as "use the default" or "no limit". Rounding up keeps tiny values positive: 0.0004 s is 0.4 ms
// and becomes 1, while 2.5 s becomes 2500. The one-day cap also leaves room to double the result
// in a 32-bit long.
long to_milliseconds(double seconds)
{
    if (!(seconds > 0.0)) { // also NaN
        return 1;
    }
    return static_cast<long>(std::ceil(std::min(seconds, 86'400.0) * 1000.0));
}

/// Bytes moved so far in either direction, response headers included.
curl_off_t bytes_moved(CURL* handle)
{
    // Curl writes through an untyped pointer, so each variable must have exactly the type its info
    // id calls for: curl_off_t for the two sizes, long for the header size.
    curl_off_t down = 0;
    curl_off_t up = 0;
    long headers = 0;
    curl_library()->easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_library()->easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_library()->easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headers);
    return down + up + headers;
}

/// Connected, and the request is on its way.
bool request_started(CURL* handle)
{
    curl_off_t pretransfer = 0;
    long request_bytes = 0;
    curl_library()->easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_library()->easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &request_bytes);
    return pretransfer > 0 || request_bytes > 0;
}

/// Runs the transfer and ends it as CURLE_OPERATION_TIMEDOUT once the connection has been idle for the time-out
/// after connecting, as a socket time-out would. (libcurl's low-speed limit cannot do this for a POST: it
/// averages over several seconds, so a freshly sent body keeps the "speed" up long after the server fell silent.)
CURLcode run_transfer(CURL* handle, long idle_limit_ms)
{
    using Clock = std::chrono::steady_clock;
    // Owns only the multi handle; the easy handle still belongs to perform.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_library()->multi_init());
    if (!multi || curl_library()->multi_add_handle(multi.get(), handle) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    const auto idle_limit = std::chrono::milliseconds(idle_limit_ms);
    bool started = false;
    // No real count is negative, so the first comparison always registers as a change.
    curl_off_t moved = -1;
    auto last_activity = Clock::now();
    CURLcode result = CURLE_OK;
    // Each round lets curl work, looks for the end, refreshes the idle clock, and sleeps until
    // curl has something to do or the limit may have passed.
    for (int running = 1;;) {
        if (curl_library()->multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // The multi handle holds a single transfer, so zero running means this one has ended and
        // its message carries the result.
        if (running == 0) {
            int left = 0;
            const CURLMsg* message = curl_library()->multi_info_read(multi.get(), &left);
            result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
            break;
        }
        const auto now = Clock::now();
        // The idle clock restarts here, so connection time is not charged to the first wait: with
        // a 10 s time-out and a 6 s connect, the server still gets 10 s to react, within the 20 s
        // cap.
        if (!started && request_started(handle)) { // connecting is bounded by the connect time-out
            started = true;
            last_activity = now;
        }
        if (const curl_off_t bytes = bytes_moved(handle); bytes != moved) {
            moved = bytes;
            last_activity = now;
        }
        const auto idle = now - last_activity;
        if (started && idle >= idle_limit) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // The cast drops fractions, so 1 ms is added to avoid waking just short of the limit. With
        // a 5000 ms limit and 4200.4 ms idle, 799.6 becomes 799, then 800. The clamp keeps the
        // sleep between 1 ms and one second, even when idle has passed the limit while still
        // connecting.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(idle_limit - idle).count() + 1;
        if (curl_library()->multi_poll(
                multi.get(), nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, 1000)), nullptr)
            != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // Each break leads here, because the easy handle has to leave the multi handle before the
    // latter is cleaned up on return.
    curl_library()->multi_remove_handle(multi.get(), handle);
    return result;
}

// A null post_body means GET. The call blocks until the transfer ends, which is why pointers to
// the caller's body and sink can be given to curl without copies.
Response perform(const std::string& url,
    const std::string_view* post_body,
    const Headers& headers,
    double timeout,
    const BodySink* on_body = nullptr)
{
    if (!curl_library()) {
        return failed(Failure::Other, "setup");
    }
    std::unique_ptr<CURL, EasyDeleter> handle(curl_library()->easy_init());
    if (!handle) {
        return failed(Failure::Other, "setup");
    }
    CURL* h = handle.get();

    std::unique_ptr<curl_slist, ListDeleter> header_list;
    auto add_header = [&header_list](const std::string& line) {
        curl_slist* grown = curl_library()->slist_append(header_list.get(), line.c_str());
        // Appending to a non-empty list returns the same head, so ownership is released first;
        // otherwise reset would free the list it had just stored. On failure the old list stays
        // owned and is freed on return.
        if (grown) {
            (void)header_list.release();
            header_list.reset(grown);
        }
        return grown != nullptr;
    };
    for (const auto& [name, value] : headers) {
        if (!add_header(name + ": " + value)) {
            return failed(Failure::Other, "setup");
        }
    }
    // libcurl would otherwise hold larger bodies back for up to a second waiting for "100 Continue".
    if (post_body && !add_header("Expect:")) {
        return failed(Failure::Other, "setup");
    }

    const long timeout_ms = to_milliseconds(timeout);
    // A time-out of 10 s gives 10,000 ms for connecting and for each idle wait, and 20,000 ms for
    // the whole call.
    const long cap_ms = TOTAL_DEADLINE_FACTOR * timeout_ms;

    Sink sink;
    sink.on_body = on_body;
    sink.handle = h;
    // The first option that fails short-circuits the rest, and one test at the end reports
    // "setup". Numbers carry an L because easy_setopt is variadic and reads a long.
    bool ok = curl_library()->easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // A libcurl that does not know this option fails the setup instead of running without the
    // restriction.
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK; // worker threads: no SIGALRM for DNS
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms) == CURLE_OK;
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_TIMEOUT_MS, cap_ms) == CURLE_OK;
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body) == CURLE_OK;
    ok = ok && curl_library()->easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (header_list) {
        ok = ok && curl_library()->easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
    }
    if (post_body) {
        ok = ok && curl_library()->easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
        // An explicit length lets the body contain zero bytes and lack a terminator, as a
        // string_view may; curl would otherwise measure it as a C string.
        ok = ok
            && curl_library()->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()))
                == CURLE_OK;
        // Curl keeps this pointer and does not copy the bytes.
        ok = ok && curl_library()->easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data()) == CURLE_OK;
    } else {
        ok = ok && curl_library()->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        // A sixth redirect ends the call as a "protocol" failure.
        ok = ok && curl_library()->easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK;
        ok = ok && curl_library()->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    }
    if (!ok) {
        return failed(Failure::Other, "setup");
    }

    const CURLcode code = run_transfer(h, timeout_ms);
    // Body bytes collected before a failure are dropped; the caller gets only the failure and its
    // kind.
    if (code != CURLE_OK) {
        return from_curl_error(code, sink);
    }
    // A 404 or 500 also arrives here, with failure None, so callers have to look at the status
    // too.
    Response response;
    long status = 0;
    curl_library()->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    response.body = std::move(sink.body);
    return response;
}

} // namespace

void global_init()
{
    (void)curl_library();
}

// Works byte by byte, so each byte of a UTF-8 character gets its own escape: the key "q" with the
// value "a b/é" gives "q=a+b%2F%C3%A9".
std::string form_encode(const QueryParams& params)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    auto append_encoded = [](std::string& out, const std::string& value) {
        // Unsigned matters: as a signed char, a byte above 0x7F would give a negative index into
        // HEX.
        for (const unsigned char c : value) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
                || c == '-' || c == '~') {
                out.push_back(static_cast<char>(c));
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(HEX[c >> 4]);
                out.push_back(HEX[c & 0x0F]);
            }
        }
    };
    std::string out;
    for (const auto& [key, value] : params) {
        // Works as a first-pair test even for an empty key and value, since each pair adds at
        // least "=".
        if (!out.empty()) {
            out.push_back('&');
        }
        append_encoded(out, key);
        out.push_back('=');
        append_encoded(out, value);
    }
    return out;
}

Response get(const std::string& url, const QueryParams& query, const Headers& headers, double timeout_seconds)
{
    // With a non-empty query, url must not already contain a "?", because one is added without
    // looking.
    const std::string full = query.empty() ? url : url + "?" + form_encode(query);
    return perform(full, nullptr, headers, timeout_seconds);
}

Response post(const std::string& url, std::string_view body, const Headers& headers, double timeout_seconds)
{
    return perform(url, &body, headers, timeout_seconds);
}

Response post_streaming(const std::string& url,
    std::string_view body,
    const Headers& headers,
    double timeout_seconds,
    const BodySink& on_body)
{
    // An empty function object becomes null, and the call then behaves like post and keeps the
    // body.
    return perform(url, &body, headers, timeout_seconds, on_body ? &on_body : nullptr);
}

} // namespace velquin::http
