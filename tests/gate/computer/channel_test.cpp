// The command channel against a real WebSocket server on loopback, plain and over TLS.
#include "gate/computer/channel.hpp"

#include "fake_desktop.hpp"
#include "fakes/fake_application.hpp"
#include "fakes/nested_json.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"
#include "gate/computer/browser_bridge.hpp"
#include "gate/computer/browser_bridge_fd.hpp"
#include "gate/computer/browser_bridge_files.hpp"
#include "gate/computer/frame_codec.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <latch>
#include <list>
#include <thread>

namespace norvalesk::gate::computer::channel {
namespace {

using norvalesk::testing::nested_arrays;

// The generation counter every channel of this binary counts on; it outlives their threads.
std::atomic<std::uint64_t> GENERATION{0};

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Events reach the test from the channel thread.
class RecordingApplication : public norvalesk::testing::FakeApplication {
public:
    // The payload is moved in and converted to Json, so tests compare it without regard to key
    // order. The notification wakes wait_events, which counts again under the same mutex.
    void emit(std::string_view event, OrderedJson payload) override {
        std::scoped_lock lock(m_mutex);
        m_events.emplace_back(std::string(event), Json(std::move(payload)));
        m_changed.notify_all();
    }
    // Waits until at least `count` events arrived; returns all of them.
    std::vector<std::pair<std::string, Json>> wait_events(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(m_mutex);
        // The wait's result is dropped: on a timeout the caller gets however many events there
        // are, perhaps none. That is why callers assert the size before they index the list.
        m_changed.wait_for(lock, limit, [&] { return m_events.size() >= count; });
        return m_events;
    }
    // Takes a snapshot without waiting, for tests that have already given a late event time to
    // show up and want to see that none did.
    std::vector<std::pair<std::string, Json>> events_now() {
        std::scoped_lock lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, Json>> m_events;
};

// A test CA and a certificate for localhost, made once per run with the openssl command.
struct TestCertificates {
    // The client is pointed at ca through SSL_CERT_FILE, while a StandInService in TLS mode loads
    // cert and key. All three files lie in folder.
    std::filesystem::path folder;
    std::filesystem::path ca;
    std::filesystem::path cert;
    std::filesystem::path key;
};

const TestCertificates& certificates() {
    // The static's initialiser runs on the first call, and a concurrent caller waits for it. If it
    // throws, the static stays unset and the next call tries again.
    static TestCertificates made = [] {
        TestCertificates out;
        // The process id keeps two test binaries that run at the same time from writing over each
        // other's keys.
        out.folder = std::filesystem::temp_directory_path() / ("norvalesk-channel-ca-" + std::to_string(::getpid()));
        std::filesystem::create_directories(out.folder);
        out.ca = out.folder / "ca.pem";
        out.cert = out.folder / "server.pem";
        out.key = out.folder / "server.key";
        // The certificate is valid for the name localhost and for 127.0.0.1. The stream is a
        // temporary that closes at the end of this statement, so the file is complete before
        // openssl reads it.
        std::ofstream(out.folder / "ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        auto dir = out.folder.string();
        // Three openssl runs: a self-signed CA, a key with a signing request for the server, and
        // the CA's signature over that request with the names from ext.cnf. They are joined with
        // &&, so the first one that fails decides the exit status tested below.
        std::string script = "cd '" + dir +
                             "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                             "-subj '/CN=Norvalesk Test CA' 2>/dev/null"
                             " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
                             "-subj '/CN=localhost' 2>/dev/null"
                             " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                             "-out server.pem -days 2 -extfile ext.cnf 2>/dev/null";
        if (std::system(script.c_str()) != 0) throw std::runtime_error("openssl could not make the test CA");
        return out;
    }();
    return made;
}

enum class Tls { Off, On };

// Builds a close reason with both a code and a text, as the constructor used here takes the code
// alone.
websocket::close_reason close_with(std::uint16_t code, std::string_view text) {
    websocket::close_reason reason(code);
    reason.reason = std::string(text);
    return reason;
}

// One accepted connection of the stand-in service, driven synchronously by the test's script.
class Peer {
public:
    // Exactly one of m_plain and m_secure is set here and it stays that way. The methods that
    // serve both kinds of connection branch on m_secure.
    Peer(tcp::socket socket, ssl::context* tls) {
        timeval timeout{5, 0}; // a test that waits for a frame that never comes fails instead of hanging
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (tls) m_secure = std::make_unique<websocket::stream<beast::ssl_stream<tcp::socket>>>(std::move(socket), *tls);
        else m_plain = std::make_unique<websocket::stream<tcp::socket>>(std::move(socket));
    }

    // Reads the upgrade request; answers 101, or the given refusal status.
    void handshake(std::vector<std::pair<std::string, std::string>>& headers, std::string& target, unsigned refuse) {
        // The TLS handshake has to finish first, because the upgrade request travels inside the
        // encrypted stream.
        if (m_secure) m_secure->next_layer().handshake(ssl::stream_base::server);
        // The request is read here rather than by accept(), so that its headers can be recorded
        // and the upgrade can be turned down with a plain HTTP status.
        http::request<http::string_body> request;
        beast::flat_buffer buffer;
        if (m_secure) http::read(m_secure->next_layer(), buffer, request);
        else http::read(m_plain->next_layer(), buffer, request);
        // Fields are stored in the order they arrive, which lets a test check the order as well as
        // the names and the count.
        for (const auto& field : request) headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        target = std::string(request.target());
        // Zero means accept. Any other value is sent back as the HTTP status, and no WebSocket
        // session begins.
        if (refuse) {
            http::response<http::string_body> response{static_cast<http::status>(refuse), 11};
            response.body() = "no";
            response.prepare_payload();
            if (m_secure) http::write(m_secure->next_layer(), response);
            else http::write(m_plain->next_layer(), response);
            return;
        }
        // This overload completes the upgrade from the request already parsed above. The one
        // without a request would wait on the socket for another.
        if (m_secure) m_secure->accept(request);
        else m_plain->accept(request);
    }

    // Returns one whole message. A close frame or a socket error throws, which ends the script and
    // lands in StandInService::failure.
    std::string read() {
        beast::flat_buffer buffer;
        if (m_secure) m_secure->read(buffer);
        else m_plain->read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
    // Whether the client dropped the connection (read fails without a frame).
    bool read_fails() {
        // Beast reports a received close frame as an error from read too, so true covers both a
        // closing handshake and a socket that just went away. A message that does arrive gives
        // false.
        try {
            beast::flat_buffer buffer;
            if (m_secure) m_secure->read(buffer);
            else m_plain->read(buffer);
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }
    void send(const std::string& text) {
        if (m_secure) m_secure->write(net::buffer(text));
        else m_plain->write(net::buffer(text));
    }
    // For plain connections only, since it uses m_plain directly. Text mode is put back at the end
    // because the setting sticks to the stream and would turn every later send into a binary
    // message.
    void send_binary(const std::string& bytes) {
        m_plain->binary(true);
        m_plain->write(net::buffer(bytes));
        m_plain->text(true);
    }
    // Beast's synchronous close sends the close frame and then reads until the client's own close
    // frame arrives, so a script that ends with it leaves after the closing handshake.
    void close(websocket::close_reason reason) {
        if (m_secure) m_secure->close(reason);
        else m_plain->close(reason);
    }
    // Reaches below the WebSocket framing, on plain connections only, so that a test can write a
    // broken frame or drop the socket without a close frame.
    tcp::socket& raw() { return m_plain->next_layer(); }

private:
    std::unique_ptr<websocket::stream<tcp::socket>> m_plain;
    std::unique_ptr<websocket::stream<beast::ssl_stream<tcp::socket>>> m_secure;
};

// Listens on loopback and serves a single connection on its own thread: accept, handshake, then
// the script, unless the upgrade is refused. A test builds it, starts a channel at url(), waits
// for finished() and only then reads what was recorded.
class StandInService {
public:
    using Script = std::function<void(Peer&)>;

    // Port 0 lets the system pick a free port, which url() reads back. The acceptor already
    // listens when the constructor returns, so a client may connect before the thread reaches
    // accept.
    explicit StandInService(Script script, Tls tls = Tls::Off, unsigned refuse = 0)
        : m_acceptor(m_io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)), m_tls_mode(tls) {
        if (tls == Tls::On) {
            m_tls.use_certificate_chain_file(certificates().cert.string());
            m_tls.use_private_key_file(certificates().key.string(), ssl::context::pem);
        }
        // Started last, when the acceptor and the TLS context that it uses are ready.
        m_thread = std::thread([this, script = std::move(script), refuse] {
            try {
                auto socket = m_acceptor.accept();
                Peer peer(std::move(socket), m_tls_mode == Tls::On ? &m_tls : nullptr);
                peer.handshake(headers, target, refuse);
                if (!refuse) script(peer);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            // Reached on success and after an exception alike, so finished() tells that the script
            // is over, not that it went well.
            done.count_down();
        });
    }
    // The join keeps the thread from outliving these members and the test's local variables, which
    // scripts capture by reference.
    ~StandInService() {
        m_acceptor.close();
        if (m_thread.joinable()) m_thread.join();
    }

    // The host is a parameter because a TLS test has to ask for localhost, while the plain default
    // uses the address itself.
    std::string url(std::string_view scheme = "ws", std::string_view host = "127.0.0.1") const {
        return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(m_acceptor.local_endpoint().port()) +
               "/desktop/channel?v=1";
    }
    bool finished(std::chrono::milliseconds limit = 8s) { return done.try_wait() || wait_done(limit); }

    // These are filled in by the service thread without a lock. A test may read them once
    // finished() has returned true, as the latch orders the writes before the reads.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string target;
    std::string failure;
    std::latch done{1};

private:
    // std::latch has no wait with a time limit, so this polls every 10ms until the deadline.
    bool wait_done(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (done.try_wait()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Declared before the acceptor, which is built from it: members are initialised in the order
    // of declaration.
    net::io_context m_io;
    tcp::acceptor m_acceptor;
    Tls m_tls_mode;
    ssl::context m_tls{ssl::context::tls_server};
    std::thread m_thread;
};

// A lane whose "browser.slow" blocks until released and whose "browser.boom" throws.
class ScriptedLane : public testing::FakeLane {
public:
    Outcome<Json> execute(const std::string& tool, const Json& args) override {
        // A promise gives out its future only once, so one lane can run browser.slow a single
        // time. A second run would throw here instead of waiting.
        if (tool == "browser.slow") release.get_future().wait();
        if (tool == "browser.boom") throw std::runtime_error("boom");
        return FakeLane::execute(tool, args);
    }
    std::promise<void> release;
};

// Channel threads are detached: the applications they emit into live until the process ends.
RecordingApplication& fresh_app() {
    static std::mutex mutex;
    // A list never moves its elements, so references handed out earlier stay valid while later
    // tests add more applications.
    static std::list<RecordingApplication> apps;
    std::scoped_lock lock(mutex);
    return apps.emplace_back();
}

// Each test gets its own application, backend, accessibility fake and lane, whereas GENERATION is
// shared by the whole binary. Tests that need several channels call start_with themselves, with
// one fresh_app() for each, so that the events of one cannot be mistaken for those of another.
class ChannelTest : public ::testing::Test {
protected:
    void start(const std::string& url, std::string token = "tok", std::optional<std::string> user = std::nullopt,
               std::optional<std::string> organization = std::nullopt) {
        start_with(app, GENERATION, ConnectRequest{url, std::move(token), std::move(user), std::move(organization)},
                   Services{backend, ax, lane}, Timing{100ms, 2000ms});
    }
    // Also checks the event's name, so a test that compares only the status still notices an event
    // of another kind.
    static std::string status(const std::pair<std::string, Json>& event) {
        EXPECT_EQ(event.first, "computer-channel");
        return event.second["status"].get<std::string>();
    }

    // Waits until the process runs no more threads than `at_most` (a channel's thread is detached:
    // this is how a test sees it end); false when some still run after `limit`.
    static bool threads_end(std::size_t at_most, std::chrono::milliseconds limit = 5s) {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The count is checked before the clock, so even a limit of zero looks once.
            if (thread_count() <= at_most) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(10ms);
        }
    }
    static std::size_t thread_count() {
        // Linux lists one entry per thread of the process in this folder. The count includes the
        // test's own thread and that of any StandInService still running.
        auto tasks = std::filesystem::directory_iterator("/proc/self/task");
        return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
    }

    RecordingApplication& app = fresh_app();
    std::shared_ptr<testing::FakeBackend> backend = std::make_shared<testing::FakeBackend>();
    std::shared_ptr<testing::FakeAccessibility> ax = std::make_shared<testing::FakeAccessibility>();
    std::shared_ptr<ScriptedLane> lane = std::make_shared<ScriptedLane>();
};

TEST_F(ChannelTest, UpgradeCarriesExactlyTheHeadersOfTheRequest) {
    StandInService service([](Peer& peer) { peer.close(websocket::close_code::normal); });
    auto url = service.url();
    // Puts a user name and password into the address. The checks below expect them neither in the
    // Host header nor in place of the bearer token.
    url.insert(url.find("127.0.0.1"), "user:senha@");
    start(url, "tok", "u1", "o1");
    ASSERT_TRUE(service.finished());
    ASSERT_EQ(service.headers.size(), 8u) << service.failure;
    const std::vector<std::string> names{"host", "connection", "upgrade", "sec-websocket-version", "sec-websocket-key",
                                         "authorization", "x-dev-user-id", "x-dev-organization-id"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(service.headers[i].first, names[i]);
    EXPECT_EQ(service.headers[0].second, service.url().substr(5, service.url().find('/', 5) - 5));
    EXPECT_EQ(service.headers[1].second, "Upgrade");
    // The key is 16 random bytes in base64: six groups of four characters, 24 in all.
    EXPECT_EQ(service.headers[4].second.size(), 24u);
    EXPECT_EQ(service.headers[5].second, "Bearer tok");
    EXPECT_EQ(service.headers[6].second, "u1");
    EXPECT_EQ(service.target, "/desktop/channel?v=1");
    // The first event is "open" and the second comes from the close in the script.
    auto events = app.wait_events(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second, (Json{{"detail", Json::object()}, {"status", "open"}}));
}

TEST_F(ChannelTest, EmptyCredentialsSendNoOptionalHeaders) {
    StandInService service([](Peer& peer) { peer.close(websocket::close_code::normal); });
    start(service.url(), "", "", std::nullopt);
    ASSERT_TRUE(service.finished());
    // The eight headers of the full request less the three optional ones. An empty token and an
    // empty user count as absent, just like the missing organization.
    EXPECT_EQ(service.headers.size(), 5u);
}

TEST_F(ChannelTest, RequestsAnswersReplaysAndDrops) {
    std::vector<std::string> answers;
    StandInService service([&](Peer& peer) {
        peer.send(R"({"id":"a","tool":"session.resume","args":{}})");
        answers.push_back(peer.read());
        peer.send(R"({"id":"a","tool":"session.pause"})"); // replayed: the stored answer, the tool does not run
        answers.push_back(peer.read());
        // This message and the three after it get no answer: text that is not JSON, JSON that is
        // not an object, an id that is not a string, and a binary frame. The next read must
        // therefore return the answer to "b"; an answer to any of the four would take its place
        // and shift all that follow.
        peer.send("not json");
        peer.send("[1,2]");
        peer.send(R"({"id":5,"tool":"session.pause"})");
        peer.send_binary(R"({"id":"bin","tool":"session.pause"})");
        // A request with an id but no tool is still answered. It counts as an unknown tool with an
        // empty name, which is why the expected message ends right after the colon.
        peer.send(R"({"id":"b"})");
        answers.push_back(peer.read());
        peer.send(R"({"id":"c","tool":"browser.echo"})");
        answers.push_back(peer.read());
        // Differs from "c" in that args is present but null. The lane must see the difference: a
        // missing args arrives as an empty object, while a null one stays null.
        peer.send(R"({"id":"d","tool":"browser.echo","args":null})");
        answers.push_back(peer.read());
        peer.close(close_with(1000, "tchau"));
    });
    start(service.url());
    ASSERT_TRUE(service.finished());
    ASSERT_EQ(answers.size(), 5u) << service.failure;
    EXPECT_EQ(answers[0], R"({"id":"a","ok":true,"result":{"session":"active"}})");
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(answers[2],
              R"({"error":{"code":"unknown_tool","message":"Ferramenta desconhecida no executor local: "},"id":"b","ok":false})");
    EXPECT_EQ(answers[3], R"({"id":"c","ok":true,"result":{"from":"bridge","tool":"browser.echo"}})");
    auto executed = lane->executed_now();
    ASSERT_EQ(executed.size(), 2u);
    EXPECT_EQ(executed[0].second, Json::object());
    EXPECT_TRUE(executed[1].second.is_null());
    auto noted = lane->noted_now();
    ASSERT_EQ(noted.size(), 1u); // only the resume ran; the replay did not
    EXPECT_EQ(noted[0].first, "session.resume");
    EXPECT_EQ(lane->noted_generations_now(), lane->opened_now()); // credited to the connection it came over
    auto events = app.wait_events(2);
    ASSERT_EQ(events.size(), 2u);
    // The code is the peer's own, but the reason is the channel's fixed text and not the one the
    // peer sent.
    EXPECT_EQ(events[1].second, (Json{{"detail", {{"code", 1000}, {"reason", "server closed"}}}, {"status", "closed"}}));
}

TEST_F(ChannelTest, ArgumentsNestedTooDeepAreAnsweredAndTheChannelGoesOn) {
    std::vector<std::string> answers;
    StandInService service([&](Peer& peer) {
        // The nesting is far beyond the 512 levels that the answer names. The id must still be
        // found in such a message, or the peer would get no answer it could match to its request.
        peer.send(R"({"id":"deep","tool":"browser.echo","args":)" + nested_arrays(200'000) + "}");
        answers.push_back(peer.read());
        // Without the deep args this request would be fine on its own. Getting the first refusal
        // back shows that refusals are stored under their id like other answers.
        peer.send(R"({"id":"deep","tool":"browser.echo"})"); // replayed from the cache
        answers.push_back(peer.read());
        peer.send(R"({"id":"next","tool":"browser.echo","args":{"n":1}})");
        answers.push_back(peer.read());
        peer.close(close_with(1000, "tchau"));
    });
    start(service.url());
    ASSERT_TRUE(service.finished());
    ASSERT_EQ(answers.size(), 3u) << service.failure;
    EXPECT_EQ(answers[0], R"({"error":{"code":"invalid_arguments","message":"A mensagem do canal passa de 512 níveis )"
                          R"(de aninhamento; nada foi executado."},"id":"deep","ok":false})");
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(answers[2], R"({"id":"next","ok":true,"result":{"from":"bridge","tool":"browser.echo"}})");
    // Only the later request reached the lane.
    auto executed = lane->executed_now();
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0].second, (Json{{"n", 1}}));
}

TEST_F(ChannelTest, ARunningIdIsIgnoredAndWaitingRequestsRunInOrder) {
    std::vector<std::string> answers;
    StandInService service([&](Peer& peer) {
        // Keeps the executor busy until the promise is set. The second "s" then arrives while the
        // first runs, and the second "q1" while the first still waits; both must be dropped
        // without an answer.
        peer.send(R"({"id":"s","tool":"browser.slow"})");
        peer.send(R"({"id":"s","tool":"browser.slow"})");
        peer.send(R"({"id":"q1","tool":"session.pause"})");
        peer.send(R"({"id":"q2","tool":"session.resume"})");
        peer.send(R"({"id":"q1","tool":"session.resume"})");
        // Gives the channel time to take in all five frames while browser.slow still blocks. If
        // the release came earlier, the second "s" could find a finished answer and be replayed,
        // which would add an answer to the list.
        std::this_thread::sleep_for(200ms);
        lane->release.set_value();
        // Five requests, three answers: "s", "q1" and "q2", in the order they were sent.
        for (int i = 0; i < 3; ++i) answers.push_back(peer.read());
        // A fresh id as a marker: if a dropped duplicate had been answered after all, that answer
        // would be read here instead of the one for "z".
        peer.send(R"({"id":"z","tool":"nothing"})");
        answers.push_back(peer.read());
        peer.close(websocket::close_code::normal);
    });
    start(service.url());
    ASSERT_TRUE(service.finished());
    ASSERT_EQ(answers.size(), 4u) << service.failure;
    EXPECT_TRUE(answers[0].starts_with(R"({"id":"s","ok":true)"));
    // "paused" comes from the first "q1". The duplicate asked for session.resume and would have
    // said "active".
    EXPECT_EQ(answers[1], R"({"id":"q1","ok":true,"result":{"session":"paused"}})");
    EXPECT_EQ(answers[2], R"({"id":"q2","ok":true,"result":{"session":"active"}})");
    EXPECT_TRUE(answers[3].find(R"("id":"z")") != std::string::npos);
}

TEST_F(ChannelTest, TheCacheHoldsSixtyFourAnswers) {
    StandInService service([&](Peer& peer) {
        // Waits for each answer before the next request goes out, so the answers enter the cache
        // in the order of the calls.
        auto request = [&](const std::string& id) {
            peer.send(R"({"id":")" + id + R"(","tool":"browser.echo"})");
            return peer.read();
        };
        auto first = request("first");
        for (int i = 0; i < 63; ++i) request("n" + std::to_string(i));
        EXPECT_EQ(request("first"), first); // still one of the latest 64
        // "first" and n0 to n62 make 64 runs. The replay just above did not add one.
        EXPECT_EQ(lane->executed_now().size(), 64u);
        // The 65th distinct id pushes out the oldest answer. That is "first", even though it was
        // replayed a moment ago, so a replay does not renew an answer's place.
        request("n63");
        EXPECT_EQ(request("first"), first); // pushed out: it runs again, to the same answer
        // 64 runs, one for n63 and one for the repeated "first" give 66. Had the replay renewed
        // its place, "first" would still be stored and the count would be 65.
        EXPECT_EQ(lane->executed_now().size(), 66u);
        peer.close(websocket::close_code::normal);
    });
    start(service.url());
    ASSERT_TRUE(service.finished());
    // An exception in the script would skip the expectations after it, so an empty failure is what
    // shows that all of them were reached.
    EXPECT_EQ(service.failure, "");
}

TEST_F(ChannelTest, AFaultingBodyLeavesTheExecutorUnusable) {
    std::vector<std::string> answers;
    StandInService service([&](Peer& peer) {
        peer.send(R"({"id":"1","tool":"browser.boom"})");
        answers.push_back(peer.read());
        // session.resume normally succeeds, as other tests here show. Its refusal shows that the
        // fault in one body also affects later requests on the same connection, whatever their
        // tool.
        peer.send(R"({"id":"2","tool":"session.resume"})");
        answers.push_back(peer.read());
        peer.close(websocket::close_code::normal);
    });
    start(service.url());
    ASSERT_TRUE(service.finished());
    ASSERT_EQ(answers.size(), 2u) << service.failure;
    // The exception's own text, "boom", does not reach the peer; a fixed message stands in its
    // place.
    EXPECT_EQ(answers[0], R"({"error":{"code":"desktop_error","message":"o executor falhou"},"id":"1","ok":false})");
    EXPECT_EQ(answers[1], R"({"error":{"code":"desktop_error","message":"executor indisponível"},"id":"2","ok":false})");
}

TEST_F(ChannelTest, HowThePeerEndsTheConnection) {
    struct Case {
        std::function<void(Peer&)> end;
        Json event;
    };
    // Three endings that the event keeps apart: code 4001 gives "superseded" with the code alone,
    // a close frame without a code gives a null code, and a socket dropped without a close frame
    // gives no code key at all.
    const std::vector<Case> cases{
        {[](Peer& peer) { peer.close(close_with(4001, "outra")); },
         Json{{"detail", {{"code", 4001}}}, {"status", "superseded"}}},
        {[](Peer& peer) { peer.close(websocket::close_reason(websocket::close_code::none)); },
         Json{{"detail", {{"code", nullptr}, {"reason", "server closed"}}}, {"status", "closed"}}},
        {[](Peer& peer) { peer.raw().close(); }, Json{{"detail", {{"reason", "server closed"}}}, {"status", "closed"}}},
    };
    // All rounds share the fixture's lane, which is what lets the count after the loop cover the
    // three connections together.
    for (const auto& c : cases) {
        RecordingApplication& local = fresh_app();
        StandInService service(c.end);
        start_with(local, GENERATION, ConnectRequest{service.url(), "", {}, {}},
                   Services{backend, ax, lane}, Timing{100ms, 2000ms});
        ASSERT_TRUE(service.finished());
        auto events = local.wait_events(2);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].second, c.event);
    }
    EXPECT_EQ(lane->ended_now().size(), 3u); // the bridge forgets each connection's grant
}

TEST_F(ChannelTest, StopEndsAnIdleOrStalledConnectionSilently) {
    // The idle round waits between frames and the stalled one in the middle of a frame. A stop has
    // to get through in both.
    for (bool stall : {false, true}) {
        RecordingApplication& local = fresh_app();
        bool dropped = false;
        StandInService service([&](Peer& peer) {
            // The second byte announces a length of two bytes and only one follows, so the client
            // is left waiting for the rest of the header. The explicit size of 3 gives exactly
            // these bytes.
            if (stall) net::write(peer.raw(), net::buffer(std::string("\x81\x7e\x01", 3))); // half a frame header
            local.wait_events(1); // stop only once the channel is open
            // Moves the shared counter past the number this channel was started under, which is
            // how a channel learns that it is outdated.
            GENERATION.fetch_add(1);
            dropped = peer.read_fails();
        });
        start_with(local, GENERATION, ConnectRequest{service.url(), "", {}, {}},
                   Services{backend, ax, lane}, Timing{100ms, 2000ms});
        ASSERT_TRUE(service.finished());
        EXPECT_TRUE(dropped);
        // Leaves time for a late "closed" event, so that the count below means there was none and
        // not merely that it had not come yet.
        std::this_thread::sleep_for(150ms);
        auto events = local.events_now();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(status(events[0]), "open");
    }
}

TEST_F(ChannelTest, ARefusedUpgradeReportsTheHttpStatus) {
    // The script is empty because a refused upgrade never gets as far as running it.
    StandInService service([](Peer&) {}, Tls::Off, 401);
    start(service.url());
    auto events = app.wait_events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, (Json{{"detail", {{"reason", "connect: http 401"}}}, {"status", "closed"}}));
}

TEST_F(ChannelTest, AddressesThatNeverConnect) {
    struct Case {
        std::string url;
        std::string token;
        std::string reason_prefix;
    };
    // Only the start of each reason is compared, since the rest may be text from the system or a
    // library. The second and the last case name the same port, yet the token with a line break
    // fails as "handshake: " and not as "connect: ", so it is turned down before a connection is
    // tried.
    const std::vector<Case> cases{
        {"desktop/channel", "", "handshake: "},
        {"ws://127.0.0.1:1/x", "a\r\nInjected: 1", "handshake: "},
        {"http://127.0.0.1:1/x", "", "connect: esquema de endereço não suportado: http"},
        {"ws://service.example/desktop/channel", "", "connect: ws:// sem TLS só é aceito em loopback; use wss://"},
        {"ws://127.0.0.1:1/desktop/channel", "", "connect: "},
    };
    for (const auto& c : cases) {
        RecordingApplication& local = fresh_app();
        start_with(local, GENERATION, ConnectRequest{c.url, c.token, {}, {}},
                   Services{backend, ax, lane}, Timing{100ms, 2000ms});
        auto events = local.wait_events(1);
        ASSERT_EQ(events.size(), 1u) << c.url;
        EXPECT_EQ(status(events[0]), "closed");
        auto reason = events[0].second["detail"]["reason"].get<std::string>();
        EXPECT_TRUE(reason.starts_with(c.reason_prefix)) << reason;
        // Whatever follows the prefix is limited to 400 bytes, so a long system or library message
        // cannot swell the event.
        EXPECT_LE(reason.size(), c.reason_prefix.size() + 400);
    }
}

TEST_F(ChannelTest, AnUnansweredUpgradeTimesOutOrEndsSilentlyWhenOutdated) {
    net::io_context io;
    // Listens but never accepts. The system completes the TCP connection on its own, so the client
    // gets as far as sending its upgrade and then waits for an answer that does not come.
    tcp::acceptor silent(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    auto url = "ws://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/desktop/channel";

    RecordingApplication& timed = fresh_app();
    start_with(timed, GENERATION, ConnectRequest{url, "", {}, {}}, Services{backend, ax, lane}, Timing{100ms, 400ms});
    auto events = timed.wait_events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second["detail"]["reason"], "connect: tempo esgotado ao conectar");

    RecordingApplication& outdated = fresh_app();
    start_with(outdated, GENERATION, ConnectRequest{url, "", {}, {}},
               Services{backend, ax, lane}, Timing{100ms, 1000ms});
    // Lets the channel get into its wait for the answer before the counter moves on.
    std::this_thread::sleep_for(100ms);
    GENERATION.fetch_add(1);
    // By now 1600ms have passed since the start, longer than either duration given in Timing. The
    // empty list thus rules out a late timeout report as well as a "closed" event.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(outdated.events_now().empty());
}

TEST_F(ChannelTest, ASecondStartSupersedesTheFirstSilently) {
    std::atomic<bool> first_dropped = false;
    StandInService first([&](Peer& peer) { first_dropped = peer.read_fails(); });
    StandInService second([](Peer& peer) { peer.close(websocket::close_code::normal); });
    RecordingApplication& one = fresh_app();
    start_with(one, GENERATION, ConnectRequest{first.url(), "", {}, {}},
               Services{backend, ax, lane}, Timing{100ms, 2000ms});
    // The first channel must be open before the second starts. Otherwise it could be overtaken
    // while still connecting, which is a different path.
    ASSERT_EQ(one.wait_events(1).size(), 1u);
    RecordingApplication& two = fresh_app();
    // Nothing here touches GENERATION directly: starting the second channel has to be enough to
    // end the first.
    start_with(two, GENERATION, ConnectRequest{second.url(), "", {}, {}},
               Services{backend, ax, lane}, Timing{100ms, 2000ms});
    ASSERT_TRUE(first.finished());
    EXPECT_TRUE(first_dropped);
    // Still just the "open" event, although the peer has already seen the connection drop.
    EXPECT_EQ(one.events_now().size(), 1u);
    EXPECT_EQ(status(two.wait_events(1).at(0)), "open");
}

TEST_F(ChannelTest, TlsWithTheTestAuthority) {
    ::setenv("SSL_CERT_FILE", certificates().ca.string().c_str(), 1);
    // Taken before the service starts its thread, so both that one and the channel's have to end
    // before the count is back at this value.
    const auto threads_before = thread_count();
    std::string answer;
    StandInService service(
        [&](Peer& peer) {
            peer.send(R"({"id":"t","tool":"session.resume"})");
            answer = peer.read();
            peer.close(close_with(4001, ""));
        },
        Tls::On);
    // The name must match the certificate, which lists localhost among its names. The service
    // itself listens on 127.0.0.1.
    start(service.url("wss", "localhost"));
    ASSERT_TRUE(service.finished());
    EXPECT_EQ(answer, R"({"id":"t","ok":true,"result":{"session":"active"}})") << service.failure;
    auto events = app.wait_events(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(status(events[1]), "superseded");
    // The ended connection takes its thread, and the TLS state that thread holds, with it.
    EXPECT_TRUE(threads_end(threads_before)) << thread_count() << " threads still run, " << threads_before << " before";
}

TEST_F(ChannelTest, TlsRefusesAServerOutsideTheTrustStore) {
    ::setenv("SSL_CERT_FILE", (certificates().folder / "absent.pem").string().c_str(), 1);
    const auto threads_before = thread_count();
    // The script does nothing, as the client is expected to give up during the TLS handshake. The
    // exception this causes on the service side ends up in failure and is of no interest here.
    StandInService service([](Peer&) {}, Tls::On);
    start(service.url("wss", "localhost"));
    auto events = app.wait_events(1);
    ASSERT_EQ(events.size(), 1u);
    auto reason = events[0].second["detail"]["reason"].get<std::string>();
    EXPECT_TRUE(reason.starts_with("connect: ")) << reason;
    // Asks for the word itself, because a plain connection failure would begin with "connect: " as
    // well and would otherwise pass.
    EXPECT_NE(reason.find("certificate"), std::string::npos) << reason;
    EXPECT_TRUE(threads_end(threads_before)) << thread_count() << " threads still run, " << threads_before << " before";
    ::setenv("SSL_CERT_FILE", certificates().ca.string().c_str(), 1);
}

// The real bridge behind a lane that holds each session note until the test lets it go, as a pool
// thread that a loaded machine delays would.
class HeldNotes : public BrowserLane {
public:
    // Keeps a reference only, so the bridge has to outlive every channel that holds this lane.
    explicit HeldNotes(browser_bridge::BrowserBridge& bridge) : m_bridge(bridge) {}

    Outcome<Json> execute(const std::string& tool, const Json& args) override { return m_bridge.execute(tool, args); }
    void note_frame(std::uint64_t generation, const std::string& tool, const Json& args) override {
        // Signals that the note has arrived, then blocks until the test lets it go on to the
        // bridge. The three promises can each be used once, so a lane of this kind takes a single
        // note.
        reached.set_value();
        release_note.get_future().wait();
        m_bridge.note_frame(generation, tool, args);
        noted.set_value();
    }
    void connection_opened(std::uint64_t generation) override {
        // The bridge is told before the count goes up, so once wait_opened returns true the bridge
        // already knows the connection.
        m_bridge.connection_opened(generation);
        std::scoped_lock lock(m_mutex);
        ++m_opened;
        m_changed.notify_all();
    }
    void connection_ended(std::uint64_t generation) override { m_bridge.connection_ended(generation); }

    // Returns false if fewer than `count` connections opened within ten seconds.
    bool wait_opened(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_opened >= count; });
    }

    std::promise<void> reached;
    std::promise<void> release_note;
    std::promise<void> noted;

private:
    browser_bridge::BrowserBridge& m_bridge;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_opened = 0;
};

TEST_F(ChannelTest, AGrantThatFinishesAfterItsConnectionEndedGoesToNobody) {
    norvalesk::testing::TempFolder folder;
    // Set before the bridge is made, so that its socket and token end up in this test's folder.
    // Being declared earlier, the folder and the variable are also cleaned up after the bridge is
    // gone.
    norvalesk::testing::ScopedEnv env{std::string(browser_bridge::bridge_dir_variable), folder.path().string()};
    browser_bridge::BridgeOptions options;
    // The bridge and the channels have to count on the same counter, or the bridge could not tell
    // a grant of an ended connection from one of the current connection.
    options.channel_generation = &GENERATION;
    options.accept_poll = 20ms;
    browser_bridge::BrowserBridge bridge(options);
    ASSERT_TRUE(bridge.start().has_value());
    // The test plays the browser extension: it connects to the bridge's socket and sends the token
    // from the folder as its first frame.
    auto extension = browser_bridge::connect_unix(folder.path() / browser_bridge::socket_file_name);
    ASSERT_TRUE(extension.has_value()) << extension.error();
    ASSERT_TRUE(browser_bridge::write_frame(extension->get(), Json{{"token", *browser_bridge::read_token(folder.path())}})
                    .has_value());
    auto next_push = [&](std::chrono::milliseconds wait) {
        return browser_bridge::read_frame(extension->get(), browser_bridge::deadline_after(wait));
    };
    // This greeting has to be read away here. Left in the socket, it would be taken for a push of
    // the late grant further down.
    ASSERT_TRUE(next_push(5s).has_value()); // the empty scope every extension is greeted with
    auto held = std::make_shared<HeldNotes>(bridge);
    // Both futures are taken before a channel starts, so the channel's threads and the test never
    // reach for the same promise's future.
    auto reached = held->reached.get_future();
    auto noted = held->noted.get_future();

    StandInService first([&](Peer& peer) {
        peer.send(R"({"id":"g","tool":"session.update","args":{"scope":{"window_ids":[],"domains":["x.example"]}}})");
        // Closes the connection only once the grant is held inside note_frame, so it ends with the
        // grant begun but not yet passed to the bridge.
        reached.wait_for(10s);
        peer.close(websocket::close_code::normal);
    });
    RecordingApplication& first_app = fresh_app();
    start_with(first_app, GENERATION, ConnectRequest{first.url(), "", {}, {}}, Services{backend, ax, held},
               Timing{100ms, 2000ms});
    auto ended = first_app.wait_events(2, 10s);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(status(ended[1]), "closed");

    std::promise<void> second_done;
    // Holds the second connection open until the test has looked at the bridge, with ten seconds
    // as the upper limit.
    StandInService second([&](Peer&) { second_done.get_future().wait_for(10s); });
    RecordingApplication& second_app = fresh_app();
    start_with(second_app, GENERATION, ConnectRequest{second.url(), "", {}, {}}, Services{backend, ax, held},
               Timing{100ms, 2000ms});
    // Counts both connections. Only when the second has reached the bridge is there a current
    // connection that the late grant could wrongly be credited to.
    ASSERT_TRUE(held->wait_opened(2));

    // The grant of the first connection reaches the bridge now, carrying the number of a
    // connection that has ended. It must set neither a session nor a scope, although another
    // connection is open.
    held->release_note.set_value();
    ASSERT_EQ(noted.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(bridge.session_state(), browser_bridge::SessionState::NoSession);
    EXPECT_EQ(bridge.last_scope(), std::vector<std::string>{});
    // A push is written before the note returns, so one would already be waiting.
    auto push = next_push(200ms);
    // The message is built only when the expectation fails, which is exactly when push holds a
    // value that can be dumped.
    EXPECT_FALSE(push.has_value()) << push->dump();

    // The bridge outlives both connections: the second one's end reaches it before its "closed".
    second_done.set_value();
    EXPECT_TRUE(second.finished());
    auto second_events = second_app.wait_events(2, 10s);
    ASSERT_EQ(second_events.size(), 2u);
    EXPECT_EQ(status(second_events[1]), "closed");
}

} // namespace
} // namespace norvalesk::gate::computer::channel

namespace norvalesk::gate::computer::channel {
namespace {

// What a typing in window 1 that runs when the request arrives sees of it, and how soon.
TEST_F(ChannelTest, AStopPauseTakeOverEndOrNarrowedGrantInterruptsARunningTyping) {
    // An empty reason means that the typing must run on undisturbed.
    struct Case {
        const char* what;
        std::string frame; // empty: the lawyer stops the channel from the page
        std::optional<Interruption> reason;
    };
    // The grants are judged by window 1, where the typing runs. [1] keeps it, while [2] and []
    // take it away and give Narrowed. A null scope ends the session as a stop does. [2.5] is not a
    // valid grant, so the one from the setup stays in force and nothing is interrupted.
    const Case cases[] = {
        {"session.stop", R"({"id":"x","tool":"session.stop"})", Interruption::Stopped},
        {"session.pause", R"({"id":"x","tool":"session.pause"})", Interruption::Paused},
        {"a take-over", R"({"id":"x","tool":"session.pause","args":{"mode":"taken_over"}})", Interruption::TakenOver},
        {"a revoked grant", R"({"id":"x","tool":"session.update","args":{"scope":null}})", Interruption::Stopped},
        {"computer_channel_stop", "", Interruption::Stopped},
        {"a new grant", R"({"id":"x","tool":"session.update","args":{"scope":{"window_ids":[1]}}})", std::nullopt},
        {"a grant of another window", R"({"id":"x","tool":"session.update","args":{"scope":{"window_ids":[2]}}})",
         Interruption::Narrowed},
        {"a grant of nothing", R"({"id":"x","tool":"session.update","args":{"scope":{"window_ids":[]}}})",
         Interruption::Narrowed},
        {"an invalid grant", R"({"id":"x","tool":"session.update","args":{"scope":{"window_ids":[2.5]}}})",
         std::nullopt},
    };
    // A window 1 and a field named "Nome" in it, so that the window.list and find_element requests
    // below have something to find.
    backend->windows = {WindowInfo{"App", "app", "Janela", 4242, 1, Bounds{0, 0, 300, 200}, true}};
    ax->tree = {CapturedElement{"AXTextField", "Nome", std::nullopt, std::nullopt, 0, ElementFrame{10, 10, 100, 20}}};
    for (const auto& c : cases) {
        std::optional<Interruption> seen;
        std::chrono::steady_clock::duration waited{};
        std::chrono::steady_clock::time_point asked;
        // Runs in place of the real typing and watches the interrupt for window 1 every
        // millisecond, for at most one second. The next round replaces it, as it refers to this
        // round's variables.
        backend->on_type = [&](const ActionInterrupt& interrupt) {
            const auto until = std::chrono::steady_clock::now() + 1s;
            while (!interrupt.raised_for(1) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            // Asked once more after the loop: the value is the reason if one was raised, and stays
            // empty if the second ran out.
            seen = interrupt.raised_for(1);
            waited = std::chrono::steady_clock::now() - asked;
        };
        RecordingApplication& local = fresh_app();
        StandInService service([&](Peer& peer) {
            // The setup in the order the typing needs it: the grant for window 1, the list of
            // windows, then the search for the field that the typing names as element_ref 1. Each
            // answer is awaited before the next request.
            for (const char* frame : {R"({"id":"g","tool":"session.update","args":{"scope":{"window_ids":[1]}}})",
                                      R"({"id":"l","tool":"window.list"})",
                                      R"({"id":"f","tool":"find_element","args":{"window_id":1,"query":"nome"}})"}) {
                peer.send(frame);
                peer.read();
            }
            // Its answer is not awaited, because the typing must still be running when the next
            // request arrives.
            peer.send(R"({"id":"t","tool":"keyboard.type","args":{"element_ref":1,"text":"um texto longo"}})");
            // Gives the typing time to begin. It takes 100ms of the second that on_type watches,
            // which leaves about 900ms for the request to take effect.
            std::this_thread::sleep_for(100ms);
            // Set before the request is sent, so the measured time covers its whole way from the
            // peer to the running typing.
            asked = std::chrono::steady_clock::now();
            if (c.frame.empty()) {
                // Stands for a stop from the page. No request is sent and so no answer is due; the
                // peer just waits for the connection to drop.
                GENERATION.fetch_add(1);
                (void)peer.read_fails();
                return;
            }
            peer.send(c.frame);
            // Two answers are still due, one for the typing and one for the request that came
            // during it. Their order is left open.
            peer.read();
            peer.read();
            peer.close(websocket::close_code::normal);
        });
        start_with(local, GENERATION, ConnectRequest{service.url(), "", {}, {}},
                   Services{backend, ax, lane}, Timing{100ms, 2000ms});
        ASSERT_TRUE(service.finished()) << c.what;
        EXPECT_EQ(seen, c.reason) << c.what << ": " << service.failure;
        // Checked only where an interruption is expected. In the other cases on_type watches until
        // its second is over, so waited is about 900ms there.
        if (c.reason) EXPECT_LT(waited, 100ms) << c.what;
    }
}

} // namespace
} // namespace norvalesk::gate::computer::channel
