#include "google_login/relay.hpp"

#include "fakes/nested_json.hpp"
#include "fakes/other_user_client.hpp"
#include "fakes/other_user_listener.hpp"
#include "fakes/private_loopback.hpp"
#include "fakes/socket_table_flood.hpp"
#include "relay_client.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

namespace norvalesk::google_login {
namespace {

using namespace std::chrono_literals;
using testing::answer_204;
using testing::answer_403;
using testing::answer_404;
using testing::round_trip;
using testing::host_line;
using testing::relay_post;

constexpr const char* config_text = R"({"apiKey":"AIzaTest","authDomain":"demo.firebaseapp.com","projectId":"demo"})";
constexpr const char* state = "0123456789abcdef0123456789abcdef";

StartedRelay start_relay(RelayLimits limits = {}) {
    auto relay = start(config_text, state, limits);
    EXPECT_TRUE(relay) << relay.error();
    if (!relay) std::abort();
    return std::move(*relay);
}

// Room for two connections at once, each head due `head_deadline` after it was accepted.
RelayLimits two_slots(std::chrono::milliseconds head_deadline) {
    RelayLimits limits;
    limits.head_deadline = head_deadline;
    limits.max_connections = 2;
    return limits;
}

// Ends a relay that a test leaves running, so its thread does not outlive the test for long.
void finish(StartedRelay& relay) {
    (void)round_trip(relay.port, relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef"})"));
}

std::string get(std::uint16_t port, const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\n" + host_line(port) + "\r\n";
}

// Sends `bytes` bytes, one each 100 ms, from a thread of its own.
std::jthread trickle_into(testing::RelayClient& client, int bytes) {
    return std::jthread([&client, bytes] {
        for (int i = 0; i < bytes; ++i) {
            client.send("X");
            std::this_thread::sleep_for(100ms);
        }
    });
}

TEST(RelayServer, ServesThePageOnItsRootAndQueryTargetsOnly) {
    auto relay = start_relay();
    for (const auto* target : {"/", "/?", "/?state=x&code=y"}) {
        SCOPED_TRACE(target);
        auto answer = round_trip(relay.port, get(relay.port, target));
        ASSERT_TRUE(answer);
        const std::string head_start = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
        ASSERT_TRUE(answer->starts_with(head_start)) << *answer;
        auto head_end = answer->find("\r\n\r\n");
        auto body = answer->substr(head_end + 4);
        EXPECT_EQ(answer->substr(0, head_end + 4),
                  head_start + std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
        EXPECT_NE(body.find(R"(const STATE = "0123456789abcdef0123456789abcdef";)"), std::string::npos);
        EXPECT_NE(body.find(R"(const CONFIG = {"apiKey":"AIzaTest","authDomain":"demo.firebaseapp.com","projectId":"demo"};)"),
                  std::string::npos);
    }
    const std::vector<std::string> not_found{
        get(relay.port, "/index.html"),
        "get / HTTP/1.1\r\n" + host_line(relay.port) + "\r\n",
        "PUT /relay HTTP/1.1\r\n" + host_line(relay.port) + "\r\n",
        "GET /relay HTTP/1.1\r\n" + host_line(relay.port) + "\r\n",
    };
    for (const auto& request : not_found) {
        SCOPED_TRACE(request);
        EXPECT_EQ(round_trip(relay.port, request), answer_404);
    }
    EXPECT_FALSE(relay.outcome.closed());
    finish(relay);
}

TEST(RelayServer, RefusesForeignHostsSoRebindingPagesCannotPost) {
    auto relay = start_relay();
    auto port = std::to_string(relay.port);
    const std::vector<std::string> heads{
        "GET / HTTP/1.1\r\nHost: attacker.example:" + port + "\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: localhost:1\r\n\r\n",
        "GET / HTTP/1.1\r\n\r\n",
    };
    for (const auto& request : heads) {
        SCOPED_TRACE(request);
        EXPECT_EQ(round_trip(relay.port, request), answer_403);
    }
    std::string body = R"({"state":"0123456789abcdef0123456789abcdef","id_token":"t"})";
    EXPECT_EQ(round_trip(relay.port, "POST /relay HTTP/1.1\r\nHost: evil.example:" + port + "\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body),
              answer_403);
    EXPECT_EQ(round_trip(relay.port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n")->substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_FALSE(relay.outcome.closed());
    finish(relay);
}

TEST(RelayServer, AcceptedPostsChooseTheOutcome) {
    struct Case {
        const char* body;
        RelayOutcome::Kind kind;
        const char* text;
    };
    const std::vector<Case> cases{
        {R"({"state":"0123456789abcdef0123456789abcdef","id_token":"eyJ.token"})", RelayOutcome::Kind::Token, "eyJ.token"},
        {R"({"state":"0123456789abcdef0123456789abcdef","id_token":"eyJ.token","error":"ignored"})",
         RelayOutcome::Kind::Token, "eyJ.token"},
        {R"({"state":"0123456789abcdef0123456789abcdef","error":"auth/popup-closed"})", RelayOutcome::Kind::Error,
         "auth/popup-closed"},
        {R"({"state":"0123456789abcdef0123456789abcdef","id_token":""})", RelayOutcome::Kind::Error, "google_login_failed"},
        {R"({"state":"0123456789abcdef0123456789abcdef","id_token":"","error":""})", RelayOutcome::Kind::Error, ""},
        {R"({"state":"0123456789abcdef0123456789abcdef","id_token":5,"error":7})", RelayOutcome::Kind::Error,
         "google_login_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto relay = start_relay();
        EXPECT_EQ(round_trip(relay.port, relay_post(relay.port, c.body)), answer_204);
        auto outcome = relay.outcome.receive_for(5s);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_EQ(outcome->text, c.text);
        // The relay ends after an accepted post: nobody listens on its port any more.
        EXPECT_FALSE(relay.outcome.receive_for(5s));
        EXPECT_TRUE(relay.outcome.closed());
        testing::RelayClient late(relay.port);
        EXPECT_FALSE(late.connected());
    }
}

TEST(RelayServer, RefusedPostsLeaveTheRelayListening) {
    auto relay = start_relay();
    const std::vector<std::string> refused{
        relay_post(relay.port, R"({"state":"ffffffffffffffffffffffffffffffff","id_token":"t"})"),
        relay_post(relay.port, R"({"state":"0123456789ABCDEF0123456789ABCDEF","id_token":"t"})"),
        relay_post(relay.port, R"({"id_token":"t"})"),
        relay_post(relay.port, R"({"state":1,"id_token":"t"})"),
        relay_post(relay.port, R"(["0123456789abcdef0123456789abcdef"])"),
        relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef",)"),
        relay_post(relay.port, ""),
        // The right state, but nested deeper than any reader of outside JSON takes.
        relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":)" +
                                   testing::nested_arrays(8000, R"("t")") + "}"),
        // A space before the colon: not a length, so the body is empty.
        "POST /relay HTTP/1.1\r\n" + host_line(relay.port) +
            "Content-Length : 49\r\n\r\n{\"state\":\"0123456789abcdef0123456789abcdef\"}",
    };
    for (const auto& request : refused) {
        SCOPED_TRACE(request);
        EXPECT_EQ(round_trip(relay.port, request), answer_403);
    }
    EXPECT_FALSE(relay.outcome.receive_for(0ms));
    // Of two length lines, the first that is a number counts.
    std::string body = R"({"state":"0123456789abcdef0123456789abcdef","id_token":"late"})";
    EXPECT_EQ(round_trip(relay.port, "POST /relay HTTP/1.1\r\n" + host_line(relay.port) +
                                       "Content-Length: many\r\ncontent-length: " + std::to_string(body.size()) +
                                       "\r\n\r\n" + body),
              answer_204);
    auto outcome = relay.outcome.receive_for(5s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "late");
}

TEST(RelayServer, EnforcesHeadAndBodyLimits) {
    auto relay = start_relay();
    auto padded_post = [&](std::size_t body_size) {
        std::string body = R"({"state":"0123456789abcdef0123456789abcdef","error":")";
        body += std::string(body_size - body.size() - 2, 'x');
        body += "\"}";
        return relay_post(relay.port, body);
    };
    // Over the limit: dropped before the body is read, without an answer.
    EXPECT_FALSE(round_trip(relay.port, padded_post(16385)));
    // A head that never ends within 8192 bytes is dropped too.
    EXPECT_FALSE(round_trip(relay.port, "GET / HTTP/1.1\r\nX-Fill: " + std::string(9000, 'a')));
    // A lone request line with no method and target.
    EXPECT_FALSE(round_trip(relay.port, "GET\r\n\r\n"));
    // A head of exactly 8192 bytes is still read.
    std::string head = "GET / HTTP/1.1\r\n" + host_line(relay.port) + "X-Fill: ";
    head += std::string(8192 - head.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(head.size(), 8192u);
    EXPECT_EQ(round_trip(relay.port, head)->substr(0, 15), "HTTP/1.1 200 OK");
    // Exactly at the limit: read and accepted.
    EXPECT_EQ(round_trip(relay.port, padded_post(16384)), answer_204);
    auto outcome = relay.outcome.receive_for(5s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text.size(), 16384u - std::string(R"({"state":"0123456789abcdef0123456789abcdef","error":""})").size());
}

TEST(RelayServer, ABodyCutShortByTheClientEndsWithWhatArrived) {
    auto relay = start_relay();
    std::string body = R"({"state":"0123456789abcdef0123456789abcdef","id_token":"short"})";
    testing::RelayClient client(relay.port);
    client.send("POST /relay HTTP/1.1\r\n" + host_line(relay.port) + "Content-Length: 500\r\n\r\n" + body);
    client.finish_sending();
    EXPECT_EQ(client.receive_all(), answer_204);
    auto outcome = relay.outcome.receive_for(5s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "short");
}

TEST(RelayServer, ASilentClientIsDroppedAndTheNextOneServed) {
    RelayLimits limits;
    limits.read_timeout = 200ms;
    limits.connection_deadline = 600ms;
    auto relay = start_relay(limits);
    testing::RelayClient silent(relay.port);
    ASSERT_TRUE(silent.connected());
    // A client trickling one byte at a time is cut at the connection's overall deadline.
    testing::RelayClient trickle(relay.port);
    auto feeder = trickle_into(trickle, 12);
    EXPECT_FALSE(silent.receive_all(3s));
    EXPECT_EQ(round_trip(relay.port, get(relay.port, "/nothing")), answer_404);
    finish(relay);
}

TEST(RelayServer, IdleConnectionsOpenedFirstNeitherDelayNorResetTheRealOnes) {
    auto relay = start_relay();
    // Silent ones and one that sent half a head, each left open meanwhile.
    std::vector<std::unique_ptr<testing::RelayClient>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<testing::RelayClient>(relay.port));
        ASSERT_TRUE(idle.back()->connected());
    }
    idle.back()->send("GET / HTTP/1.1\r\n");
    // Served one at a time, each idle connection held the next one back for its 5 s read time-out.
    testing::RelayClient page(relay.port);
    page.send(get(relay.port, "/"));
    auto answer = page.receive_all(2s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 200 OK")) << *answer;
    testing::RelayClient post(relay.port);
    post.send(relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":"real"})"));
    EXPECT_EQ(post.receive_all(2s), answer_204);
    auto outcome = relay.outcome.receive_for(2s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "real");
}

TEST(RelayServer, AtItsBoundNewcomersWaitForTheHeadDeadlineInsteadOfBeingDropped) {
    auto relay = start_relay(two_slots(300ms));
    testing::RelayClient first(relay.port);
    testing::RelayClient second(relay.port);
    // A head that trickles in past its deadline is cut there, however short each pause.
    auto feeder = trickle_into(second, 10);
    auto started = std::chrono::steady_clock::now();
    auto answer = round_trip(relay.port, get(relay.port, "/nothing"));
    EXPECT_EQ(answer, answer_404);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_FALSE(first.receive_all(1s));
    finish(relay);
}

TEST(RelayServer, ServesNoProcessOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto relay = start_relay();
    const std::string requests[] = {
        get(relay.port, "/"),
        relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":"theirs"})"),
    };
    for (const auto& request : requests) {
        testing::OtherUserClient other(testing::nobody_uid, relay.port, request, 3s);
        ASSERT_TRUE(other.connected());
        EXPECT_EQ(other.answer(), "") << request;
    }
    EXPECT_FALSE(relay.outcome.receive_for(200ms));
    EXPECT_FALSE(relay.outcome.closed());
    // The same requests from this user are served.
    EXPECT_TRUE(round_trip(relay.port, requests[0]).value_or("").starts_with("HTTP/1.1 200 OK"));
    EXPECT_EQ(round_trip(relay.port, requests[1]), answer_204);
    EXPECT_EQ(relay.outcome.receive_for(2s)->text, "theirs");
}

TEST(RelayServer, HoldsBothAddressesOfLocalhostOnItsPort) {
    auto relay = start_relay();
    if (::geteuid() == 0) {
        // Another user waiting for the port to appear, to take it on ::1, gets nothing.
        testing::OtherUserListener other(testing::nobody_uid, relay.port);
        EXPECT_FALSE(other.bound());
        auto answer = testing::localhost_round_trip(relay.port, get(relay.port, "/"));
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->find(R"(const STATE = "0123456789abcdef0123456789abcdef";)"), std::string::npos) << *answer;
    }
    // Each address reaches the relay itself (a machine without ::1 has only 127.0.0.1).
    for (auto loopback : {testing::Loopback::Ipv6, testing::Loopback::Ipv4}) {
        testing::RelayClient client(relay.port, loopback);
        if (!client.connected() && loopback == testing::Loopback::Ipv6) continue;
        ASSERT_TRUE(client.connected());
        client.send(get(relay.port, "/"));
        EXPECT_TRUE(client.receive_all(5s).value_or("").starts_with("HTTP/1.1 200 OK"));
    }
    // The post may come back on either address.
    testing::RelayClient post(relay.port, testing::Loopback::Ipv6);
    if (post.connected()) {
        post.send(relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":"over ::1"})"));
        EXPECT_EQ(post.receive_all(5s), answer_204);
        EXPECT_EQ(relay.outcome.receive_for(5s)->text, "over ::1");
    } else {
        finish(relay);
    }
}

TEST(RelayServer, APostWhoseSenderClosedBeforeItWasAcceptedIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Running as root is the point: the kernel lists a closed connection with uid 0.
    auto relay = start_relay(two_slots(2s));
    // Silent connections of our own hold both slots, so the post waits in the listen queue.
    testing::RelayClient first(relay.port);
    testing::RelayClient second(relay.port);
    {
        testing::OtherUserClient other(testing::nobody_uid, relay.port,
                                       relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":"theirs"})"),
                                       0ms, 1, testing::AfterSending::Close);
        ASSERT_TRUE(other.connected());
        EXPECT_EQ(other.answer(), "");
    }
    // The slots come free at the head deadline; the closed post is refused when it is reached.
    EXPECT_FALSE(first.receive_all(10s));
    EXPECT_FALSE(relay.outcome.receive_for(1s));
    EXPECT_EQ(round_trip(relay.port, relay_post(relay.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":"ours"})")),
              answer_204);
    EXPECT_EQ(relay.outcome.receive_for(5s)->text, "ours");
}

TEST(RelayServer, AnswersItsUserWithinASecondWhileAnotherFloodsTheSocketTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Where it can, the flood stays in a loopback of the test's own.
    testing::PrivateLoopback loopback;
    auto relay = start_relay();
    testing::SocketTableFlood flood(testing::nobody_uid, relay.port);
    ASSERT_EQ(flood.lines(), 60'000);
    ASSERT_GT(testing::SocketTableFlood::table_lines(), 60'000u);
    ASSERT_GT(flood.queued(), 0);
    // A deadline for the answer, not a speed target: looked up one table line at a time, each of
    // the attempts queued ahead cost a scan of the whole table, and this answer came after 24 s.
    auto started = std::chrono::steady_clock::now();
    auto answer = round_trip(relay.port, get(relay.port, "/"));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 200 OK"));
    EXPECT_LT(took, 1s);
    finish(relay);
}

TEST(RelayServer, EndsSilentlyAtItsDeadline) {
    RelayLimits limits;
    limits.lifetime = 300ms;
    auto relay = start_relay(limits);
    EXPECT_FALSE(relay.outcome.receive_for(5s));
    EXPECT_TRUE(relay.outcome.closed());
    testing::RelayClient late(relay.port);
    EXPECT_FALSE(late.connected());
}

TEST(RelayServer, TwoRelaysRunSideBySide) {
    auto first = start_relay();
    auto second = start_relay();
    ASSERT_NE(first.port, second.port);
    EXPECT_EQ(round_trip(second.port, relay_post(second.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":"two"})")),
              answer_204);
    EXPECT_EQ(round_trip(first.port, relay_post(first.port, R"({"state":"0123456789abcdef0123456789abcdef","id_token":"one"})")),
              answer_204);
    EXPECT_EQ(first.outcome.receive_for(5s)->text, "one");
    EXPECT_EQ(second.outcome.receive_for(5s)->text, "two");
}

TEST(RelayServer, RefusesFaultyCallsBeforeBindingAnything) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {R"({"apiKey":"","authDomain":"d","projectId":"p"})", state, "relay config is missing the Firebase fields"},
        {R"({"apiKey":"k","authDomain":"d","projectId":""})", state, "relay config is missing the Firebase fields"},
        {config_text, "", "relay state is empty"},
        {R"({"apiKey":"k","authDomain":"d"})", state, "invalid relay config: missing field `projectId`"},
    };
    for (const auto& [config, attempt_state, error] : cases) {
        auto relay = start(config, attempt_state);
        ASSERT_FALSE(relay);
        EXPECT_EQ(relay.error(), error);
    }
    EXPECT_TRUE(start("not json", state).error().starts_with("invalid relay config: "));
}

} // namespace
} // namespace norvalesk::google_login
