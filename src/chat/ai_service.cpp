/*
 * Judges a chat service purely by the text of its address; nothing is looked up or contacted. The
 * authority is cut out of the URL and split into host and port, and the host is then compared as a
 * name, as four IPv4 numbers or as IPv6 text. The locality and HTTPS tests together decide whether
 * the key may be sent, while host and port choose the display name. Text that cannot be read gives
 * an empty or absent result, which the later tests treat as not local.
 */
#include "chat/ai_service.hpp"

#include "common/text.hpp"

#include <array>
#include <charconv>

namespace velquin
{

namespace
{

/// Scheme, "://", then the authority up to the first "/", "?" or "#".
std::string_view authority_of(std::string_view url)
{
    // Without "://" there is no authority, so a bare "localhost:8080" has no host and does not
    // count as local.
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return {};
    }
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    return rest;
}

/// Host and port text of the authority ("[::1]:8080" → "::1", "8080").
std::pair<std::string_view, std::string_view> split_authority(std::string_view authority)
{
    // Brackets are handled before the search for a colon, because the colons inside them belong to
    // the IPv6 address.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return {authority.substr(1), {}};
        }
        std::string_view port = authority.substr(close + 1);
        if (!port.empty() && port.front() == ':') {
            port.remove_prefix(1);
        }
        return {authority.substr(1, close - 1), port};
    }
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) {
        return {authority, {}};
    }
    return {authority.substr(0, colon), authority.substr(colon + 1)};
}

std::optional<std::array<int, 4>> ipv4(std::string_view host)
{
    std::array<int, 4> parts{};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth part runs to the end of the host, so "1.2.3.4.5" fails: the number in "4.5"
        // stops at the dot, short of the end.
        const std::size_t end = i == 3 ? host.size() : host.find('.', start);
        if (end == std::string_view::npos || end == start || end - start > 3) {
            return std::nullopt;
        }
        int value = 0;
        const auto [ptr, error] = std::from_chars(host.data() + start, host.data() + end, value);
        if (error != std::errc() || ptr != host.data() + end || value > 255) {
            return std::nullopt;
        }
        parts[static_cast<std::size_t>(i)] = value;
        start = end + 1;
    }
    return parts;
}

bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::string url_host(std::string_view url)
{
    std::string host(split_authority(authority_of(url)).first);
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    while (!host.empty() && host.back() == '.') { // "localhost." is still localhost
        host.pop_back();
    }
    return host;
}

std::optional<int> url_port(std::string_view url)
{
    const std::string_view port = split_authority(authority_of(url)).second;
    int value = 0;
    const auto [ptr, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || ptr != port.data() + port.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_https_url(std::string_view url)
{
    // Without "://" the whole text is taken as the scheme, so the second test is needed to refuse
    // a bare "https".
    const std::string scheme = text::lower(std::string(url.substr(0, url.find("://"))));
    return url.find("://") != std::string_view::npos && text::trim(scheme) == "https";
}

bool is_local_address(std::string_view url)
{
    const std::string host = url_host(url);
    if (host.empty()) {
        return false;
    }
    // The leading dot is part of each ending: "app.localhost" matches, "mylocalhost" does not.
    if (host == "localhost" || ends_with(host, ".localhost") || ends_with(host, ".local")) {
        return true;
    }
    if (const auto ip = ipv4(host)) {
        const auto [a, b, c, d] = *ip;
        (void)c;
        (void)d;
        return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)
            || (a == 169 && b == 254);
    }
    // Requiring a colon keeps a name such as "fd.example.com" from matching the IPv6 prefixes
    // below.
    if (host.find(':') != std::string::npos) {
        if (host == "::1" || host == "0:0:0:0:0:0:0:1") {
            return true;
        }
        // fc00::/7 (unique local) and fe80::/10 (link-local).
        return host.size() > 2
            && ((host[0] == 'f' && (host[1] == 'c' || host[1] == 'd'))
                || (host.compare(0, 3, "fe8") == 0 || host.compare(0, 3, "fe9") == 0 || host.compare(0, 3, "fea") == 0
                    || host.compare(0, 3, "feb") == 0));
    }
    return false;
}

bool key_may_be_sent(std::string_view url)
{
    return is_https_url(url) || is_local_address(url);
}

std::string service_display_name(std::string_view base_url)
{
    const std::string host = url_host(base_url);
    if (host == "api.deepseek.com") {
        return "DeepSeek";
    }
    // Decided before the ports are looked at, so a public host on port 8080 keeps its own name.
    if (!is_local_address(base_url)) {
        return host.empty() ? std::string(base_url) : host;
    }
    const std::optional<int> port = url_port(base_url);
    // An absent port equals none of these numbers and falls through to the general name.
    if (port == 11434) {
        return "本地 Ollama";
    }
    if (port == 8080) {
        return "本地 llama.cpp";
    }
    if (port == 1234) {
        return "本地 LM Studio";
    }
    return "本地服务 " + host + (port ? ":" + std::to_string(*port) : std::string());
}

} // namespace velquin
