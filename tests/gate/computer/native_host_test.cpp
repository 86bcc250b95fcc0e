// Runs the real executable as the browser would start it, with this test as the extension on its
// standard input and output and a bridge (or a bare listener) on the socket side.
#include "fakes/nested_json.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"
#include "gate/computer/browser_bridge_fd.hpp"
#include "gate/computer/browser_bridge.hpp"
#include "gate/computer/browser_bridge_files.hpp"
#include "gate/computer/frame_codec.hpp"
#include "support/text.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <future>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace norvalesk::gate::computer::browser_bridge {
namespace {

using norvalesk::testing::nested_arrays;
using norvalesk::testing::nested_objects;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempFolder;

std::string host_binary() {
    if (const char* path = std::getenv("NORVALESK_BIN"); path && *path) return path;
#ifdef NORVALESK_HOST_BINARY
    return NORVALESK_HOST_BINARY;
#else
    return {};
#endif
}

const std::string origin_argument = concat("chrome-extension://", extension_id, "/");

// The host process with pipes on its three standard streams.
class HostProcess {
public:
    struct Options {
        std::vector<std::pair<std::string, std::optional<std::string>>> env; // changes to this process's environment
        std::optional<rlim_t> max_files;
        std::optional<int> stdin_pipe_bytes; // the capacity of the pipe on standard input
    };

    explicit HostProcess(const Options& options) {
        std::vector<std::string> env_texts;
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text(*entry);
            bool replaced = false;
            for (const auto& [name, value] : options.env) replaced |= text.starts_with(name + "=");
            if (!replaced) env_texts.emplace_back(text);
        }
        for (const auto& [name, value] : options.env)
            if (value) env_texts.push_back(name + "=" + *value);
        std::vector<char*> envp;
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string binary = host_binary();
        std::vector<char*> argv{binary.data(), const_cast<char*>(origin_argument.c_str()), nullptr};

        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        if (options.stdin_pipe_bytes) {
            EXPECT_GE(::fcntl(in[1], F_SETPIPE_SZ, *options.stdin_pipe_bytes), *options.stdin_pipe_bytes);
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            // Only the three streams go along, whatever the test runner left open.
            ::close_range(3, ~0U, 0);
            if (options.max_files) {
                rlimit limit{*options.max_files, *options.max_files};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            ::execve(binary.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_fd = UniqueFd(in[1]);
        stdout_fd = UniqueFd(out[0]);
        m_stderr = UniqueFd(err[0]);
    }

    ~HostProcess() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The exit status, waiting at most `wait`; none when it is still running then.
    std::optional<int> exit_status(std::chrono::milliseconds wait = 30s) {
        auto until = Clock::now() + wait;
        while (!m_status) {
            int status = 0;
            pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (Clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        return m_status;
    }

    // Standard error once the process has ended (empty while it runs).
    std::string error_text() {
        std::string text;
        if (!m_status) return text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(m_stderr.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

    FrameResult<Json> next(std::chrono::milliseconds wait = 30s) { return read_frame(stdout_fd.get(), deadline_after(wait)); }
    void send_raw(std::string_view payload) { ASSERT_TRUE(write_payload(stdin_fd.get(), payload).has_value()); }

    UniqueFd stdin_fd;
    UniqueFd stdout_fd;

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    UniqueFd m_stderr;
};

class NativeHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(host_binary().empty()) << "NORVALESK_BIN names the executable under test";
        std::signal(SIGPIPE, SIG_IGN);
    }

    HostProcess::Options in_bridge_dir(std::optional<rlim_t> max_files = std::nullopt) const {
        return {{{std::string(bridge_dir_variable), dir.path().string()}}, max_files};
    }
    fs::path socket_path() const { return dir.path() / socket_file_name; }
    void write_token(std::string_view text) const {
        std::ofstream(dir.path() / token_file_name, std::ios::binary) << text;
    }

    TempFolder dir;
};

TEST_F(NativeHostTest, EachStartUpFailureHasItsStatusAndLine) {
    const std::string prefix = "Norvalesk browser host: ";
    struct Case {
        const char* name;
        std::function<HostProcess::Options()> prepare;
        int status;
        std::string line; // the whole standard error, or its start when `starts` is set
        bool starts = false;
    };
    std::optional<UniqueFd> listener;
    std::thread closer;
    const std::vector<Case> cases = {
        {"no home and no override",
         [&] {
             return HostProcess::Options{{{"HOME", std::nullopt},
                                          {"XDG_DATA_HOME", std::nullopt},
                                          {std::string(bridge_dir_variable), "   "}}};
         },
         2, prefix + "não foi possível localizar o diretório do usuário (HOME).\n"},
        {"no socket file", [&] { return in_bridge_dir(); }, 3,
         prefix + "a ponte do app não está ativa (" + socket_path().string() +
             " não existe). Abra o Norvalesk e inicie a ponte — as ferramentas do desktop não dependem disto.\n"},
        {"blank token",
         [&] {
             listener = listen_unix(socket_path()).value();
             write_token(" \n\t");
             return in_bridge_dir();
         },
         4, prefix + "sem token em " + dir.path().string() + " — registre a ponte no app.\n"},
        {"socket left behind with nobody listening",
         [&] {
             listener.reset(); // the file stays
             write_token("0123456789abcdef0123456789abcdef");
             return in_bridge_dir();
         },
         5, prefix + "não foi possível conectar à ponte: Connection refused (os error 111)\n"},
        {"no descriptor left for the copy",
         [&] {
             ::unlink(socket_path().c_str());
             listener = listen_unix(socket_path()).value();
             // Standard streams plus the connection: the copy has no room.
             auto options = in_bridge_dir(4);
#ifdef NORVALESK_UBSAN_NO_SPARE_DESCRIPTORS
             // Nor has the sanitizer's type check, which reads memory through a pipe of its own.
             options.env.emplace_back("UBSAN_OPTIONS",
                                      "print_stacktrace=1:suppressions=" NORVALESK_UBSAN_NO_SPARE_DESCRIPTORS);
#endif
             return options;
         },
         6, prefix + "clone do socket falhou: Too many open files (os error 24)\n"},
        {"handshake cannot be written",
         [&] {
             // A token too long for the socket's buffer, and a bridge that hangs up unread.
             write_token(std::string(900'000, 'a'));
             ::unlink(socket_path().c_str());
             listener = listen_unix(socket_path()).value(); // without the previous case's pending connection
             closer = std::thread([fd = listener->get()] {
                 UniqueFd accepted(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
                 std::this_thread::sleep_for(200ms);
             });
             return in_bridge_dir();
         },
         7, prefix + "a ponte recusou o handshake.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostProcess host(c.prepare());
        EXPECT_EQ(host.exit_status(), c.status);
        EXPECT_EQ(host.error_text(), c.line);
        if (closer.joinable()) closer.join();
    }
}

TEST_F(NativeHostTest, RelaysFramesBothWaysThroughTheBridge) {
    ScopedEnv env(std::string(bridge_dir_variable), dir.path().string());
    std::atomic<std::uint64_t> generation{3};
    BridgeOptions options;
    options.channel_generation = &generation;
    options.accept_poll = 20ms;
    BrowserBridge bridge(options);
    ASSERT_TRUE(bridge.start().has_value());
    bridge.connection_opened(3);
    bridge.note_frame(3, "session.update", Json{{"scope", {{"domains", {"tribunal.jus.br"}}}}});

    HostProcess host(in_bridge_dir());
    // The bridge's welcome reaches the browser through the host.
    auto push = host.next();
    ASSERT_TRUE(push.has_value()) << push.error().text;
    EXPECT_EQ(*push, (Json{{"args", {{"domains", {"tribunal.jus.br"}}}}, {"id", nullptr}, {"tool", "browser.scope"}}));

    auto outcome = std::async(std::launch::async, [&] { return bridge.execute("browser.read_page", Json{{"tab", 9}}); });
    auto request = host.next();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, (Json{{"args", {{"tab", 9}}}, {"id", "b1"}, {"tool", "browser.read_page"}}));
    host.send_raw(R"({ "result" : { "title" : "Processo 123", "text" : "ação" } , "ok" : true , "id" : "b1" })");
    auto result = outcome.get();
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, (Json{{"text", "ação"}, {"title", "Processo 123"}}));

    // A domain change is pushed while the host relays.
    bridge.note_frame(3, "session.update", Json{{"scope", {{"domains", Json::array()}}}});
    EXPECT_EQ(host.next().value()["args"], (Json{{"domains", Json::array()}}));

    // The application hanging up ends the host normally.
    bridge.stop();
    EXPECT_EQ(host.exit_status(), 0);
    EXPECT_EQ(host.error_text(), "");
}

// A bare listener in place of the application, to see the exact bytes the host puts on the socket.
class RawBridge {
public:
    explicit RawBridge(const fs::path& socket_path) : m_listener(listen_unix(socket_path).value()) {}
    UniqueFd accept() {
        pollfd entry{m_listener.get(), POLLIN, 0};
        EXPECT_GT(::poll(&entry, 1, 15000), 0); // generous: the host is a large binary to start on a loaded machine
        return UniqueFd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    UniqueFd m_listener;
};

std::string read_raw_frame(int fd) {
    std::string header(4, '\0');
    EXPECT_EQ(::recv(fd, header.data(), 4, MSG_WAITALL), 4);
    auto length = decode_length({std::uint8_t(header[0]), std::uint8_t(header[1]), std::uint8_t(header[2]),
                                 std::uint8_t(header[3])});
    std::string payload(length, '\0');
    EXPECT_EQ(::recv(fd, payload.data(), length, MSG_WAITALL), static_cast<ssize_t>(length));
    return payload;
}

TEST_F(NativeHostTest, SendsTheTokenAndRewritesFramesCompactlyWithSortedKeys) {
    write_token("0123456789abcdef0123456789abcdef\n");
    RawBridge raw(socket_path());
    HostProcess host(in_bridge_dir());
    auto connection = raw.accept();
    EXPECT_EQ(read_raw_frame(connection.get()), R"({"token":"0123456789abcdef0123456789abcdef"})");

    host.send_raw(R"({ "b" : [ 1 , 2.5 ] ,  "a" : { "d" : null, "c" : 18446744073709551615 } })");
    EXPECT_EQ(read_raw_frame(connection.get()), R"({"a":{"c":18446744073709551615,"d":null},"b":[1,2.5]})");

    ASSERT_TRUE(write_payload(connection.get(), R"({"z" : 1, "y" : "ç"})").has_value());
    auto frame = host.next();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->dump(), R"({"y":"ç","z":1})");

    // The browser closing standard input ends the host while it waits on the socket.
    host.stdin_fd.reset();
    EXPECT_EQ(host.exit_status(), 0);
}

TEST_F(NativeHostTest, ABadFrameFromTheBrowserEndsTheHost) {
    write_token("token");
    RawBridge raw(socket_path());
    struct Case {
        const char* name;
        std::string bytes;
    };
    auto header = [](std::uint32_t length) {
        auto bytes = encode_length(length);
        return std::string(reinterpret_cast<const char*>(bytes.data()), 4);
    };
    const std::vector<Case> cases = {
        {"over 4 MiB", header(max_read_frame_bytes + 1)},
        {"length zero", header(0)},
        {"not JSON", header(3) + "{x}"},
        {"nested 200,000 levels", header(400'001) + nested_arrays(200'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostProcess host(in_bridge_dir());
        auto connection = raw.accept();
        read_raw_frame(connection.get()); // the handshake
        ASSERT_EQ(::write(host.stdin_fd.get(), c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        EXPECT_EQ(host.exit_status(), 0);
        // Nothing of the bad frame reached the application.
        char byte;
        EXPECT_EQ(::recv(connection.get(), &byte, 1, 0), 0);
    }
}

TEST_F(NativeHostTest, ClosingStandardInputEndsTheHostWhileABridgeThatDoesNotReadHoldsAWrite) {
    write_token("token");
    RawBridge raw(socket_path());
    HostProcess host(in_bridge_dir());
    auto connection = raw.accept(); // and never read past the handshake
    read_raw_frame(connection.get());
    // Far more than the socket's buffer holds: the relay is left waiting to write the rest.
    host.send_raw("\"" + std::string(max_read_frame_bytes - 2, 'a') + "\"");
    host.stdin_fd.reset();
    EXPECT_EQ(host.exit_status(15s), 0);
}

// Bytes the peer has written to `connection` that it has not read yet.
int unread_bytes(int connection) {
    int bytes = 0;
    EXPECT_EQ(::ioctl(connection, FIONREAD, &bytes), 0);
    return bytes;
}

// Until the host has ended, or has stopped adding to what waits on the bridge's connection:
// a host blocked on a full socket is the moment its input's hang-up used to drop what was left.
void wait_until_host_stalls(HostProcess& host, int connection) {
    auto until = Clock::now() + 15s;
    int seen = -1;
    while (Clock::now() < until && !host.exit_status(0ms)) {
        int now = unread_bytes(connection);
        if (now > 0 && now == seen) return;
        seen = now;
        std::this_thread::sleep_for(200ms);
    }
}

TEST_F(NativeHostTest, EveryFrameWrittenBeforeTheInputClosesReachesABridgeThatReads) {
    write_token("token");
    RawBridge raw(socket_path());
    auto text_of = [](std::size_t bytes) { return "\"" + std::string(bytes - 2, 'r') + "\""; };
    std::vector<std::string> small;
    for (int i = 0; i < 20'000; ++i) small.push_back(concat(R"({"i":)", std::to_string(i), "}"));
    struct Case {
        const char* name;
        std::vector<std::string> payloads;
    };
    const std::vector<Case> cases = {
        {"1 MiB", {text_of(1 << 20)}},
        {"4 MiB", {text_of(max_read_frame_bytes)}},
        {"20,000 small frames", small},
    };
    auto options = in_bridge_dir();
    // Room for every small frame, so the whole input is written before the bridge reads.
    options.stdin_pipe_bytes = 1 << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostProcess host(options);
        auto connection = raw.accept();
        read_raw_frame(connection.get()); // the handshake
        std::string input;
        for (const auto& payload : c.payloads) {
            auto header = encode_length(static_cast<std::uint32_t>(payload.size()));
            input.append(reinterpret_cast<const char*>(header.data()), header.size()).append(payload);
        }
        std::string_view left = input;
        while (!left.empty()) {
            auto written = ::write(host.stdin_fd.get(), left.data(), left.size());
            ASSERT_GT(written, 0);
            left.remove_prefix(static_cast<std::size_t>(written));
        }
        host.stdin_fd.reset();
        wait_until_host_stalls(host, connection.get());
        std::size_t arrived = 0;
        for (const auto& payload : c.payloads) {
            if (read_raw_frame(connection.get()) != payload) break;
            ++arrived;
        }
        EXPECT_EQ(arrived, c.payloads.size());
        // Then the end of input ends the host.
        char byte;
        EXPECT_EQ(::recv(connection.get(), &byte, 1, 0), 0);
        EXPECT_EQ(host.exit_status(), 0);
    }
}

TEST_F(NativeHostTest, AFrameFromTheBridgeNestedTooDeepEndsTheHost) {
    write_token("token");
    RawBridge raw(socket_path());
    HostProcess host(in_bridge_dir());
    auto connection = raw.accept();
    read_raw_frame(connection.get()); // the handshake
    ASSERT_TRUE(write_payload(connection.get(), nested_objects(200'000)).has_value());
    EXPECT_EQ(host.exit_status(), 0);
    EXPECT_EQ(host.error_text(), "");
    // Nothing of it reached the browser.
    auto frame = host.next(5s);
    ASSERT_FALSE(frame.has_value());
    EXPECT_EQ(frame.error().kind, FrameErrorKind::Closed);
}

} // namespace
} // namespace norvalesk::gate::computer::browser_bridge
