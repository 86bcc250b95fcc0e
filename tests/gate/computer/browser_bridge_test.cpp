/*
 * Drives a running bridge over its real Unix socket, with the test acting as the browser extension
 * at the other end. The fixture starts the bridge in a temporary folder, reads the token it left
 * there and shares a channel generation counter with it. Most tests then grant a scope through
 * note_frame, connect an extension with the token and consume the scope push, and only afterwards
 * run tools. A tool call blocks until the extension replies, so it runs on a second thread while
 * the test thread reads the request and answers. Frames must be read in the order they were
 * written, because an unread push would be taken for the next request.
 */
#include "gate/computer/browser_bridge.hpp"

#include "fakes/nested_json.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"
#include "gate/computer/browser_bridge_fd.hpp"
#include "gate/computer/browser_bridge_files.hpp"
#include "gate/computer/frame_codec.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvalesk::gate::computer::browser_bridge {
namespace {

using norvalesk::testing::nested_arrays;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempFolder;

const std::string unavailable_prefix = "A ponte com o navegador do advogado não está ativa — ";

// The companion extension as the bridge sees it: a socket peer that speaks frames.
struct Extension {
    UniqueFd fd;

    // A failed connect is recorded as a test failure and yields an empty descriptor, so the later
    // write fails as well instead of the test crashing on a missing value.
    static Extension connect(const fs::path& socket_path, const Json& hello) {
        auto fd = connect_unix(socket_path);
        EXPECT_TRUE(fd.has_value()) << fd.error();
        Extension extension{fd ? std::move(*fd) : UniqueFd()};
        EXPECT_TRUE(write_frame(extension.fd.get(), hello).has_value());
        return extension;
    }
    FrameResult<Json> next(std::chrono::milliseconds wait = 2s) const { return read_frame(fd.get(), deadline_after(wait)); }
    // The bridge closed its end (and sent nothing first).
    bool closed(std::chrono::milliseconds wait = 2s) const {
        // A timeout means the peer is still open but silent, so it does not count as closed. A
        // frame that arrives also gives false, which is how a refused handshake is told from an
        // accepted one that got its scope push.
        auto got = next(wait);
        return !got && got.error().kind != FrameErrorKind::TimedOut;
    }
    void send(const Json& value) const { EXPECT_TRUE(write_frame(fd.get(), value).has_value()); }
};

// The push has a null id because no reply is expected to it, unlike tool requests, whose ids look
// like "b1".
Json scope_push(std::vector<std::string> domains) {
    return Json{{"args", {{"domains", domains}}}, {"id", nullptr}, {"tool", "browser.scope"}};
}

class BrowserBridgeTest : public ::testing::Test {
protected:
    // The token is read after start because start is what creates it in the empty folder. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        auto started = bridge.start();
        ASSERT_TRUE(started.has_value()) << started.error();
        first_answer = *started;
        token = read_token(dir.path()).value();
    }

    // Short deadlines keep the failure tests quick, yet they stay well under the 2 s that the
    // extension side waits by default, so the bridge gives up first. The bridge gets the address
    // of the generation counter, which lets a test move the channel on without calling the bridge.
    BridgeOptions options() {
        BridgeOptions o;
        o.reply_deadline = 400ms;
        o.handshake_deadline = 300ms;
        o.write_timeout = 300ms;
        o.accept_poll = 20ms;
        o.channel_generation = &generation;
        return o;
    }

    fs::path socket_path() const { return dir.path() / socket_file_name; }

    // The extension once the bridge took it: its first frame is the scope push.
    Extension connect_extension(std::vector<std::string> expected_domains = {}) {
        // Reading the push also synchronises the test: once it has arrived, the bridge has
        // accepted the token and tool calls can reach this peer. The expected domains must match
        // what was granted earlier, since the push carries the current scope.
        auto extension = Extension::connect(socket_path(), Json{{"token", token}});
        auto push = extension.next();
        EXPECT_TRUE(push.has_value());
        if (push) {
            EXPECT_EQ(*push, scope_push(expected_domains));
        }
        return extension;
    }

    // Both calls are needed. A session update counts only for a connection that was opened before,
    // and both must carry the same generation.
    void grant(std::vector<std::string> domains = {"tribunal.jus.br"}) {
        bridge.connection_opened(generation.load());
        bridge.note_frame(generation.load(), "session.update", Json{{"scope", {{"domains", domains}}}});
    }

    // Runs a browser tool while `extension_side` plays the extension; gives the tool's outcome.
    Outcome<Json> run(const std::string& tool, const Json& args, const std::function<void()>& extension_side) {
        // The lambda captures the arguments by reference, which holds because get() waits for the
        // thread before this function returns. An ASSERT that fails inside extension_side leaves
        // only that lambda, so the outcome is still collected.
        auto outcome = std::async(std::launch::async, [&] { return bridge.execute(tool, args); });
        extension_side();
        return outcome.get();
    }

    // Declaration order matters. The folder must exist before the variable names it, and the
    // counter before options() takes its address. Destruction runs in reverse, so the bridge goes
    // first, while the counter, the variable and the folder it uses are still there.
    TempFolder dir;
    ScopedEnv env{std::string(bridge_dir_variable), dir.path().string()};
    std::atomic<std::uint64_t> generation{7};
    BrowserBridge bridge{options()};
    Json first_answer;
    std::string token;
};

TEST_F(BrowserBridgeTest, StartListensOnAPrivateSocketAndAnswersOnceRunning) {
    EXPECT_EQ(first_answer, (Json{{"extension_id", extension_id},
                                  {"socket_path", socket_path().string()},
                                  {"status", "listening"},
                                  {"token_len", 32}}));
    struct stat info{};
    ASSERT_EQ(::lstat(socket_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The second answer has no token_len and another status, which shows that start returned early
    // and did not set up a second listener.
    EXPECT_EQ(bridge.start().value(), (Json{{"extension_id", extension_id},
                                            {"socket_path", socket_path().string()},
                                            {"status", "already_running"}}));
    // The first accept thread still serves.
    connect_extension();
}

TEST_F(BrowserBridgeTest, StartReportsABindFailure) {
    // The running bridge is stopped first, so that the failure below can only come from the path
    // of the second one.
    bridge.stop();
    TempFolder other;
    // A Unix socket address has room for only about a hundred bytes of path (108 on Linux), so a
    // folder name of 120 characters can be created but no socket in it can be bound.
    auto long_dir = other.path() / std::string(120, 'd');
    ScopedEnv override_dir(std::string(bridge_dir_variable), long_dir.string());
    BrowserBridge second(options());
    auto started = second.start();
    ASSERT_FALSE(started.has_value());
    // rfind with start position 0 is a prefix test. The rest of the message comes from the system
    // error and is left open.
    EXPECT_EQ(started.error().rfind("não foi possível abrir a ponte local do navegador: ", 0), 0u) << started.error();
}

TEST_F(BrowserBridgeTest, TheHandshakeNeedsTheExactToken) {
    struct Case {
        const char* name;
        Json hello;
    };
    // The token is lower-case hex, so upper case keeps its value as a number but changes its text;
    // the comparison has to be on the exact characters.
    std::string upper = token;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<Case> refused = {
        {"upper case", Json{{"token", upper}}},
        {"extra character", Json{{"token", token + "0"}}},
        {"missing", Json{{"hello", token}}},
        {"not text", Json{{"token", 32}}},
        {"not an object", Json::array({token})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Each refused peer must be hung up on without receiving a frame. The temporary Extension
        // closes its own end once the line is done, so the rows do not affect each other.
        EXPECT_TRUE(Extension::connect(socket_path(), c.hello).closed());
    }
    EXPECT_FALSE(bridge.extension_connected());
    connect_extension();
    EXPECT_TRUE(bridge.extension_connected());
}

TEST_F(BrowserBridgeTest, AHandshakeHasOneOverallDeadline) {
    // The raw descriptor is used here because Extension::connect would send a whole handshake
    // frame at once.
    auto slow = connect_unix(socket_path()).value();
    auto started = Clock::now();
    // Half a header, then a byte every 100 ms: the bridge must not wait past its deadline.
    std::string partial = "\x10\x00";
    bool cut_off = false;
    // Thirty rounds of up to 100 ms make about 3 s, longer than the 2 s limit checked below, so a
    // bridge that restarts its wait on every byte is caught while the loop still ends by itself.
    for (int i = 0; i < 30 && !cut_off; ++i) {
        // Built from a C string, partial holds one character, and index 1 yields its terminating
        // NUL. The bytes sent are therefore 0x10, 0x00 and then a run of '{'.
        char byte = i < 2 ? partial[i] : '{';
        // Sending to a closed socket fails, and MSG_NOSIGNAL turns the SIGPIPE that would kill the
        // test process into an error return. The poll below notices a hang-up sooner, since the
        // end of the stream makes the socket readable.
        cut_off = ::send(slow.get(), &byte, 1, MSG_NOSIGNAL) != 1;
        pollfd entry{slow.get(), POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0) cut_off = true;
    }
    EXPECT_TRUE(cut_off);
    EXPECT_LT(Clock::now() - started, 2s);
    // The bridge goes on serving.
    connect_extension();
}

TEST_F(BrowserBridgeTest, RefusesPeersOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // The socket and its folder are private, so open them to the other user for this test only.
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(socket_path().c_str(), 0777);
    std::string hello = Json{{"token", token}}.dump();
    // The child has only the forking thread, and leaves through _exit so that it runs neither the
    // fixture's destructors nor the test framework's exit handlers. Its exit status is the sole
    // way it reports back, which is why no EXPECT appears in it.
    pid_t child = ::fork();
    if (child == 0) {
        // Another user that somehow learnt the token and can reach the socket.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        // The group must be changed before the user: once the process has given up root it may no
        // longer change its group.
        auto fd = connect_unix(socket_path());
        if (!fd) ::_exit(11);
        // The bridge may hang up before the handshake is even written.
        if (!write_frame(fd->get(), Json::parse(hello))) ::_exit(0);
        // Any end other than a timeout is the wanted hang-up and gives 0. A frame would be the
        // scope push, meaning that the peer was accepted in spite of its user.
        auto got = read_frame(fd->get(), deadline_after(2s));
        ::_exit(got ? 1 : (got.error().kind == FrameErrorKind::TimedOut ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: scope push received, 2: not closed, 10 or 11: set-up";
    EXPECT_FALSE(bridge.extension_connected());
}

// The first extension is not told anything before it is dropped; it just sees its socket close.
// The reply "second" then shows that requests go to the newer peer.
TEST_F(BrowserBridgeTest, TheLatestExtensionWins) {
    grant({"a.example"});
    auto first = connect_extension({"a.example"});
    auto second = connect_extension({"a.example"});
    EXPECT_TRUE(first.closed());
    auto outcome = run("browser.tabs", Json::object(), [&] {
        auto request = second.next().value();
        second.send(Json{{"id", request["id"]}, {"ok", true}, {"result", "second"}});
    });
    EXPECT_EQ(outcome.value(), Json("second"));
}

TEST_F(BrowserBridgeTest, BrowserToolsNeedAGrantOfTheCurrentConnection) {
    auto extension = connect_extension();
    const std::vector<std::string> tools = {"browser.tabs",  "browser.read_page", "browser.navigate",
                                            "browser.click", "browser.type",      "browser.scroll"};
    // The tools are called directly, without a thread, because a refusal returns before anything
    // is sent to the extension. Any request sent by mistake would show up in place of the next
    // expected push.
    auto expect_no_grant = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& tool : tools) {
            auto outcome = bridge.execute(tool, Json::object());
            ASSERT_FALSE(outcome.has_value()) << tool;
            EXPECT_EQ(outcome.error().code, "no_grant") << tool;
            EXPECT_EQ(outcome.error().message, "Nenhuma sessão de Computer Use está ativa nesta máquina — a ponte "
                                               "local não executa ações do navegador.");
        }
    };
    expect_no_grant("before any session tool");
    bridge.note_frame(generation.load(), "session.update", Json{{"scope", {{"domains", {"x.example"}}}}});
    expect_no_grant("a session tool without an open connection");

    grant({"x.example"});
    EXPECT_EQ(extension.next().value(), scope_push({"x.example"}));
    EXPECT_EQ(bridge.session_state(), SessionState::Active);

    // Only the shared counter moves here, with no call into the bridge, so the refusal shows that
    // execute compares the grant's generation with the live counter. Moving it back restores the
    // match, and no push is expected for either step.
    generation.fetch_add(1);
    expect_no_grant("after the channel moved to a newer generation");
    generation.fetch_sub(1);

    bridge.connection_ended(generation.load());
    // Ending the connection empties the scope, and the extension is told so. This push has to be
    // read here or the one for y.example would be compared against it.
    EXPECT_EQ(extension.next().value(), scope_push({}));
    expect_no_grant("after the granting connection ended");
    EXPECT_EQ(bridge.last_scope(), std::vector<std::string>{});

    grant({"y.example"});
    EXPECT_EQ(extension.next().value(), scope_push({"y.example"}));
    // The counter still says 7 while the bridge is told of connection 8. The opening alone must
    // drop the older grant, whatever the counter holds.
    bridge.connection_opened(generation.load() + 1);
    EXPECT_EQ(extension.next().value(), scope_push({}));
    expect_no_grant("a newer connection opened");
}

TEST_F(BrowserBridgeTest, ASessionToolOfAnEndedConnectionGrantsNobody) {
    auto extension = connect_extension();
    // The number is kept in a constant because the counter moves on to 8 below, while the late
    // frame must still carry 7.
    const std::uint64_t first = generation.load();
    bridge.connection_opened(first);
    bridge.connection_ended(first);
    generation.fetch_add(1);
    bridge.connection_opened(first + 1);

    // The first connection's update finished on its pool thread only now.
    bridge.note_frame(first, "session.update", Json{{"scope", {{"domains", {"x.example"}}}}});
    EXPECT_EQ(bridge.session_state(), SessionState::NoSession);
    EXPECT_EQ(bridge.last_scope(), std::vector<std::string>{});
    // A push is written before note_frame returns, so one would already be waiting.
    auto push = extension.next(200ms);
    ASSERT_FALSE(push.has_value()) << push->dump();
    EXPECT_EQ(push.error().kind, FrameErrorKind::TimedOut);

    bridge.note_frame(first + 1, "session.update", Json{{"scope", {{"domains", {"y.example"}}}}});
    EXPECT_EQ(bridge.session_state(), SessionState::Active);
    EXPECT_EQ(extension.next().value(), scope_push({"y.example"}));
}

TEST_F(BrowserBridgeTest, SessionToolsChangeTheMirroredState) {
    struct Case {
        const char* name;
        std::string tool;
        Json args;
        SessionState state;
        std::vector<std::string> domains;
        bool pushes;
    };
    // The rows run in order on one bridge, so each starts from the state the previous one left. In
    // the first, the number 3 is dropped and the two texts stay. Domains given as text count as an
    // empty list but leave the session active, as does an empty scope object, whereas a null scope
    // ends the session. Pausing and resuming keep the domains and push nothing.
    const std::vector<Case> cases = {
        {"update with domains", "session.update", Json{{"scope", {{"domains", {"a.br", 3, "b.br"}}}}},
         SessionState::Active, {"a.br", "b.br"}, true},
        {"pause", "session.pause", Json::object(), SessionState::Paused, {"a.br", "b.br"}, false},
        {"taken over", "session.pause", Json{{"mode", "taken_over"}}, SessionState::TakenOver, {"a.br", "b.br"}, false},
        {"taken over in capitals is a plain pause", "session.pause", Json{{"mode", "TAKEN_OVER"}}, SessionState::Paused,
         {"a.br", "b.br"}, false},
        {"resume", "session.resume", Json::object(), SessionState::Active, {"a.br", "b.br"}, false},
        {"domains as text", "session.update", Json{{"scope", {{"domains", "a.br"}}}}, SessionState::Active, {}, true},
        {"update again", "session.update", Json{{"scope", {{"domains", {"c.br"}}}}}, SessionState::Active, {"c.br"}, true},
        {"other tool", "window.list", Json::object(), SessionState::Active, {"c.br"}, false},
        {"null scope", "session.update", Json{{"scope", nullptr}}, SessionState::NoSession, {}, true},
        {"update", "session.update", Json{{"scope", Json::object()}}, SessionState::Active, {}, true},
        {"stop", "session.stop", Json::object(), SessionState::NoSession, {}, true},
    };
    auto extension = connect_extension();
    bridge.connection_opened(generation.load());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.note_frame(generation.load(), c.tool, c.args);
        EXPECT_EQ(bridge.session_state(), c.state);
        EXPECT_EQ(bridge.last_scope(), c.domains);
        // A row without a push has to wait out its whole time, so it gets 100 ms instead of 2 s. A
        // stray push fails in that row and cannot shift into the next.
        auto push = extension.next(c.pushes ? 2000ms : 100ms);
        if (c.pushes) {
            ASSERT_TRUE(push.has_value());
            EXPECT_EQ(*push, scope_push(c.domains));
        } else {
            EXPECT_FALSE(push.has_value()) << push->dump();
        }
    }
}

TEST_F(BrowserBridgeTest, PausedOrTakenOverSessionsOnlyRead) {
    grant();
    auto extension = connect_extension({"tribunal.jus.br"});
    struct Case {
        const char* mode;
        const char* code;
    };
    // The second round pauses a session that is already paused, so it also checks that the newer
    // mode replaces the older one.
    for (const Case& c : {Case{"paused", "session_paused"}, Case{"taken_over", "session_taken_over"}}) {
        SCOPED_TRACE(c.mode);
        bridge.note_frame(generation.load(), "session.pause", Json{{"mode", c.mode}});
        for (const char* tool : {"browser.navigate", "browser.click", "browser.type", "browser.scroll"}) {
            // These calls must be refused without reaching the extension. If one did send a
            // request, that frame would be read first by the reading tools below and its tool name
            // would not match.
            auto outcome = bridge.execute(tool, Json::object());
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error().code, c.code);
        }
        for (const char* tool : {"browser.tabs", "browser.read_page"}) {
            auto outcome = run(tool, Json::object(), [&] {
                auto request = extension.next().value();
                EXPECT_EQ(request["tool"], tool);
                extension.send(Json{{"id", request["id"]}, {"ok", true}});
            });
            EXPECT_EQ(outcome.value(), Json::object()) << tool;
        }
    }
}

// No session has been granted here, so the name check has to come before the grant check;
// otherwise the code would be "no_grant".
TEST_F(BrowserBridgeTest, UnknownToolsAreRefusedFirst) {
    auto outcome = bridge.execute("browser.download", Json::object());
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(),
              (BridgeFailure{"unknown_tool", "Ferramenta browser desconhecida na ponte local: browser.download"}));
}

TEST_F(BrowserBridgeTest, RequestsCarryIdsAndArgumentsAndRepliesAreMatched) {
    grant();
    auto extension = connect_extension({"tribunal.jus.br"});
    const Json args = Json::parse(R"({"url":"https://tribunal.jus.br/processo","z":[1,{"b":2,"a":1}]})");
    // The first request of a bridge is "b1". Three frames come before the real reply: an old id,
    // an id that is a number and a frame that is not an object. Each must be skipped without
    // ending the wait or dropping the extension.
    auto outcome = run("browser.navigate", args, [&] {
        auto request = extension.next().value();
        EXPECT_EQ(request, (Json{{"args", args}, {"id", "b1"}, {"tool", "browser.navigate"}}));
        extension.send(Json{{"id", "b0"}, {"ok", true}, {"result", "stale"}});
        extension.send(Json{{"id", 1}, {"ok", true}, {"result", "wrong type"}});
        extension.send(Json::array({"noise"}));
        extension.send(Json{{"id", "b1"}, {"ok", true}, {"result", {{"loaded", true}}}});
    });
    EXPECT_EQ(outcome.value(), (Json{{"loaded", true}}));

    struct Case {
        const char* name;
        Json reply; // "id" added
        Outcome<Json> expected;
    };
    const std::string silent = "a extensão recusou o comando sem dizer por quê.";
    // Success needs ok to be the boolean true; the text "true" is a refusal. A missing result
    // becomes an empty object, while an explicit null stays null. Code and message fall back
    // separately, so a number as code still lets the message "m" through.
    const std::vector<Case> cases = {
        {"ok without result", Json{{"ok", true}}, Json::object()},
        {"ok with null result", Json{{"ok", true}, {"result", nullptr}}, Json(nullptr)},
        {"ok as text", Json{{"ok", "true"}, {"result", 1}}, refuse("browser_unavailable", silent)},
        {"error passed through", Json{{"ok", false}, {"error", {{"code", "tab_gone"}, {"message", "A aba fechou."}}}},
         refuse("tab_gone", "A aba fechou.")},
        {"error without message", Json{{"ok", false}, {"error", {{"code", "tab_gone"}}}}, refuse("tab_gone", silent)},
        {"error with a number code", Json{{"ok", false}, {"error", {{"code", 5}, {"message", "m"}}}},
         refuse("browser_unavailable", "m")},
        {"no ok at all", Json::object(), refuse("browser_unavailable", silent)},
    };
    // Counting starts at 2 because the navigate call above used "b1". Refused commands use up a
    // number too.
    int next_id = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "b" + std::to_string(next_id++);
        auto got = run("browser.click", Json{{"ref", 4}}, [&] {
            auto request = extension.next().value();
            EXPECT_EQ(request["id"], id);
            Json reply = c.reply;
            reply["id"] = id;
            extension.send(reply);
        });
        EXPECT_EQ(got, c.expected);
    }
    // A refusal by the extension is an ordinary answer, so none of the rows may cost it the
    // connection.
    EXPECT_TRUE(bridge.extension_connected());
}

TEST_F(BrowserBridgeTest, AnExtensionThatNeverAnswersIsForgotten) {
    grant();
    auto extension = connect_extension({"tribunal.jus.br"});
    auto started = Clock::now();
    // The request is read and then left unanswered, so the delay comes from the reply deadline and
    // not from a peer that never saw the command.
    auto outcome = run("browser.scroll", Json::object(), [&] { ASSERT_TRUE(extension.next().has_value()); });
    // The clock starts before the call, so at least the configured 400 ms must pass. The message
    // is fixed text and names 12 s whatever the deadline is.
    EXPECT_GE(Clock::now() - started, 400ms);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), (BridgeFailure{"browser_unavailable",
                                              "A extensão do navegador não respondeu em 12 s — nenhuma ação do browser "
                                              "pode ser assumida como concluída. Verifique o Chrome/Edge e a ponte."}));
    EXPECT_FALSE(bridge.extension_connected());
    EXPECT_TRUE(extension.closed());

    // The second call fails with a different message: the silent extension was dropped, so there
    // is no peer left to wait for.
    auto after = bridge.execute("browser.scroll", Json::object());
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error().message, unavailable_prefix + "nenhuma extensão conectada ao socket. Carregue a extensão do "
                                                          "Norvalesk no Chrome/Edge e registre a ponte no app "
                                                          "(README-browser.md). As ferramentas do desktop continuam "
                                                          "funcionando.");
}

TEST_F(BrowserBridgeTest, AnExtensionThatHangsUpOrSendsGarbageIsForgotten) {
    grant();
    struct Case {
        const char* name;
        std::function<void(Extension&)> misbehave;
    };
    const std::vector<Case> cases = {
        {"hangs up", [](Extension& extension) { extension.fd.reset(); }},
        {"oversized frame",
         [](Extension& extension) {
             // Only the header is sent, announcing one byte more than the limit. The bridge must
             // refuse on the length alone, since the payload never follows.
             auto header = encode_length(max_read_frame_bytes + 1);
             ASSERT_EQ(::send(extension.fd.get(), header.data(), 4, MSG_NOSIGNAL), 4);
         }},
        {"not JSON", [](Extension& extension) { (void)write_payload(extension.fd.get(), "{oops"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new extension because the previous one was dropped. The grant belongs
        // to the channel and outlives it, so every newcomer is pushed the same domain.
        auto extension = connect_extension({"tribunal.jus.br"});
        auto outcome = run("browser.type", Json{{"text", "x"}}, [&] {
            ASSERT_TRUE(extension.next().has_value());
            c.misbehave(extension);
        });
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().code, "browser_unavailable");
        // Only the start of the message is compared, as in all three rows the same text about the
        // closed channel must lead it.
        EXPECT_EQ(outcome.error().message.rfind(unavailable_prefix + "o canal com a extensão fechou.", 0), 0u)
            << outcome.error().message;
        EXPECT_FALSE(bridge.extension_connected());
    }
}

TEST_F(BrowserBridgeTest, AReplyNestedTooDeepIsRefusedAndTheNextExtensionIsServed) {
    grant();
    auto extension = connect_extension({"tribunal.jus.br"});
    auto outcome = run("browser.read_page", Json{{"tab", 1}}, [&] {
        auto request = extension.next().value();
        // The reply is assembled as text and sent as a raw payload. It has the right id and ok set
        // to true, so its 200,000 nested arrays are the only reason to refuse it, and a parser
        // recursing once per level could run out of stack.
        auto reply = R"({"id":")" + request["id"].get<std::string>() + R"(","ok":true,"result":)" +
                     nested_arrays(200'000) + "}";
        ASSERT_TRUE(write_payload(extension.fd.get(), reply).has_value());
    });
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, "browser_unavailable");
    EXPECT_EQ(outcome.error().message.rfind(unavailable_prefix + "o canal com a extensão fechou.", 0), 0u)
        << outcome.error().message;
    EXPECT_FALSE(bridge.extension_connected());
    EXPECT_TRUE(extension.closed());

    // A full round trip with a new peer shows that the deep reply harmed neither the process nor
    // the accepting thread.
    auto again = connect_extension({"tribunal.jus.br"});
    auto read = run("browser.read_page", Json{{"tab", 1}}, [&] {
        auto request = again.next().value();
        again.send(Json{{"id", request["id"]}, {"ok", true}, {"result", {{"title", "Processo"}}}});
    });
    EXPECT_EQ(read, (Outcome<Json>(Json{{"title", "Processo"}})));
}

TEST_F(BrowserBridgeTest, StopClosesTheExtensionAndRemovesTheSocket) {
    grant();
    auto extension = connect_extension({"tribunal.jus.br"});
    bridge.stop();
    EXPECT_TRUE(extension.closed());
    // symlink_status looks at the name itself, so even a dangling link left in place would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket_path())));
    EXPECT_FALSE(connect_unix(socket_path()).has_value());
    auto outcome = bridge.execute("browser.tabs", Json::object());
    ASSERT_FALSE(outcome.has_value());
    // The code is "browser_unavailable" and not "no_grant", which shows that stopping leaves the
    // grant alone.
    EXPECT_EQ(outcome.error().code, "browser_unavailable");
    bridge.stop(); // twice changes nothing

    // A restart keeps the channel's grant and the request numbers.
    EXPECT_EQ(bridge.start().value()["status"], "listening");
    auto again = connect_extension({"tribunal.jus.br"});
    auto got = run("browser.tabs", Json::object(), [&] {
        auto request = again.next().value();
        // The call made while stopped took no number, so the first request that is really sent is
        // "b1". The next is "b2".
        EXPECT_EQ(request["id"], "b1");
        again.send(Json{{"id", "b1"}, {"ok", true}, {"result", 1}});
    });
    EXPECT_EQ(got.value(), Json(1));
    got = run("browser.tabs", Json::object(), [&] {
        auto request = again.next().value();
        EXPECT_EQ(request["id"], "b2");
        again.send(Json{{"id", "b2"}, {"ok", true}});
    });
    EXPECT_TRUE(got.has_value());
}

// The bridge is built without a folder or a start, so stop has no thread to join and no socket to
// remove. The destructor then runs on the same never-started state.
TEST(BrowserBridgeStop, BeforeAnyStartDoesNothing) {
    std::atomic<std::uint64_t> generation{0};
    BridgeOptions options;
    options.channel_generation = &generation;
    BrowserBridge bridge(options);
    bridge.stop();
    EXPECT_FALSE(bridge.extension_connected());
    EXPECT_EQ(bridge.session_state(), SessionState::NoSession);
}

TEST(KnownBrowserTool, KnowsExactlyTheSix) {
    for (const char* tool : {"browser.tabs", "browser.read_page", "browser.navigate", "browser.click", "browser.type",
                             "browser.scroll"})
        EXPECT_TRUE(known_browser_tool(tool)) << tool;
    // These are near misses: the bare prefix, the name used for scope pushes, another case, a
    // trailing space and a desktop tool. Accepting a mere "browser." prefix would let the first
    // two through.
    for (const char* tool : {"browser.", "browser.scope", "Browser.tabs", "browser.tabs ", "window.list"})
        EXPECT_FALSE(known_browser_tool(tool)) << tool;
}

} // namespace
} // namespace norvalesk::gate::computer::browser_bridge
