/*
 * Runs the local audio server against real sockets and a temporary folder tree, and checks what it
 * answers, what it refuses and how it behaves with slow, idle or too many clients. The fixture
 * starts a server on the scope folder and turns file paths into request targets; Client sends
 * hand-written HTTP and parses the replies. Port and token belong to one server run, so a test
 * that calls start_server with other options must ask for its targets afterwards. A few tests use
 * the file and path helpers directly, without HTTP.
 */
#include "shell/audio_asset_server.hpp"

#include "shell/audio_asset_content_type.hpp"
#include "shell/audio_asset_file.hpp"
#include "shell/audio_asset_scope.hpp"
#include "support/encoding.hpp"

#include "fakes/other_user_client.hpp"
#include "fakes/private_loopback.hpp"
#include "fakes/socket_table_flood.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace norvalesk::shell {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Every client operation has a deadline, so a server that blocks fails the test instead of hanging it.
constexpr auto client_deadline = 5s;

// A parsed answer that no longer depends on the parser or on the connection it came from.
struct Reply {
    unsigned status = 0;
    http::fields headers;
    std::string body;

    // A missing header gives a visible marker, so tables can expect its absence and tell it from
    // an empty value.
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string("<absent>") : std::string(found->value());
    }
};

// One connection that looks blocking to the tests. Sends and reads are started as asynchronous
// operations and run() drives them to completion, because the timeouts of a Beast stream apply to
// asynchronous operations only. A Client can send several requests in turn, which the keep-alive
// tests rely on.
class Client {
public:
    explicit Client(std::uint16_t port) : m_stream(m_io) {
        boost::system::error_code error;
        // Reported with EXPECT because the fatal ASSERT macros return from the function and cannot
        // be used in a constructor.
        m_stream.socket().connect({asio::ip::make_address_v4("127.0.0.1"), port}, error);
        EXPECT_FALSE(error) << error.message();
    }

    void send_raw(const std::string& bytes) {
        boost::system::error_code result;
        m_stream.expires_after(client_deadline);
        asio::async_write(m_stream, asio::buffer(bytes), [&](boost::system::error_code error, std::size_t) {
            result = error;
        });
        run();
        ASSERT_FALSE(result) << result.message();
    }

    std::optional<Reply> read_reply(std::string_view method = "GET") {
        http::response_parser<http::string_body> parser;
        // Beast's default limit for a response body is 8 MiB, less than the 16 MiB file some tests
        // fetch.
        parser.body_limit(256 * 1024 * 1024);
        // A HEAD answer announces a length but sends no body; without this the parser would wait
        // for bytes that never come.
        if (method == "HEAD") parser.skip(true);
        boost::system::error_code result;
        m_stream.expires_after(client_deadline);
        // Bytes read beyond this answer stay in m_buffer for the next call, so the buffer has to
        // live as long as the connection.
        http::async_read(m_stream, m_buffer, parser, [&](boost::system::error_code error, std::size_t) {
            result = error;
        });
        run();
        // The failure is recorded here, and the empty result lets the calling test stop before it
        // looks at a reply.
        if (result) {
            ADD_FAILURE() << "no reply: " << result.message();
            return std::nullopt;
        }
        auto message = parser.release();
        Reply reply{message.result_int(), {}, std::move(message.body())};
        for (const auto& field : message) reply.headers.insert(field.name_string(), field.value());
        return reply;
    }

    std::optional<Reply> request(std::string_view method, std::string_view target, const Headers& headers = {}) {
        // The request is put together by hand so that targets such as "*", "//" or raw dot-dot
        // reach the server exactly as written.
        std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
        text += "\r\n";
        send_raw(text);
        return read_reply(method);
    }

    // Reads whatever arrives until the server ends the connection; the error says how it ended.
    boost::system::error_code read_until_closed() {
        std::array<char, 64 * 1024> sink{};
        boost::system::error_code result;
        for (;;) {
            // The deadline is set anew for each read, so a long transfer may take longer than 5 s
            // as long as data keeps arriving.
            m_stream.expires_after(client_deadline);
            m_stream.async_read_some(asio::buffer(sink), [&](boost::system::error_code error, std::size_t) {
                result = error;
            });
            run();
            // A deadline that runs out also ends the loop, but ended_by_peer does not accept that
            // error, so a server that keeps the connection open fails the test.
            if (result) return result;
        }
    }

private:
    void run() {
        // An io_context that has run out of work stays stopped, and without the restart the next
        // run() would return at once.
        m_io.restart();
        m_io.run();
    }

    // Declared before the stream, which is built on it and has to be destroyed first.
    asio::io_context m_io;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
};

// A reset counts as well, because closing a socket that still has unread data can reach the other
// side as a reset instead of an orderly end.
bool ended_by_peer(const boost::system::error_code& error) {
    return error == http::error::end_of_stream || error == asio::error::eof
           || error == asio::error::connection_reset;
}

std::string random_bytes(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

void write_file(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A tree like $APPDATA: meetings/audio is the scope, with the database and decoys around it.
class AudioAssetServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "nv-asset-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The system's temporary folder may lie behind a symlink; with the resolved path, the
        // tests name files the way a fully resolved path does.
        m_base = fs::canonical(pattern);
        m_scope = m_base / "meetings" / "audio";
        fs::create_directories(m_scope);
        m_recording = random_bytes(200'003, 7); // spans several chunks and ends mid-chunk
        write_file(m_scope / "m-1.wav", m_recording);
        write_file(m_base / "meetings" / "meetings.db", "SQLite format 3");
        // Its name begins with the scope folder's name, which a plain string prefix comparison
        // would take for a path inside the scope.
        write_file(m_base / "meetings" / "audio-evil" / "x.wav", "evil");
        write_file(m_base / "outside" / "secret.wav", "secret");
        start_server({});
    }

    void TearDown() override {
        // The server goes first, so it is no longer running when its files are removed.
        m_server.reset();
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }

    void start_server(AudioAssetServerOptions options) {
        // The previous server is stopped before the next one starts, so its connections are gone
        // and its address is no longer valid.
        m_server.reset();
        auto started = AudioAssetServer::start(m_scope, options);
        ASSERT_TRUE(started) << started.error();
        m_server = std::move(*started);
    }

    // The request target of url_for(file), i.e. without "http://127.0.0.1:PORT".
    std::string target_for(const fs::path& file) const { return target_of(m_server->url_for(file)); }
    // Also checks that the address begins with this server's own origin; what remains is the path
    // as it goes into a request line.
    std::string target_of(const std::string& url) const {
        std::string origin = "http://127.0.0.1:" + std::to_string(m_server->port());
        EXPECT_EQ(url.substr(0, origin.size()), origin);
        return url.substr(origin.size());
    }
    std::string base_target() const { return target_of(m_server->base_url()); }

    // Uses a new connection that closes on return; tests about connection reuse keep a Client of
    // their own.
    std::optional<Reply> fetch(std::string_view method, const std::string& target, const Headers& headers = {}) {
        Client client(m_server->port());
        return client.request(method, target, headers);
    }

    fs::path m_base;
    fs::path m_scope;
    std::string m_recording;
    std::unique_ptr<AudioAssetServer> m_server;
};

TEST_F(AudioAssetServerTest, AddressesCarryTheTokenAndThePathAsOneSegment) {
    const std::string& token = m_server->token();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(m_server->port(), 0);
    EXPECT_EQ(m_server->base_url(), "http://127.0.0.1:" + std::to_string(m_server->port()) + "/" + token + "/");
    // Slashes are encoded too, which makes the whole file path one segment after the token. The
    // letter ç becomes its two UTF-8 bytes, and a literal percent sign becomes %25, so decoding
    // once gives the name back.
    EXPECT_EQ(m_server->url_for("/a b/ç%?.wav"), m_server->base_url() + "%2Fa%20b%2F%C3%A7%25%3F.wav");

    // A second run gets its own token and port.
    auto other = AudioAssetServer::start(m_scope);
    ASSERT_TRUE(other);
    EXPECT_NE((*other)->token(), token);
    EXPECT_NE((*other)->port(), m_server->port());
}

TEST_F(AudioAssetServerTest, ServesOnNamedThreads) {
    // Once a request is answered, both threads have named themselves.
    ASSERT_TRUE(fetch("HEAD", target_for(m_scope / "m-1.wav")));
    std::set<std::string> names;
    // Linux lists the threads of the process here, with the name of each in its comm file.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    EXPECT_TRUE(names.contains("asset-server"));
    EXPECT_TRUE(names.contains("asset-peers"));
}

TEST_F(AudioAssetServerTest, RefusesARelativeScopeFolder) {
    // A relative folder would change its meaning with the working directory of the process.
    auto started = AudioAssetServer::start("meetings/audio");
    EXPECT_FALSE(started);
}

TEST_F(AudioAssetServerTest, ServesRangesByteExactly) {
    const std::uint64_t size = m_recording.size();
    const std::string total = "/" + std::to_string(size);
    struct Case {
        Headers headers;
        unsigned status;
        std::uint64_t first; // body = m_recording[first, first + length)
        std::uint64_t length;
        std::string content_range;
    };
    // The last byte is number 200002. An end or a suffix beyond the file is cut to its size:
    // 199000-999999 gives 200003 - 199000 = 1003 bytes. A start at the size itself or a suffix of
    // 0 selects nothing and gives 416. A reversed range, another unit or several ranges are
    // ignored, and the whole file comes with 200.
    const std::vector<Case> cases = {
        {{}, 200, 0, size, "<absent>"},
        {{{"Range", "bytes=0-"}}, 206, 0, size, "bytes 0-200002" + total},
        {{{"Range", "bytes=10-19"}}, 206, 10, 10, "bytes 10-19" + total},
        {{{"Range", "bytes=65530-131080"}}, 206, 65530, 65551, "bytes 65530-131080" + total},
        {{{"Range", "bytes=199990-"}}, 206, 199990, 13, "bytes 199990-200002" + total},
        {{{"Range", "bytes=-100"}}, 206, size - 100, 100, "bytes 199903-200002" + total},
        {{{"Range", "bytes=-900000"}}, 206, 0, size, "bytes 0-200002" + total},
        {{{"Range", "bytes=199000-999999"}}, 206, 199000, 1003, "bytes 199000-200002" + total},
        {{{"Range", "bytes=200003-"}}, 416, 0, 0, "bytes */200003"},
        {{{"Range", "bytes=-0"}}, 416, 0, 0, "bytes */200003"},
        {{{"Range", "bytes=5-2"}}, 200, 0, size, "<absent>"},
        {{{"Range", "pages=1-2"}}, 200, 0, size, "<absent>"},
        {{{"Range", "bytes=0-1,5-6"}}, 200, 0, size, "<absent>"},
        // No validator is ever handed out, so an If-Range cannot match: whole file.
        {{{"Range", "bytes=10-19"}, {"If-Range", "\"x\""}}, 200, 0, size, "<absent>"},
    };
    const std::string target = target_for(m_scope / "m-1.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers.empty() ? std::string("no Range") : c.headers.front().second);
        auto reply = fetch("GET", target, c.headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->header("Content-Range"), c.content_range);
        EXPECT_EQ(reply->header("Content-Length"), std::to_string(c.length));
        EXPECT_EQ(reply->header("Accept-Ranges"), "bytes");
        EXPECT_EQ(reply->header("Cache-Control"), "no-store");
        EXPECT_EQ(reply->header("Access-Control-Allow-Origin"), "norvalesk://localhost");
        // A 416 has no body, so it names no type.
        EXPECT_EQ(reply->header("Content-Type"), c.status == 416 ? "<absent>" : "audio/wav");
        // Compared inside EXPECT_TRUE so that a failure does not print 200 KB of binary data.
        EXPECT_TRUE(reply->body == m_recording.substr(c.first, c.length)) << "body differs";
    }
}

TEST_F(AudioAssetServerTest, NamesTheContentTypeByExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.wav", "audio/wav"},   {"a.WAV", "audio/wav"},   {"a.mp3", "audio/mpeg"},
        {"a.ogg", "audio/ogg"},   {"a.webm", "audio/webm"}, {"a.m4a", "audio/mp4"},
        {"a.txt", "application/octet-stream"}, {"wav", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        // The case of the extension does not matter, and a name that is just "wav" has no
        // extension and gets the general type.
        EXPECT_EQ(audio_content_type(name), type);
    }
    write_file(m_scope / "clip.webm", "webm bytes");
    auto reply = fetch("GET", target_for(m_scope / "clip.webm"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header("Content-Type"), "audio/webm");
    EXPECT_EQ(reply->body, "webm bytes");
}

TEST_F(AudioAssetServerTest, ServesAnyDepthBelowTheScopeAndOddNames) {
    const std::vector<fs::path> files = {
        m_scope / "2024" / "05" / "m-2.wav",
        m_scope / "reunião com cliente #1 %20 ?.wav",
        m_scope / "empty.wav",
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // The other files contain their own path, so an answer from the wrong file is noticed; the
        // empty one must still give 200.
        std::string content = file.filename() == "empty.wav" ? "" : "content of " + file.string();
        write_file(file, content);
        auto reply = fetch("GET", target_for(file));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200u);
        EXPECT_EQ(reply->body, content);
    }
}

TEST_F(AudioAssetServerTest, AnswersHeadWithHeadersOnly) {
    const std::string target = target_for(m_scope / "m-1.wav");
    for (const Headers& headers : {Headers{}, Headers{{"Range", "bytes=0-9"}}}) {
        SCOPED_TRACE(headers.empty() ? "plain" : "with Range");
        Client client(m_server->port());
        auto reply = client.request("HEAD", target, headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200u); // Range applies to GET only
        EXPECT_EQ(reply->header("Content-Length"), std::to_string(m_recording.size()));
        EXPECT_EQ(reply->header("Content-Type"), "audio/wav");
        EXPECT_EQ(reply->header("Accept-Ranges"), "bytes");
        // No body followed the headers: the next answer on the connection parses cleanly.
        auto next = client.request("GET", target, {{"Range", "bytes=0-3"}});
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 206u);
        EXPECT_EQ(next->body, m_recording.substr(0, 4));
    }
}

TEST_F(AudioAssetServerTest, RefusesOtherMethods) {
    // OPTIONS is refused like the rest, so a cross-origin preflight gets no approval from this
    // server.
    for (std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        SCOPED_TRACE(method);
        auto reply = fetch(method, target_for(m_scope / "m-1.wav"));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 405u);
        EXPECT_EQ(reply->header("Allow"), "GET, HEAD");
        EXPECT_EQ(reply->body, "");
    }
}

TEST_F(AudioAssetServerTest, AnswersWithoutTheTokenWithA404) {
    const std::string token = m_server->token();
    const std::string path = support::percent_encode((m_scope / "m-1.wav").string());
    std::string wrong = token;
    // Picks a character that differs from the present one, so the token is wrong whatever it
    // started with.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    std::string upper = token;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Covers a wrong token of the right length, one digit too few, one too many, other case and
    // none at all. They all get the same empty 404, so the answer does not tell how close the
    // token was.
    const std::vector<std::string> targets = {
        "/" + wrong + "/" + path,
        "/" + token.substr(0, 63) + "/" + path,
        "/" + token + "0/" + path,
        "/" + upper + "/" + path,
        "/" + path,
        "//" + path,
        "/" + token,
        "/",
        "*",
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        auto reply = fetch("GET", target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404u);
        EXPECT_EQ(reply->body, "");
    }
    // The query is not part of the path.
    auto reply = fetch("GET", "/" + token + "/" + path + "?t=1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
}

TEST_F(AudioAssetServerTest, RefusesEverythingOutsideTheScope) {
    fs::create_symlink(m_base / "meetings" / "meetings.db", m_scope / "db-link.wav");
    fs::create_symlink(m_base / "outside", m_scope / "linked-folder");
    // The target is resolved from the folder that holds the link, so ../../ leads from
    // meetings/audio to the base folder.
    fs::create_symlink("../../outside/secret.wav", m_scope / "relative-link.wav");
    fs::create_directories(m_scope / "nested");
    // Opening a FIFO for reading normally waits for a writer, so a server that opened it that way
    // would hang here instead of answering 404.
    ASSERT_EQ(::mkfifo((m_scope / "pipe.wav").c_str(), 0600), 0);
    const std::string base = base_target();
    const std::string scope = support::percent_encode(m_scope.string());
    const std::string raw_scope = m_scope.string();

    struct Case {
        std::string name;
        std::string target;
        unsigned status;
    };
    // Three kinds of refusal: a path that cannot be decoded gives 400, anything outside the scope
    // gives 403 whether it exists or not, and a path inside that is missing or no regular file
    // gives 404. The target is decoded once, so %252e becomes the literal text %2e, a name that
    // does not exist, and not a dot.
    const std::vector<Case> cases = {
        {"dot-dot", target_for(m_scope / ".." / "meetings.db"), 403},
        {"dot-dot deeper", target_for(m_scope / "nested" / ".." / ".." / ".." / "outside" / "secret.wav"), 403},
        {"encoded dots", base + scope + "%2F%2e%2e%2Fmeetings.db", 403},
        {"encoded separators", base + scope + "%2F..%2F..%2Foutside%2Fsecret.wav", 403},
        {"raw separators", base + raw_scope + "/../meetings.db", 403},
        {"double-encoded dots stay literal", base + scope + "%2F%252e%252e%2Fmeetings.db", 404},
        {"symlink to the database", target_for(m_scope / "db-link.wav"), 403},
        {"relative symlink out", target_for(m_scope / "relative-link.wav"), 403},
        {"symlinked folder", target_for(m_scope / "linked-folder" / "secret.wav"), 403},
        {"sibling sharing the prefix", target_for(m_base / "meetings" / "audio-evil" / "x.wav"), 403},
        {"database beside the folder", target_for(m_base / "meetings" / "meetings.db"), 403},
        {"system file", target_for("/etc/passwd"), 403},
        {"missing outside looks the same", target_for(m_base / "outside" / "none.wav"), 403},
        {"the scope folder itself", target_for(m_scope), 403},
        {"the scope folder with a slash", base + scope + "%2F", 403},
        {"a folder inside", target_for(m_scope / "nested"), 404},
        {"a FIFO inside", target_for(m_scope / "pipe.wav"), 404},
        {"missing inside", target_for(m_scope / "none.wav"), 404},
        {"NUL byte", base + scope + "%2Fm-1.wav%00.txt", 400},
        {"malformed escape", base + scope + "%2Fm-1.wav%zz", 400},
        {"truncated escape", base + scope + "%2Fm-1.wav%2", 400},
        {"relative path", base + "meetings%2Faudio%2Fm-1.wav", 403},
        {"empty path", base, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.target);
        auto reply = fetch("GET", c.target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, "");
        EXPECT_EQ(reply->header("Content-Length"), "0");
    }

    // A symlink that stays inside the scope is fine.
    fs::create_symlink(m_scope / "m-1.wav", m_scope / "nested" / "alias.wav");
    auto reply = fetch("GET", target_for(m_scope / "nested" / "alias.wav"), {{"Range", "bytes=0-99"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 206u);
    EXPECT_EQ(reply->body, m_recording.substr(0, 100));
}

TEST_F(AudioAssetServerTest, ComparesPathsByComponent) {
    struct Case {
        std::string root;
        std::string candidate;
        bool inside;
    };
    // The root itself is not inside, with or without a trailing slash. A candidate with dot-dot
    // that leads out is refused, and so are relative paths, even when root and candidate are both
    // relative and would match by text.
    const std::vector<Case> cases = {
        {"/a/audio", "/a/audio/x.wav", true},
        {"/a/audio", "/a/audio/b/c/x.wav", true},
        {"/a/audio/", "/a/audio/x.wav", true},
        {"/", "/x", true},
        {"/a/audio", "/a/audio", false},
        {"/a/audio", "/a/audio/", false},
        {"/a/audio", "/a/audio-evil/x.wav", false},
        {"/a/audio", "/a/audiox", false},
        {"/a/audio", "/a", false},
        {"/a/audio", "/a/audio/../x.wav", false},
        {"/a/audio", "a/audio/x.wav", false},
        {"a/audio", "a/audio/x.wav", false},
    };
    for (const auto& [root, candidate, inside] : cases) {
        SCOPED_TRACE(root + " / " + candidate);
        EXPECT_EQ(is_strictly_inside(root, candidate), inside);
    }
}

TEST_F(AudioAssetServerTest, ServesTheScopeFolderOnceItAppears) {
    // Removed after the server has started, so the scope folder has to be looked up again for
    // later requests.
    fs::remove_all(m_scope);
    auto reply = fetch("GET", target_for(m_scope / "m-1.wav"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404u);

    // write_file creates the folder again, and the same server must find the file without a
    // restart.
    write_file(m_scope / "m-1.wav", "late");
    reply = fetch("GET", target_for(m_scope / "m-1.wav"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
    EXPECT_EQ(reply->body, "late");
}

TEST_F(AudioAssetServerTest, KeepsConnectionsAlive) {
    Client client(m_server->port());
    const std::string target = target_for(m_scope / "m-1.wav");
    for (int round = 0; round < 3; ++round) {
        auto ranged = client.request("GET", target, {{"Range", "bytes=100-199"}});
        ASSERT_TRUE(ranged);
        EXPECT_EQ(ranged->body, m_recording.substr(100, 100));
        // The path lacks its leading slash and is refused, yet the connection has to stay usable
        // for the next round.
        auto refused = client.request("GET", base_target() + "relative");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403u);
    }
    // The client asks for the end this time, so the server must send the whole file first and then
    // close.
    auto whole = client.request("GET", target, {{"Connection", "close"}});
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->body == m_recording);
    EXPECT_TRUE(ended_by_peer(client.read_until_closed()));
}

TEST_F(AudioAssetServerTest, AStalledClientDoesNotBlockOthers) {
    // Far more than the socket buffers hold, so the server is stuck writing to the reader that never reads.
    const fs::path big = m_scope / "long.wav";
    {
        std::ofstream create(big);
    }
    // Grows the empty file without writing data from the test; the added bytes read as zeros.
    fs::resize_file(big, 16ull * 1024 * 1024);

    Client stalled_reader(m_server->port());
    // Sends the request but does not read, so the answer fills the socket buffers and the server's
    // write has to wait.
    stalled_reader.send_raw("GET " + target_for(big) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    Client stalled_writer(m_server->port());
    // Stops in the middle of a header line, which leaves the server waiting for the rest of the
    // request.
    stalled_writer.send_raw("GET " + target_for(m_scope / "m-1.wav") + " HTTP/1.1\r\nHo");
    Client idle(m_server->port());

    // Three clients are now stuck at different stages, while requests on new connections must
    // still be answered within the client's deadline.
    for (int round = 0; round < 3; ++round) {
        auto reply = fetch("GET", target_for(m_scope / "m-1.wav"), {{"Range", "bytes=-1000"}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 206u);
        EXPECT_EQ(reply->body, m_recording.substr(m_recording.size() - 1000));
    }

    // The stalled reader was being served all along.
    auto head = stalled_reader.read_reply();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200u);
    // The complete length shows that the delayed transfer resumed and was not cut off.
    EXPECT_EQ(head->body.size(), 16ull * 1024 * 1024);
}

TEST_F(AudioAssetServerTest, ClosesIdleConnections) {
    AudioAssetServerOptions options;
    // Far below the client's own 5 s deadline, so it is the server that ends these connections.
    options.head_timeout = 200ms;
    options.idle_timeout = 200ms;
    start_server(options);

    // Three kinds of waiting are covered: a client that sends nothing, one that has its answer and
    // asks no more, and one that stops within the request head.
    Client silent(m_server->port());
    EXPECT_TRUE(ended_by_peer(silent.read_until_closed()));

    Client finished(m_server->port());
    auto reply = finished.request("GET", target_for(m_scope / "m-1.wav"), {{"Range", "bytes=0-0"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 206u);
    EXPECT_TRUE(ended_by_peer(finished.read_until_closed()));

    Client half(m_server->port());
    half.send_raw("GET / HTTP/1.1\r\nHost");
    EXPECT_TRUE(ended_by_peer(half.read_until_closed()));
}

TEST_F(AudioAssetServerTest, ConnectionsBeyondTheLimitWaitForASlotInsteadOfBeingDropped) {
    AudioAssetServerOptions options;
    options.max_connections = 2;
    options.head_timeout = 300ms;
    start_server(options);
    const std::string target = target_for(m_scope / "m-1.wav");

    // Both slots taken: one kept alive after its answer, one that never asks anything.
    Client first(m_server->port());
    ASSERT_TRUE(first.request("GET", target, {{"Range", "bytes=0-0"}}));
    Client second(m_server->port());
    // The third is taken once one of them has had its head deadline, and answered in full.
    Client third(m_server->port());
    // Sent while both slots are taken. The request waits until a 300 ms deadline frees one, well
    // before the client gives up after 5 s.
    auto reply = third.request("GET", target, {{"Range", "bytes=1-1"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 206u);
    EXPECT_EQ(reply->body, m_recording.substr(1, 1));
    // The two earlier connections were ended by the server, which is how the third one got its
    // slot.
    EXPECT_TRUE(ended_by_peer(first.read_until_closed()));
    EXPECT_TRUE(ended_by_peer(second.read_until_closed()));
}

TEST_F(AudioAssetServerTest, ServesNoProcessOfAnotherUserAndTheirConnectionsHoldNoSlot) {
    // Only root can start a process under another user's id, so the test is skipped elsewhere.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string target = target_for(m_scope / "m-1.wav");
    // More connections than the server ever held at once, the first with a proper request.
    testing::OtherUserClient other(testing::nobody_uid, m_server->port(),
                                   "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 3s, 300);
    ASSERT_TRUE(other.connected());
    // Give the server the time to take them all before the page's request comes.
    std::this_thread::sleep_for(300ms);
    for (int round = 0; round < 3; ++round) {
        auto reply = fetch("GET", target, {{"Range", "bytes=-1000"}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 206u);
        // The same content must arrive in each round, so the foreign connections neither take the
        // slots nor disturb the answers.
        EXPECT_EQ(reply->body, m_recording.substr(m_recording.size() - 1000));
    }
    // That request carried the right address and token, yet no byte came back.
    EXPECT_EQ(other.answer(), "");
}

TEST_F(AudioAssetServerTest, AnswersThePageWithinASecondWhileAnotherUserFloodsTheSocketTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Where it can, the flood stays in a loopback of the test's own.
    testing::PrivateLoopback loopback;
    AudioAssetServerOptions options;
    options.head_timeout = 120s; // the player's connection waits through the flood's set-up
    start_server(options);
    const std::string target = target_for(m_scope / "m-1.wav");
    Client player(m_server->port());
    // Answered once before the flood starts, so this connection is already established and
    // accepted. The fallback Reply has status 0, which fails the comparison when no answer came.
    ASSERT_EQ(player.request("GET", target, {{"Range", "bytes=0-99"}}).value_or(Reply{}).status, 206u);

    testing::SocketTableFlood flood(testing::nobody_uid, m_server->port());
    // These checks make sure the flood is really in place; with a short socket table the time
    // limit below would prove nothing.
    ASSERT_EQ(flood.lines(), 60'000);
    ASSERT_GT(testing::SocketTableFlood::table_lines(), 60'000u);
    ASSERT_GT(flood.queued(), 0);
    // A deadline for the answer, not a speed target: with the table scanned line by line on the
    // server's only thread, for each attempt queued ahead, this answer came after 26 s.
    for (bool new_connection : {false, true}) {
        SCOPED_TRACE(new_connection ? "a new connection" : "the player's open connection");
        // Taken before the connection is opened, so for a new client the time includes connecting
        // and being accepted.
        auto started = std::chrono::steady_clock::now();
        std::optional<Client> fresh;
        if (new_connection) fresh.emplace(m_server->port());
        // Picks one of the two connections by reference, so the player's stays open and is not
        // copied.
        auto reply = (fresh ? *fresh : player).request("GET", target, {{"Range", "bytes=-1000"}});
        auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 206u);
        EXPECT_EQ(reply->body, m_recording.substr(m_recording.size() - 1000));
        EXPECT_LT(took, 1s);
    }
}

TEST_F(AudioAssetServerTest, StopsWithClientsStillConnected) {
    const fs::path big = m_scope / "long.wav";
    {
        std::ofstream create(big);
    }
    fs::resize_file(big, 16ull * 1024 * 1024);
    // Leaves the server in the middle of a write that cannot finish, next to a connection that has
    // sent nothing.
    Client stalled_reader(m_server->port());
    stalled_reader.send_raw("GET " + target_for(big) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    Client idle(m_server->port());
    // Let the server take both connections before it goes away.
    ASSERT_TRUE(fetch("HEAD", target_for(big)));

    // Destroying the server must return although a write is pending, and must close what is still
    // open.
    m_server.reset();
    EXPECT_TRUE(ended_by_peer(idle.read_until_closed()));
    // First takes in the part of the file that was already on its way, then sees the end of the
    // connection.
    EXPECT_TRUE(ended_by_peer(stalled_reader.read_until_closed()));
}

TEST_F(AudioAssetServerTest, OpensOnlyRegularFilesAndReadsAtOffsets) {
    // Uses the file helper directly, with the scope folder and a path that is already decoded.
    auto file = AssetFile::open(m_scope, (m_scope / "m-1.wav").string());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), m_recording.size());
    std::array<char, 16> buffer{};
    auto count = file->read_at(100, buffer);
    ASSERT_TRUE(count);
    EXPECT_EQ(std::string(buffer.data(), *count), m_recording.substr(100, 16));
    // Reading at the end of the file is a success with 0 bytes, not an error.
    count = file->read_at(m_recording.size(), buffer);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 0u);

    // The scope folder itself counts as outside, the same rule that gives 403 over HTTP.
    auto folder = AssetFile::open(m_scope, m_scope.string() + "/");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), AssetRefusal::OutsideScope);
    auto database = AssetFile::open(m_scope, (m_scope / ".." / "meetings.db").string());
    ASSERT_FALSE(database);
    EXPECT_EQ(database.error(), AssetRefusal::OutsideScope);
}

} // namespace
} // namespace norvalesk::shell
