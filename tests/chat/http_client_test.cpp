/*
 * Checks form encoding and the blocking GET and POST calls against a small HTTP server on the
 * loopback interface. A test gives the server canned answers for a path, makes the call, then
 * looks at the response and at the requests the server recorded. Responses fall into two groups: a
 * completed exchange, whatever its status, and a failure with a category and a short kind. Several
 * tests also measure elapsed time, because waiting too long is itself an error here.
 */
#include "chat/http_client.hpp"
#include "support/loopback_http_server.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using testing::LoopbackHttpServer;

TEST(FormEncodeTest, KeepsKeyOrderAndEncodesLikeUrlencode)
{
    // Pairs keep the order given, a space becomes a plus sign, and ~ _ . - stay as they are. Other
    // characters turn into upper-case percent escapes of their UTF-8 bytes, so 北 gives three.
    EXPECT_EQ(http::form_encode({{"name", "New York"}, {"count", "1"}, {"a&b", "x=y/z~_.-"}, {"city", "北京"}}),
        "name=New+York&count=1&a%26b=x%3Dy%2Fz~_.-&city=%E5%8C%97%E4%BA%AC");
    EXPECT_EQ(http::form_encode({}), "");
}

TEST(HttpClientTest, GetSendsTheEncodedQueryAndHeaders)
{
    LoopbackHttpServer server;
    server.respond("/v1/search", {{200, "{\"ok\": 1}"}});
    const auto response =
        http::get(server.url("/v1/search"), {{"name", "上海 浦东"}, {"count", "1"}}, {{"User-Agent", "T/1"}}, 2.0);
    ASSERT_TRUE(response.success()) << response.error_kind;
    EXPECT_EQ(response.body, "{\"ok\": 1}");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/search?name=%E4%B8%8A%E6%B5%B7+%E6%B5%A6%E4%B8%9C&count=1");
    EXPECT_EQ(requests[0].header("User-Agent"), "T/1");
}

TEST(HttpClientTest, PostSendsTheBodyBytesWithoutWaitingForContinue)
{
    LoopbackHttpServer server;
    server.respond("/p", {{201, "made"}});
    const std::string body(5000, 'x'); // large enough that libcurl would ask for "100 Continue"
    const auto start = std::chrono::steady_clock::now();
    const auto response = http::post(server.url("/p"), body, {{"Content-Type", "text/plain"}}, 5.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(response.success()) << response.error_kind;
    EXPECT_EQ(response.status, 201);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "text/plain");
    // The header must be absent altogether, not merely empty.
    EXPECT_EQ(requests[0].header("Expect"), std::nullopt);
    // libcurl by default waits one second for "100 Continue" before it sends the body, so a time
    // below that shows no such wait took place.
    EXPECT_LT(seconds, 0.9);
}

// An HTTP error still counts as completed, so status and body stay readable; success() is what
// tells it apart.
TEST(HttpClientTest, ErrorStatusIsACompletedResponse)
{
    LoopbackHttpServer server;
    server.respond("/x", {{503, "busy"}});
    const auto response = http::get(server.url("/x"), {}, {}, 2.0);
    EXPECT_TRUE(response.completed());
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.body, "busy");
}

TEST(HttpClientTest, FailuresHaveShortKinds)
{
    LoopbackHttpServer server;
    server.respond("/slow", {{200, "late", "text/plain", 10.0}});
    testing::CannedResponse drip{200, std::string(40, 'd'), "text/plain"};
    drip.drip_seconds = 0.3; // each byte well within the per-read bound, the whole answer 12 s
    server.respond("/drip", {drip});
    // One byte over the limit, the smallest body that must be refused.
    server.respond("/huge", {{200, std::string(http::MAX_BODY_BYTES + 1, 'a'), "text/plain"}});
    struct Case {
        const char* why;
        std::string url;
        http::Failure failure;
        const char* kind;
    };
    const Case cases[] = {
        {"no answer within the time-out", server.url("/slow"), http::Failure::Network, "timeout"},
        {"a service that drips its answer past the total deadline",
            server.url("/drip"),
            http::Failure::Network,
            "timeout"},
        {"nothing listens", testing::closed_port_url("/x"), http::Failure::Network, "connection"},
        {"not a URL", "no scheme here", http::Failure::Other, "url"},
        {"unsupported scheme", "ftp://127.0.0.1/x", http::Failure::Other, "url"},
        {"body over the limit", server.url("/huge"), http::Failure::Other, "too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto start = std::chrono::steady_clock::now();
        // The one-second time-out is far shorter than the 10 s delay of /slow and the 12 s that
        // /drip needs.
        const auto response = http::get(c.url, {}, {}, 1.0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(response.failure, c.failure);
        EXPECT_EQ(response.error_kind, c.kind);
        EXPECT_LT(seconds, 3.0); // the read time-out or the total deadline, not the server's pace
    }
}

} // namespace
} // namespace velquin
