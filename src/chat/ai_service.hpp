#pragma once
// Facts about the configured chat service that follow from its address alone: whether it runs on this machine or
// the local network (no key needed, a key may go over plain HTTP), whether the address is encrypted, and the name
// the start-up report gives it. Also the reader of a streamed answer's server-sent events. Pure functions and a
// small value type; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velquin
{

/// The host of an http(s) URL, lower-cased, without brackets, user part or port; empty when there is none.
std::string url_host(std::string_view url);
/// The port written in the URL, or absent.
std::optional<int> url_port(std::string_view url);
/// The URL's scheme is https.
bool is_https_url(std::string_view url);
/// The host is this machine or a private network: loopback (127/8, ::1, "localhost" and names under it),
/// 10/8, 172.16/12, 192.168/16, link-local 169.254/16, IPv6 unique-local fc00::/7, or a name under ".local".
bool is_local_address(std::string_view url);
/// The key may go to this address: over HTTPS, or to a local address (it never crosses a public network in the
/// clear).
bool key_may_be_sent(std::string_view url);
/// The service's name for people: "DeepSeek" for its public endpoint, "本地 Ollama" / "本地 llama.cpp" /
/// "本地 LM Studio" for local addresses on those programs' usual ports, "本地服务 {host:port}" for another local
/// address, otherwise the host.
std::string service_display_name(std::string_view base_url);

/// Splits a server-sent event stream into the payloads of its `data:` lines, fed with pieces as they arrive.
/// Comment lines (starting with ":"), other fields and blank lines are skipped; a line may end in LF, CRLF or CR
/// and may be split over pieces. Chat services send one JSON object per `data:` line, so each line is one payload.
class EventStreamReader
{
public:
    /// Takes the next piece; `on_data` gets each complete `data:` line's payload (one leading space removed) and
    /// returns false to stop reading. False when it did.
    template <typename OnData> bool feed(std::string_view piece, OnData&& on_data)
    {
        for (const char c : piece) {
            if (c == '\n' || c == '\r') {
                if (c == '\n' && after_cr_) {
                    after_cr_ = false;
                    continue;
                }
                after_cr_ = c == '\r';
                if (!line_done(on_data)) {
                    return false;
                }
                continue;
            }
            after_cr_ = false;
            line_ += c;
        }
        return true;
    }
    /// The stream ended: a last line without its line end still counts.
    template <typename OnData> bool finish(OnData&& on_data) { return line_.empty() || line_done(on_data); }
    /// At least one `data:` line was read.
    bool saw_data() const { return saw_data_; }

private:
    template <typename OnData> bool line_done(OnData& on_data)
    {
        std::string line;
        line.swap(line_);
        constexpr std::string_view field = "data:";
        if (line.compare(0, field.size(), field) != 0) {
            return true;
        }
        std::string_view payload = std::string_view(line).substr(field.size());
        if (!payload.empty() && payload.front() == ' ') {
            payload.remove_prefix(1);
        }
        saw_data_ = true;
        return on_data(payload);
    }

    std::string line_;
    bool after_cr_ = false;
    bool saw_data_ = false;
};

} // namespace velquin
