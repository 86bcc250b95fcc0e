/*
 * Pins the small parsing rules of the relay's HTTP side, each as a pure function over strings.
 * parse_head splits a request head into method, target and header lines; the remaining functions
 * work on those pieces to find the body length, choose a route and check the Host value. Tables
 * hold the edge cases, with the accepted and the refused forms side by side.
 */
#include "google_login/http_request.hpp"

#include <gtest/gtest.h>

namespace norvalesk::google_login {
namespace {

// Lines are tried in order and the first with a usable number wins; if none has one, the length is
// 0. Spaces and tabs around the value are dropped, but the name must touch the colon and start the
// line. 18446744073709551615 is the largest 64-bit value; one more overflows, so that line is
// skipped and the next one gives 2.
TEST(RelayHttpRequest, ContentLengthFollowsTheNameAndNumberRules) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::uint64_t expected;
    };
    const std::vector<Case> cases{
        {"none", {"Host: x"}, 0},
        {"plain", {"Content-Length: 12"}, 12},
        {"any letter case", {"cOnTeNt-LeNgTh: 7"}, 7},
        {"trimmed value", {"content-length:\t 9 \t"}, 9},
        {"plus sign", {"Content-Length: +5"}, 5},
        {"space before the colon is another name", {"Content-Length : 5"}, 0},
        {"space before the name", {" Content-Length: 5"}, 0},
        {"second line counts when the first is not a number", {"Content-Length: five", "Content-Length: 3"}, 3},
        {"first valid line wins", {"Content-Length: 4", "Content-Length: 8"}, 4},
        {"negative is not a number", {"Content-Length: -4"}, 0},
        {"two signs", {"Content-Length: ++4"}, 0},
        {"empty value", {"Content-Length:"}, 0},
        {"largest 64-bit value", {"Content-Length: 18446744073709551615"}, 18446744073709551615ULL},
        {"overflow is skipped", {"Content-Length: 18446744073709551616", "Content-Length: 2"}, 2},
        {"line without colon", {"Content-Length 5"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(content_length(c.lines), c.expected);
    }
}

// Only the page accepts a query here: everything from the question mark on is ignored for GET on
// the root. Methods and paths must match in letter case, and a trailing slash makes another path.
TEST(RelayHttpRequest, RoutesExactlyAndCaseSensitively) {
    struct Case {
        const char* method;
        const char* target;
        Route expected;
    };
    const std::vector<Case> cases{
        {"GET", "/", Route::Page},
        {"GET", "/?", Route::Page},
        {"GET", "/?state=abc&x=1", Route::Page},
        {"GET", "/index.html", Route::NotFound},
        {"GET", "/relay", Route::NotFound},
        {"get", "/", Route::NotFound},
        {"HEAD", "/", Route::NotFound},
        {"POST", "/relay", Route::Relay},
        {"POST", "/relay/", Route::NotFound},
        {"POST", "/Relay", Route::NotFound},
        {"post", "/relay", Route::NotFound},
        {"POST", "/", Route::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        EXPECT_EQ(route(c.method, c.target), c.expected);
    }
}

TEST(RelayHttpRequest, ReadsMethodTargetAndHeaderLines) {
    auto head = parse_head("GET   /?a=1\tHTTP/1.1\r\nHost: localhost:1\r\nX: y\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/?a=1");
    // The two empty strings come from splitting the rest at each CRLF: the blank line that ends
    // the head yields one, and the text after its CRLF the other. Code that walks these lines has
    // to cope with empty ones.
    EXPECT_EQ(head->header_lines, (std::vector<std::string>{"Host: localhost:1", "X: y", "", ""}));
    EXPECT_FALSE(parse_head("GET\r\n\r\n"));
    EXPECT_FALSE(parse_head("   \r\n\r\n"));
    EXPECT_TRUE(head_complete("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_FALSE(head_complete("GET / HTTP/1.1\r\n\n"));
    EXPECT_FALSE(head_complete("\r\n\r"));
}

// The port must be present and equal to the relay's own, and a name that merely begins with
// localhost does not match. The IPv6 literal is refused too, so a client that connects over ::1
// still has to send localhost as its host.
TEST(RelayHttpRequest, AcceptsOnlyItsOwnLoopbackHost) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"localhost:4321", true},      {"LocalHost:4321", true},   {"127.0.0.1:4321", true},
        {"localhost", false},          {"localhost:4322", false},  {"127.0.0.2:4321", false},
        {"evil.example:4321", false},  {"localhost.evil:4321", false}, {"[::1]:4321", false},
        {"", false},
    };
    for (const auto& [host, allowed] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(host_allowed(host, 4321), allowed);
    }
    EXPECT_EQ(host_header({"Accept: */*", "host:  127.0.0.1:9 "}), "127.0.0.1:9");
    EXPECT_FALSE(host_header({"Accept: */*"}));
}

} // namespace
} // namespace norvalesk::google_login
