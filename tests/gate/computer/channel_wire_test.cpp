/*
 * Exercises the text side of a websocket channel with literal inputs: splitting the server
 * address, building the upgrade headers, reading request frames, writing answers, and keeping
 * track of request ids. A frame passes through parse_request to become an id, a tool and args, and
 * the payload builders put that id back into the answer. RequestQueue decides by id whether a
 * request runs, waits or is dropped, while AnswerCache keeps a bounded set of answers by id. The
 * tests share no state, and only the queue test depends on the order of its calls.
 */
#include "gate/computer/channel_wire.hpp"

#include "fakes/nested_json.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer::channel {
namespace {

using norvalesk::testing::nested_arrays;
using norvalesk::testing::nested_objects;

// The port stays and the user info goes. Only a slash ends the authority here, so
// "Host.Example:1?q=a/b" is cut inside its query to "Host.Example:1?q=a", whereas parse_url also
// ends the host at a question mark. Letter case is kept.
TEST(HostOf, AuthorityWithoutUserInfo) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"wss://api.norvalesk.com.br/desktop/channel", "api.norvalesk.com.br"},
        {"ws://127.0.0.1:8787/desktop/channel?x=1", "127.0.0.1:8787"},
        {"ws://user:senha@127.0.0.1:9/desktop/channel", "127.0.0.1:9"},
        {"ws://Host.Example:1?q=a/b", "Host.Example:1?q=a"},
        {"no-scheme/path", "no-scheme"},
        {"ws://[::1]:4000/x", "[::1]:4000"},
    };
    for (const auto& [url, host] : cases) EXPECT_EQ(host_of(url), host) << url;
}

TEST(ParseUrl, SchemesPortsAndTargets) {
    auto plain = parse_url("ws://127.0.0.1:8787/desktop/channel?a=1#frag");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host, "127.0.0.1");
    EXPECT_EQ(plain->port, "8787");
    EXPECT_EQ(plain->target, "/desktop/channel?a=1");
    EXPECT_FALSE(plain->secure);
    // With no port given, wss falls back to 443. The address has no path either, so a slash is put
    // before the query: an HTTP request target has to start with one.
    auto secure = parse_url("wss://u:p@service.example?x");
    ASSERT_TRUE(secure);
    EXPECT_EQ(secure->host, "service.example");
    EXPECT_EQ(secure->port, "443");
    EXPECT_EQ(secure->target, "/?x");
    EXPECT_TRUE(secure->secure);
    EXPECT_EQ(parse_url("ws://[::1]/")->host, "::1");
    EXPECT_EQ(parse_url("ws://localhost")->port, "80");
    // Other schemes parse too, so a caller that needs a websocket has to look at the scheme
    // itself.
    EXPECT_EQ(parse_url("http://localhost/x")->scheme, "http");
    for (const char* bad : {"", "desktop/channel", "://x", "ws://", "ws://:80/", "ws://h:99999/", "ws://h:8a/",
                            "ws://h/a b", "ws://[::1/"})
        EXPECT_FALSE(parse_url(bad)) << bad;
}

TEST(Loopback, NamesAndAddresses) {
    // The whole 127.x.x.x block counts as loopback, and so does a name ending in ".localhost". A
    // name that merely starts with "localhost." does not.
    for (const char* host : {"localhost", "127.0.0.1", "127.9.9.9", "::1", "app.localhost"}) EXPECT_TRUE(is_loopback_host(host));
    for (const char* host : {"10.0.0.1", "example.com", "localhost.example.com", "::2"}) EXPECT_FALSE(is_loopback_host(host));
}

TEST(UpgradeHeaders, OrderAndOptionalHeaders) {
    auto all = upgrade_headers("ws://u:p@127.0.0.1:1/desktop/channel", "KEY", "tok", std::string("u1"), std::string("o1"));
    // Comparing vectors pins the order of the headers as well as their content. The host value
    // keeps the port but not the user info from the address.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"host", "127.0.0.1:1"},   {"connection", "Upgrade"},   {"upgrade", "websocket"},
        {"sec-websocket-version", "13"}, {"sec-websocket-key", "KEY"}, {"authorization", "Bearer tok"},
        {"x-dev-user-id", "u1"},   {"x-dev-organization-id", "o1"},
    };
    EXPECT_EQ(all, expected);
    // An empty token, an empty user id and an absent organization id each leave their header out,
    // so only the five handshake headers remain.
    auto bare = upgrade_headers("ws://h/", "K", "", std::string(""), std::nullopt);
    EXPECT_EQ(bare.size(), 5u);
    EXPECT_TRUE(valid_header_value("Bearer a\tb"));
    // A line break inside a value would end the header and start another one. The zero byte below
    // needs the explicit length 3, or the string would stop after "a".
    EXPECT_FALSE(valid_header_value("a\r\nX-Injected: 1"));
    EXPECT_FALSE(valid_header_value(std::string("a\0b", 3)));
}

TEST(Requests, OnlyObjectsWithAStringIdAreAccepted) {
    for (const char* dropped : {"not json", "[1,2]", R"({"id":7,"tool":"x"})", R"({"tool":"x"})", "\"id\""})
        EXPECT_FALSE(parse_request(dropped)) << dropped;
    // An empty id is still a string and is accepted. A missing tool becomes an empty name and
    // missing args become an empty object.
    auto bare = parse_request(R"({"id":""})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, "");
    EXPECT_EQ(bare->tool, "");
    EXPECT_EQ(bare->args, Json::object());
    // Explicit null args stay null, unlike missing ones. A tool that is not a string reads as
    // empty, and unknown keys are ignored.
    auto null_args = parse_request(R"({"id":"a","tool":5,"args":null,"extra":1})");
    EXPECT_EQ(null_args->tool, "");
    EXPECT_TRUE(null_args->args.is_null());
}

TEST(Requests, AMessageNestedTooDeepKeepsItsIdAndRunsNothing) {
    // The arrays go far past the bound; the objects exceed it by a single level, since the message
    // around them adds one.
    for (const auto& deep : {nested_arrays(200'000), nested_objects(max_json_depth)}) {
        auto frame = parse_request(R"({"id":"deep","tool":"window.list","args":)" + deep + "}");
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->id, "deep");
        EXPECT_EQ(frame->tool, "window.list");
        EXPECT_TRUE(frame->too_deep);
        EXPECT_TRUE(frame->args.is_null());
    }
    // The message object itself is one level: args may nest one level less than the bound.
    auto deepest = parse_request(R"({"id":"ok","args":)" + nested_arrays(max_json_depth - 1) + "}");
    ASSERT_TRUE(deepest);
    EXPECT_FALSE(deepest->too_deep);
    EXPECT_EQ(deepest->args, Json::parse(nested_arrays(max_json_depth - 1)));
    // Without a string id there is nobody to answer.
    EXPECT_FALSE(parse_request(R"({"id":)" + nested_arrays(200'000) + "}"));
}

// Keys are sorted at every level whatever order they were given in: "zeta" is written first here
// but comes out after "alpha".
TEST(Payloads, CompactWithSortedKeys) {
    EXPECT_EQ(success_payload("a", Json{{"zeta", 1}, {"alpha", {{"b", 2}, {"a", 1}}}}),
              R"({"id":"a","ok":true,"result":{"alpha":{"a":1,"b":2},"zeta":1}})");
    EXPECT_EQ(error_payload("b", "unknown_tool", "Ferramenta desconhecida no executor local: "),
              R"({"error":{"code":"unknown_tool","message":"Ferramenta desconhecida no executor local: "},"id":"b","ok":false})");
}

TEST(FirstCharacters, CountsCharactersNotBytes) {
    EXPECT_EQ(first_characters(std::string(250, 'a')).size(), 200u);
    std::string accented;
    // Each "ç" takes two bytes in UTF-8, so 201 of them are 402 bytes. Keeping 200 characters
    // leaves 400 bytes; a cut at 200 bytes would keep only half as many.
    for (int i = 0; i < 201; ++i) accented += "ç";
    EXPECT_EQ(first_characters(accented).size(), 400u);
    EXPECT_EQ(first_characters("curto"), "curto");
}

TEST(AnswerCache, KeepsTheLatestSixtyFour) {
    AnswerCache cache;
    // Ids 0 to 64 make 65 entries, one over the capacity, so the oldest, id0, is pushed out and
    // id1 becomes the oldest one kept.
    for (int i = 0; i < 65; ++i) cache.store("id" + std::to_string(i), "answer" + std::to_string(i));
    EXPECT_EQ(cache.size(), 64u);
    EXPECT_EQ(cache.find("id0"), nullptr);
    ASSERT_NE(cache.find("id1"), nullptr);
    EXPECT_EQ(*cache.find("id64"), "answer64");
}

TEST(RequestQueue, OneRunsTheRestWaitInOrderAndDuplicatesDrop) {
    RequestQueue queue;
    using A = RequestQueue::Accepted;
    EXPECT_EQ(queue.accept({"a", "t", {}}), A::RunNow);
    EXPECT_EQ(queue.accept({"a", "t", {}}), A::Duplicate);
    EXPECT_EQ(queue.accept({"b", "t", {}}), A::Queued);
    EXPECT_EQ(queue.accept({"c", "t", {}}), A::Queued);
    // The duplicate check covers waiting requests as well as the running one.
    EXPECT_EQ(queue.accept({"b", "t", {}}), A::Duplicate);
    // Finishing an id frees it and returns the next waiting request, which is then the running
    // one. The repeated "a" joins behind "c", so the order is b, c, a; the last finish finds
    // nothing waiting and leaves the queue idle.
    EXPECT_EQ(queue.finish("a")->id, "b");
    EXPECT_EQ(queue.accept({"a", "t", {}}), A::Queued); // answered ids may come again
    EXPECT_EQ(queue.finish("b")->id, "c");
    EXPECT_EQ(queue.finish("c")->id, "a");
    EXPECT_FALSE(queue.finish("a"));
    EXPECT_FALSE(queue.busy());
}

} // namespace
} // namespace norvalesk::gate::computer::channel
