#include "shell/audio_asset_server.hpp"

#include "shell/audio_asset_content_type.hpp"
#include "shell/audio_asset_file.hpp"
#include "shell/http_range.hpp"
#include "support/encoding.hpp"
#include "support/loopback_peer.hpp"
#include "support/thread_name.hpp"

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace norvalesk::shell {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::empty_body>;

namespace {

constexpr char page_origin[] = "norvalesk://localhost";
// Large enough to keep the socket busy, small enough that many players stay cheap.
constexpr std::size_t chunk_size = 64 * 1024;
constexpr std::size_t header_limit = 8 * 1024;
constexpr std::chrono::milliseconds slot_poll_interval{20};

// What one request is answered with, decided before anything is written.
struct Plan {
    http::status status = http::status::not_found;
    std::optional<AssetFile> file;
    RangeDecision range;
    bool close_after = false;
};

// Beast 1.74 speaks boost::string_view.
std::string_view std_view(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view beast_view(std::string_view text) { return {text.data(), text.size()}; }

http::status status_for(AssetRefusal refusal) {
    switch (refusal) {
    case AssetRefusal::Malformed: return http::status::bad_request;
    case AssetRefusal::OutsideScope: return http::status::forbidden;
    case AssetRefusal::Missing: return http::status::not_found;
    }
    return http::status::not_found;
}

} // namespace

struct AudioAssetServer::Engine {
    Engine(fs::path root, std::string secret, AudioAssetServerOptions chosen)
        : scope_root(std::move(root)), token(std::move(secret)), options(chosen) {
        io.emplace(1);
        peer_lookups.emplace(1);
        asio::post(*peer_lookups, [] { support::set_thread_name("asset-peers"); });
    }

    ~Engine() {
        io->stop();
        if (thread.joinable()) thread.join();
        // A lookup still running finishes before the socket it reads is torn down.
        peer_lookups->join();
        peer_lookups.reset();
        // Close the listener first, then destroy the loop: the pending coroutines it still
        // owns are torn down while the fields they touch are alive.
        acceptor.reset();
        io.reset();
    }

    Result<std::uint16_t> listen() {
        boost::system::error_code error;
        acceptor.emplace(*io);
        tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
        acceptor->open(endpoint.protocol(), error);
        if (!error) acceptor->bind(endpoint, error);
        if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
        if (error) return failure("asset server: cannot listen on 127.0.0.1: " + error.message());
        auto local = acceptor->local_endpoint(error);
        if (error) return failure("asset server: no local address: " + error.message());
        return local.port();
    }

    void run() {
        asio::co_spawn(*io, accept_loop(), asio::detached);
        thread = std::thread([this] {
            support::set_thread_name("asset-server");
            try {
                io->run();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "[shell] asset server stopped: %s\n", error.what());
            }
        });
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            boost::system::error_code error;
            // At the bound, newcomers wait in the listen queue: each slot is given back by its deadlines.
            while (active >= options.max_connections && acceptor->is_open()) {
                asio::steady_timer pause(*io, slot_poll_interval);
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
                if (error == asio::error::operation_aborted) co_return;
            }
            tcp::socket socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, error));
            if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
            if (error) {
                // Typically out of descriptors: back off rather than spin.
                asio::steady_timer pause(*io, std::chrono::milliseconds(100));
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
                continue;
            }
            if (!co_await peer_is_same_user(socket)) {
                socket.close(error);
                continue;
            }
            asio::co_spawn(*io, serve(std::move(socket), ConnectionSlot(active)), asio::detached);
        }
    }

    // Asked of the kernel on a thread of its own, so connections being served never wait on it;
    // the accept loop does, which keeps one lookup at a time however many peers queue up.
    asio::awaitable<bool> peer_is_same_user(tcp::socket& socket) {
        int fd = socket.native_handle();
        auto lookup = [fd]() -> asio::awaitable<bool> { co_return support::peer_is_same_user(fd); };
        co_return co_await asio::co_spawn(*peer_lookups, lookup, asio::use_awaitable);
    }

    // Counted when accepted, not when the coroutine first runs, so the limit holds even
    // while new connections wait to start; the frame owns it, so it is released either way.
    class ConnectionSlot {
    public:
        explicit ConnectionSlot(std::size_t& count) : m_count(&count) { ++*m_count; }
        ConnectionSlot(ConnectionSlot&& other) noexcept : m_count(std::exchange(other.m_count, nullptr)) {}
        ConnectionSlot(const ConnectionSlot&) = delete;
        ConnectionSlot& operator=(const ConnectionSlot&) = delete;
        ConnectionSlot& operator=(ConnectionSlot&&) = delete;
        ~ConnectionSlot() {
            if (m_count) --*m_count;
        }

    private:
        std::size_t* m_count;
    };

    asio::awaitable<void> serve(tcp::socket socket, ConnectionSlot /*slot*/) {
        // Headers and body go out in separate writes; without this, Nagle holds the body of a
        // short range back until the header is acknowledged.
        boost::system::error_code error;
        socket.set_option(tcp::no_delay(true), error);
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        std::vector<char> chunk(chunk_size);
        for (;;) {
            // A request with a body, an oversized header or bad syntax ends the connection.
            http::request_parser<http::empty_body> parser;
            parser.header_limit(header_limit);
            stream.expires_after(options.head_timeout);
            co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
            if (error) break;
            bool keep_open = co_await answer(stream, parser.get(), chunk);
            if (!keep_open) break;
        }
        stream.socket().shutdown(tcp::socket::shutdown_send, error);
    }

    bool token_matches(std::string_view candidate) const {
        return candidate.size() == token.size() && sodium_memcmp(candidate.data(), token.data(), token.size()) == 0;
    }

    Plan plan(const Request& request) const {
        Plan plan;
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            plan.status = http::status::method_not_allowed;
            return plan;
        }
        std::string_view target = std_view(request.target());
        target = target.substr(0, target.find('?'));
        if (target.empty() || target.front() != '/') return plan;
        target.remove_prefix(1);
        auto slash = target.find('/');
        if (!token_matches(target.substr(0, slash)) || slash == std::string_view::npos) return plan;

        auto decoded = support::percent_decode(target.substr(slash + 1));
        if (!decoded) {
            plan.status = http::status::bad_request;
            plan.close_after = true;
            return plan;
        }
        auto file = AssetFile::open(scope_root, *decoded);
        if (!file) {
            plan.status = status_for(file.error());
            plan.close_after = plan.status == http::status::bad_request;
            return plan;
        }

        // Range means nothing for HEAD, and with If-Range it would need a validator we never
        // hand out, so both get the whole file.
        auto range_header = request.find(http::field::range);
        bool ranged = request.method() == http::verb::get && range_header != request.end()
                      && request.find(http::field::if_range) == request.end();
        plan.range = ranged ? decide_range(std_view(range_header->value()), file->size()) : RangeDecision{};
        if (plan.range.outcome == RangeOutcome::Whole && file->size() > 0)
            plan.range.range = ByteRange{0, file->size() - 1};
        plan.status = plan.range.outcome == RangeOutcome::Partial         ? http::status::partial_content
                      : plan.range.outcome == RangeOutcome::Unsatisfiable ? http::status::range_not_satisfiable
                                                                          : http::status::ok;
        plan.file = std::move(*file);
        return plan;
    }

    asio::awaitable<bool> answer(beast::tcp_stream& stream, const Request& request, std::vector<char>& chunk) {
        Plan reply = plan(request);

        http::response<http::empty_body> response{reply.status, request.version()};
        response.set(http::field::accept_ranges, "bytes");
        response.set(http::field::cache_control, "no-store");
        response.set(http::field::access_control_allow_origin, page_origin);
        response.set("X-Content-Type-Options", "nosniff");
        if (reply.status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");

        std::uint64_t body_length = 0;
        if (reply.file) {
            std::uint64_t size = reply.file->size();
            if (reply.range.outcome == RangeOutcome::Unsatisfiable) {
                response.set(http::field::content_range, content_range_value(reply.range, size));
            } else {
                body_length = size == 0 ? 0 : reply.range.range.length();
                response.set(http::field::content_type, beast_view(audio_content_type(reply.file->path())));
                if (reply.range.outcome == RangeOutcome::Partial)
                    response.set(http::field::content_range, content_range_value(reply.range, size));
            }
        }
        response.content_length(body_length);
        response.keep_alive(request.keep_alive() && !reply.close_after);

        boost::system::error_code error;
        http::response_serializer<http::empty_body> serializer{response};
        stream.expires_after(options.idle_timeout);
        co_await http::async_write_header(stream, serializer, asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return false;

        if (request.method() == http::verb::get && body_length > 0) {
            // Recordings reach 4 GiB: stream them, one chunk in memory at a time.
            std::uint64_t offset = reply.range.range.first;
            std::uint64_t remaining = body_length;
            while (remaining > 0) {
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk.size()));
                auto got = reply.file->read_at(offset, std::span(chunk.data(), want));
                // A file cut short under us cannot fill the promised length: end the connection.
                if (!got || *got == 0) co_return false;
                stream.expires_after(options.idle_timeout);
                co_await asio::async_write(stream, asio::buffer(chunk.data(), *got),
                                           asio::redirect_error(asio::use_awaitable, error));
                if (error) co_return false;
                offset += *got;
                remaining -= *got;
            }
        }
        co_return response.keep_alive();
    }

    std::optional<asio::io_context> io;
    std::optional<asio::thread_pool> peer_lookups; // "asset-peers": who holds each connection's other end
    std::optional<tcp::acceptor> acceptor;
    fs::path scope_root;
    std::string token;
    AudioAssetServerOptions options;
    std::size_t active = 0; // touched only on the server thread
    std::thread thread;
};

Result<std::unique_ptr<AudioAssetServer>> AudioAssetServer::start(fs::path scope_root,
                                                                  AudioAssetServerOptions options) {
    if (!scope_root.is_absolute()) return failure("asset server: the scope folder must be an absolute path");
    if (sodium_init() < 0) return failure("asset server: libsodium could not start");

    std::array<std::uint8_t, 32> secret{};
    randombytes_buf(secret.data(), secret.size());
    std::string token = support::hex_lower(secret);
    sodium_memzero(secret.data(), secret.size());

    auto engine = std::make_unique<Engine>(std::move(scope_root), token, options);
    std::uint16_t port = NV_TRY(engine->listen());
    engine->run();
    return std::unique_ptr<AudioAssetServer>(new AudioAssetServer(std::move(engine), port, std::move(token)));
}

AudioAssetServer::AudioAssetServer(std::unique_ptr<Engine> engine, std::uint16_t port, std::string token)
    : m_engine(std::move(engine)), m_port(port), m_token(std::move(token)),
      m_base_url("http://127.0.0.1:" + std::to_string(m_port) + "/" + m_token + "/") {}

AudioAssetServer::~AudioAssetServer() = default;

std::string AudioAssetServer::url_for(const fs::path& file) const {
    std::error_code error;
    fs::path absolute = file.is_absolute() ? file : fs::absolute(file, error);
    if (error) absolute = file;
    return m_base_url + support::percent_encode(absolute.string());
}

} // namespace norvalesk::shell
