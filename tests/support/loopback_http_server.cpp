/*
 * Plays scripted HTTP answers to real socket clients and keeps a record of what they sent. The
 * constructor binds a port and runs the server on its own thread; requests then pass through
 * `Impl::handle`, which records them, picks the path's next answer and sends it whole, in chunks
 * or byte by byte. One mutex guards scripts, counters, records and the stop flag between the
 * test's thread and the server's. Destruction wakes delayed answers before it joins the thread.
 */
#include "support/loopback_http_server.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace velquin::testing
{

namespace
{

// The four-iterator `std::equal` makes names of different length unequal. The casts matter because
// `tolower` is undefined for negative `char` values.
bool same_name(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

struct LoopbackHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    // Only shutdown notifies this, so a wait that times out is the normal case and means the
    // answer goes on.
    std::condition_variable stopping_cv;
    bool stopping = false;
    std::map<std::string, std::vector<CannedResponse>> answers;
    // Answers already given per path; it may grow past the script's length, since `handle` clamps
    // it.
    std::map<std::string, std::size_t> served;
    std::vector<RecordedRequest> requests;

    void handle(const httplib::Request& request, httplib::Response& response)
    {
        RecordedRequest record{request.method, request.target, request.path, {}, request.body};
        for (const auto& [name, value] : request.headers) {
            // httplib adds these four entries itself; the client did not send them.
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
                record.headers.emplace_back(name, value);
            }
        }
        std::unique_lock lock(mutex);
        // Recorded before any delay, so a test can see a request whose answer is still pending.
        requests.push_back(std::move(record));
        const auto it = answers.find(request.path);
        if (it == answers.end() || it->second.empty()) {
            response.status = 404;
            response.set_content("no canned answer for " + request.path, "text/plain");
            return;
        }
        std::size_t& index = served[request.path];
        // With two answers, requests one to four get indexes 0, 1, 1, 1. This is a copy because
        // the wait below releases the mutex, and `respond` may then replace the vector.
        const CannedResponse canned = it->second[std::min(index, it->second.size() - 1)];
        ++index;
        if (canned.delay_seconds > 0.0) {
            stopping_cv.wait_for(
                lock, std::chrono::duration<double>(canned.delay_seconds), [this] { return stopping; });
        }
        response.status = canned.status;
        if (!canned.chunks.empty()) {
            // httplib calls the provider once per piece, so the position must live outside the
            // call.
            auto next = std::make_shared<std::size_t>(0);
            response.set_chunked_content_provider(
                canned.content_type, [this, canned, next](std::size_t, httplib::DataSink& sink) {
                    const std::size_t index = (*next)++;
                    // Tested before the normal end: with a cut of 2, pieces 0 and 1 go out and the
                    // third call drops the connection, even if there were only two pieces.
                    if (canned.cut_after_chunks >= 0 && index >= static_cast<std::size_t>(canned.cut_after_chunks)) {
                        return false; // drops the connection without the closing chunk
                    }
                    if (index >= canned.chunks.size()) {
                        sink.done();
                        return true;
                    }
                    if (index > 0 && canned.chunk_seconds > 0.0) {
                        std::unique_lock chunk_lock(mutex);
                        if (stopping_cv.wait_for(chunk_lock,
                                std::chrono::duration<double>(canned.chunk_seconds),
                                [this] { return stopping; })) {
                            return false;
                        }
                    }
                    const std::string& piece = canned.chunks[index];
                    return sink.write(piece.data(), piece.size());
                });
            return;
        }
        if (canned.drip_seconds > 0.0) {
            response.set_content_provider(canned.body.size(),
                canned.content_type,
                [this, canned](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The wait precedes the first byte too: a 3-byte body at 0.1 seconds takes
                    // about 0.3.
                    std::unique_lock drip_lock(mutex);
                    if (stopping_cv.wait_for(drip_lock, std::chrono::duration<double>(canned.drip_seconds), [this] {
                            return stopping;
                        })) {
                        return false;
                    }
                    // Unlocked so that a slow client cannot block other requests during the write.
                    drip_lock.unlock();
                    return sink.write(canned.body.data() + offset, 1);
                });
            return;
        }
        response.set_content(canned.body, canned.content_type);
    }
};

LoopbackHttpServer::LoopbackHttpServer()
    : impl_(std::make_unique<Impl>())
{
    auto handler = [impl = impl_.get()](
                       const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.set_keep_alive_timeout(1);
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) {
        throw std::runtime_error("loopback server: no port could be bound on 127.0.0.1");
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
    // `stop` has no effect on a server that is not yet running, so a guard destroyed at once would
    // otherwise hang in `join`.
    while (!impl_->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake-up between its
        // check and its sleep.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server.stop();
    // Handlers use a raw pointer to `Impl`, so the thread must end before `impl_` is freed.
    impl_->thread.join();
}

std::string LoopbackHttpServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

int LoopbackHttpServer::port() const
{
    return impl_->port;
}

void LoopbackHttpServer::respond(const std::string& path, std::vector<CannedResponse> responses)
{
    std::lock_guard lock(impl_->mutex);
    impl_->answers[path] = std::move(responses);
    // A new script starts at its first answer, however many the old one had served.
    impl_->served[path] = 0;
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RecordedRequest> LoopbackHttpServer::requests_to(std::string_view path) const
{
    std::vector<RecordedRequest> out;
    // `requests()` returns a copy, so moving out of it leaves the stored record intact. `path`
    // excludes the query: "/a?x=1" matches "/a".
    for (auto& request : requests()) {
        if (request.path == path) {
            out.push_back(std::move(request));
        }
    }
    return out;
}

std::string sse_content_chunk(std::string_view content)
{
    // `dump` escapes line breaks inside the content, so the event stays on one `data:` line.
    nlohmann::json chunk = {{"choices", nlohmann::json::array({{{"delta", {{"content", std::string(content)}}}}})}};
    return "data: " + chunk.dump() + "\n\n";
}

std::string closed_port_url(std::string_view path)
{
    // The URL is built while the server lives; its destructor then frees the port before the
    // caller gets the string.
    const LoopbackHttpServer released;
    return released.url(path);
}

} // namespace velquin::testing
