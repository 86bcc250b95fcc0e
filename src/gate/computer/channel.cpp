/*
 * Runs one WebSocket connection over which a server sends tool requests, executes them one at a
 * time and sends back the answers. run checks the address and headers, then drives a Connection on
 * the calling thread until it ends. A message passes from read through the event queue to pump,
 * then by launch to a one-thread pool, where run_body calls the executor; the answer returns as an
 * event and is cached and sent. The connection's changing state belongs to the io_context's
 * thread. A newer start raises the shared counter, and the outdated connection ends itself at a
 * tick.
 */
#include "gate/computer/channel.hpp"

#include "gate/computer/channel_wire.hpp"
#include "gate/computer/executor.hpp"
#include "gate/computer/computer_use_state.hpp"
#include "gate/computer/tools.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

namespace norvalesk::gate::computer::channel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

using PlainSocket = websocket::stream<beast::tcp_stream>;
using SecureSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// A declined upgrade is told by its HTTP status, so a 401 gives "http 401". 101 is left out
// because it is the status of an accepted upgrade and would hide what was wrong with the rest of
// the reply.
std::string describe_error(const beast::error_code& error, unsigned status) {
    if (error == websocket::error::upgrade_declined && status != 0 && status != 101)
        return "http " + std::to_string(status);
    return first_characters(error.message());
}

// The executor of one connection; a body that faulted leaves it unusable.
struct ExecutorSlot {
    std::mutex mutex;
    bool broken = false;
    ComputerExecutor executor;

    ExecutorSlot(Accessibility& ax, BrowserLane& lane) : executor(ax, lane) {}
};

// What a request that arrives while an action runs asks of that action: a stop, a pause, a
// take-over or a revoked grant stops it at its next batch of input.
std::optional<Interruption> interruption_by(const InboundFrame& frame) {
    // The request itself still takes its turn in the queue; this is only the early signal to the
    // running action.
    const ToolRow* tool = find_tool(frame.tool);
    if (!is_session_tool(tool)) return std::nullopt;
    switch (tool->tool) {
    case Tool::SessionStop: return Interruption::Stopped;
    case Tool::SessionPause:
        return pause_mode(frame.args) == SessionMode::TakenOver ? Interruption::TakenOver : Interruption::Paused;
    case Tool::SessionUpdate:
        if (member(frame.args, "scope").is_null()) return Interruption::Stopped;
        break;
    default: break;
    }
    return std::nullopt;
}

// The windows a "session.update" that arrives while an action runs will grant; an action in
// any other window stops at its next batch. None for any other request, or an invalid scope
// (which changes nothing).
std::optional<std::set<std::int64_t>> granted_by(const InboundFrame& frame) {
    const ToolRow* tool = find_tool(frame.tool);
    if (!is_session_tool(tool) || tool->tool != Tool::SessionUpdate) return std::nullopt;
    const Json& scope = member(frame.args, "scope");
    if (scope.is_null()) return std::nullopt;
    auto granted = parse_scope(scope);
    if (!granted) return std::nullopt;
    return std::move(granted->window_ids);
}

// Runs on the pool thread and turns results, refusals and exceptions of the executor alike into an
// answer text. Too deep a message is refused before its tool is looked at.
std::string run_body(ExecutorSlot& slot, const Services& services, const InboundFrame& frame,
                     const ActionInterrupt& interrupt, std::uint64_t connection) {
    if (frame.too_deep)
        return error_payload(frame.id, codes::invalid_arguments,
                             concat("A mensagem do canal passa de ", std::to_string(max_json_depth),
                                    " níveis de aninhamento; nada foi executado."));
    std::scoped_lock lock(slot.mutex);
    if (slot.broken) return error_payload(frame.id, codes::desktop_error, "executor indisponível");
    try {
        auto outcome = slot.executor.execute_with_backend(frame.tool, frame.args, *services.backend, interrupt);
        if (!outcome) return error_payload(frame.id, outcome.error().code, outcome.error().message);
        // The lane hears of a session tool after it succeeded, so a refused one changes no grant,
        // and before the answer leaves, so the other side cannot learn of a grant the lane does
        // not yet know.
        if (is_session_tool(find_tool(frame.tool))) services.lane->note_frame(connection, frame.tool, frame.args);
        return success_payload(frame.id, *outcome);
    } catch (...) {
        // An exception may leave the executor half changed, so later requests on this connection
        // are refused; the next connection gets a new slot.
        slot.broken = true;
        return error_payload(frame.id, codes::desktop_error, "o executor falhou");
    }
}

// The events pump handles. Timers, reads and finished bodies add them, and their order of arrival
// is the order of handling.
struct TextMessage {
    std::string text;
};
struct AnswerReady {
    std::string id;
    std::string text;
};
struct Tick {};
struct ReadEnded {
    std::string status; // empty: end without an event
    Json detail;
};
using Event = std::variant<TextMessage, AnswerReady, Tick, ReadEnded>;

// Pending handlers hold a shared pointer to the connection, so it lives until the last one has
// run. m_ended tells handlers that arrive late to do nothing.
template<typename Socket>
class Connection : public std::enable_shared_from_this<Connection<Socket>> {
public:
    Connection(shell::Application& app, net::io_context& io, net::thread_pool& pool, std::unique_ptr<Socket> socket,
               const ConnectRequest& request, ChannelUrl url, Generation generation, Services services, Timing timing)
        : m_app(app), m_io(io), m_pool(pool), m_socket(std::move(socket)), m_request(request), m_url(std::move(url)),
          m_generation(generation), m_services(std::move(services)), m_timing(timing), m_resolver(io), m_deadline(io),
          m_tick(io) {}

    // The deadline spans name lookup, TCP, TLS and upgrade together. A timer that fired just
    // before its cancel still reports no error, hence the look at m_connected.
    void connect() {
        m_deadline.expires_after(m_timing.connect_timeout);
        m_deadline.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (!error && !self->m_connected) self->abort_connecting(Abort::TimedOut);
        });
        watch_generation_while_connecting();
        m_resolver.async_resolve(m_url.host, m_url.port,
                                 [self = this->shared_from_this()](beast::error_code error, tcp::resolver::results_type found) {
                                     self->on_resolved(error, std::move(found));
                                 });
    }

private:
    enum class Abort { None, TimedOut, Outdated };

    // m_tick serves twice: here it watches for a newer start during the attempt, and after opened
    // it paces the generation checks.
    void watch_generation_while_connecting() {
        m_tick.expires_after(m_timing.tick);
        m_tick.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (error || self->m_connected || self->m_ended) return;
            if (!self->m_generation.current()) return self->abort_connecting(Abort::Outdated);
            self->watch_generation_while_connecting();
        });
    }

    // Reports nothing itself. Cancelling the lookup and closing the socket make the pending step
    // fail, and connect_failed then words the event from m_abort. The first reason stays.
    void abort_connecting(Abort why) {
        if (m_abort != Abort::None) return;
        m_abort = why;
        m_resolver.cancel();
        beast::get_lowest_layer(*m_socket).close();
    }

    void connect_failed(const beast::error_code& error, unsigned status = 0) {
        if (m_ended) return;
        m_deadline.cancel();
        m_tick.cancel();
        m_ended = true;
        // An attempt that a newer start or a stop made obsolete says nothing.
        if (m_abort == Abort::Outdated || !m_generation.current()) return;
        auto text = m_abort == Abort::TimedOut ? std::string("tempo esgotado ao conectar")
                                               : describe_error(error, status);
        emit(m_app, "closed", Json{{"reason", "connect: " + text}});
    }

    void on_resolved(const beast::error_code& error, tcp::resolver::results_type found) {
        if (error) return connect_failed(error);
        // The loopback rule is applied again to the resolved addresses, because run sees just the
        // host as written and a name may resolve elsewhere. If no address is left, the attempt
        // fails like an unknown host.
        std::vector<tcp::endpoint> endpoints;
        for (const auto& entry : found)
            // A clear-text channel may only leave the machine through loopback.
            if (m_url.secure || entry.endpoint().address().is_loopback()) endpoints.push_back(entry.endpoint());
        if (endpoints.empty()) return connect_failed(net::error::host_not_found);
        beast::get_lowest_layer(*m_socket).async_connect(
            endpoints, [self = this->shared_from_this()](beast::error_code error, const tcp::endpoint&) {
                if (error) return self->connect_failed(error);
                self->secure_then_upgrade();
            });
    }

    void secure_then_upgrade() {
        if constexpr (std::is_same_v<Socket, SecureSocket>) {
            m_socket->next_layer().async_handshake(ssl::stream_base::client,
                                                   [self = this->shared_from_this()](beast::error_code error) {
                                                       if (error) return self->connect_failed(error);
                                                       self->upgrade();
                                                   });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        m_socket->set_option(websocket::stream_base::decorator([request = m_request](websocket::request_type& upgrade) {
            // The key Beast has generated must survive, because Beast checks the server's reply
            // against it; clear drops it with the other headers, and upgrade_headers gets it back.
            std::string key(upgrade[http::field::sec_websocket_key]);
            upgrade.clear();
            for (const auto& [name, value] :
                 upgrade_headers(request.url, key, request.token, request.dev_user_id, request.dev_organization_id))
                upgrade.insert(name, value);
        }));
        m_socket->async_handshake(m_response, host_of(m_request.url), m_url.target,
                                  [self = this->shared_from_this()](beast::error_code error) {
                                      if (error) return self->connect_failed(error, self->m_response.result_int());
                                      self->opened();
                                  });
    }

    // The order matters. An attempt outdated while connecting ends before it is announced, and
    // m_opened is then still false, so the lane hears of no end without a beginning. The lane
    // learns of the connection before the first read, since the bridge's note_frame ignores a
    // grant from a connection it does not know.
    void opened() {
        m_connected = true;
        m_deadline.cancel();
        m_tick.cancel();
        if (!m_generation.current()) return end_silently();
        emit(m_app, "open", Json::object());
        m_opened = true;
        m_services.lane->connection_opened(m_generation.number);
        m_slot = std::make_shared<ExecutorSlot>(*m_services.ax, *m_services.lane);
        m_socket->text(true);
        read();
        m_events.emplace_back(Tick{}); // the first tick is due at once
        arm_tick();
        pump();
    }

    void arm_tick() {
        m_tick.expires_after(m_timing.tick);
        m_tick.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (error || self->m_ended) return;
            self->m_events.emplace_back(Tick{});
            // Re-armed before pump, because pump may end the connection and finish must then find
            // the new wait to cancel.
            self->arm_tick();
            self->pump();
        });
    }

    // A read stays pending while an action runs; that is how a stop can reach it.
    void read() {
        m_socket->async_read(m_buffer, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            self->on_read(error);
        });
    }

    void on_read(const beast::error_code& error) {
        if (m_ended) return;
        if (error) {
            if (error == websocket::error::closed) {
                auto code = m_socket->reason().code;
                if (code == 4001) m_events.emplace_back(ReadEnded{"superseded", Json{{"code", 4001}}});
                else
                    m_events.emplace_back(ReadEnded{
                        "closed", Json{{"code", code == websocket::close_code::none ? Json(nullptr) : Json(code)},
                                       {"reason", "server closed"}}});
            } else if (error == net::error::eof || error == ssl::error::stream_truncated ||
                       error == beast::http::error::end_of_stream) {
                m_events.emplace_back(ReadEnded{"closed", Json{{"reason", "server closed"}}});
            } else {
                m_events.emplace_back(ReadEnded{"closed", Json{{"reason", "transport: " + describe_error(error, 0)}}});
            }
            return pump();
        }
        // The text is copied out before the buffer is emptied for the next read. Messages that are
        // not text are dropped.
        if (m_socket->got_text()) m_events.emplace_back(TextMessage{beast::buffers_to_string(m_buffer.data())});
        m_buffer.consume(m_buffer.size());
        read();
        pump();
    }

    // Handles events one at a time; a send holds everything else until it finishes.
    void pump() {
        while (!m_writing && !m_ended && !m_events.empty()) {
            // Taken out of the queue before it is handled, since finish empties the queue while a
            // handler runs.
            auto event = std::move(m_events.front());
            m_events.pop_front();
            std::visit([this](auto& item) { handle(item); }, event);
        }
    }

    void handle(TextMessage& message) {
        auto frame = parse_request(message.text);
        if (!frame) return;
        // A repeated id gets its stored answer again and is not executed twice.
        if (const auto* stored = m_cache.find(frame->id)) return send(*stored, {});
        auto interruption = interruption_by(*frame);
        auto accepted = m_queue.accept(*frame);
        if (accepted == RequestQueue::Accepted::RunNow) return launch(std::move(*frame));
        if (accepted != RequestQueue::Accepted::Queued || !m_running) return;
        // A queued request waits for its turn, yet its effect on the running action must come now.
        // A pause that arrives during an action stops that action at its next batch of input; the
        // pause itself runs after the action has answered.
        if (interruption) m_running->raise(*interruption);
        else if (auto granted = granted_by(*frame)) m_running->narrow(*granted);
    }

    // The answer is stored before it is sent, so a repeat that comes in during the write finds it.
    // The next request starts only once the write has succeeded, which keeps answers in order and
    // starts nothing for a lost connection.
    void handle(AnswerReady& answer) {
        m_running.reset();
        auto next = m_queue.finish(answer.id);
        m_cache.store(answer.id, answer.text);
        send(std::move(answer.text), [this, next = std::move(next)]() mutable {
            if (next) launch(std::move(*next));
        });
    }

    void handle(Tick&) {
        if (!m_generation.current()) end_silently();
    }

    void handle(ReadEnded& ended) {
        auto status = std::move(ended.status);
        auto detail = std::move(ended.detail);
        finish(); // the bridge forgets the grant before the page hears of the end
        if (!status.empty()) emit(m_app, status, std::move(detail));
    }

    // The stream allows one write at a time, which m_writing ensures by holding pump back.
    // net::buffer only points at the text, so it stays in m_outgoing until the write is done.
    void send(std::string text, std::function<void()> then) {
        m_writing = true;
        m_outgoing = std::move(text);
        m_socket->async_write(net::buffer(m_outgoing), [self = this->shared_from_this(), then = std::move(then)](
                                                          beast::error_code error, std::size_t) {
            self->m_writing = false;
            if (self->m_ended) return;
            if (error) {
                self->finish();
                return emit(self->m_app, "closed", Json{{"reason", "write: canal caiu"}});
            }
            // The next request is launched before pump goes on, so m_running is already set when a
            // stop that came in during the write is handled.
            if (then) then();
            self->pump();
        });
    }

    void launch(InboundFrame frame) {
        // An outdated connection stops its action at once, not at the next tick.
        m_running = std::make_shared<ActionInterrupt>([generation = m_generation] { return generation.current(); });
        // Slot, services, frame and interrupt are handed over by copy or move, so the body does
        // not touch what the io thread changes.
        net::post(m_pool, [slot = m_slot, services = m_services, frame = std::move(frame), interrupt = m_running,
                           self = this->shared_from_this()] {
            auto text = run_body(*slot, services, frame, *interrupt, self->m_generation.number);
            net::post(self->m_io, [self, id = frame.id, text = std::move(text)]() mutable {
                if (self->m_ended) return; // the connection is gone: the answer goes nowhere
                self->m_events.emplace_back(AnswerReady{std::move(id), std::move(text)});
                self->pump();
            });
        });
    }

    void end_silently() { finish(); }

    // The program never sends a close of its own: it drops the connection.
    void finish() {
        // The flag makes a second call and handlers still to come do nothing. The running action
        // is asked to stop but not waited for; run joins it later. connection_ended is called only
        // if opened told the lane of the connection.
        if (m_ended) return;
        m_ended = true;
        if (m_running) m_running->raise(Interruption::Stopped);
        m_tick.cancel();
        m_deadline.cancel();
        beast::get_lowest_layer(*m_socket).close();
        if (m_opened) m_services.lane->connection_ended(m_generation.number);
        m_events.clear();
    }

    shell::Application& m_app;
    net::io_context& m_io;
    net::thread_pool& m_pool;
    std::unique_ptr<Socket> m_socket;
    ConnectRequest m_request;
    ChannelUrl m_url;
    Generation m_generation;
    Services m_services;
    Timing m_timing;
    tcp::resolver m_resolver;
    net::steady_timer m_deadline;
    net::steady_timer m_tick;
    websocket::response_type m_response;
    beast::flat_buffer m_buffer;
    std::string m_outgoing;
    std::deque<Event> m_events;
    std::shared_ptr<ExecutorSlot> m_slot;
    std::shared_ptr<ActionInterrupt> m_running; // of the request being executed
    AnswerCache m_cache;
    RequestQueue m_queue;
    Abort m_abort = Abort::None;
    bool m_connected = false;
    bool m_opened = false;
    bool m_writing = false;
    bool m_ended = false;
};

// A clear-text address is accepted only for loopback, so tokens never travel in clear.
std::optional<std::string> refuse_address(const ChannelUrl& url) {
    if (url.scheme != "ws" && url.scheme != "wss") return "esquema de endereço não suportado: " + url.scheme;
    if (!url.secure && !is_loopback_host(url.host)) return "ws:// sem TLS só é aceito em loopback; use wss://";
    return std::nullopt;
}

} // namespace

void emit(shell::Application& app, std::string_view status, Json detail) {
    try {
        app.emit(event_name, Json{{"detail", std::move(detail)}, {"status", status}});
    } catch (...) {
        // A failed emission changes nothing for the connection.
    }
}

// Blocks until the connection has ended and its last body has returned. Refusals found before a
// socket exists are reported as "closed" too, unless a newer start has made the attempt outdated.
void run(shell::Application& app, const ConnectRequest& request, Generation generation, const Services& services,
         Timing timing) {
    auto closed = [&](std::string reason) {
        if (generation.current()) emit(app, "closed", Json{{"reason", std::move(reason)}});
    };

    auto url = parse_url(request.url);
    if (!url) return closed("handshake: endereço inválido");
    for (const auto& value : {std::optional<std::string>(request.token), request.dev_user_id, request.dev_organization_id})
        if (value && !valid_header_value(*value))
            return closed("handshake: valor de cabeçalho com caracteres inválidos");
    if (auto refused = refuse_address(*url)) return closed("connect: " + *refused);

    // Filled inside the try, so a failure to create the pool's thread or the TLS context becomes a
    // "closed" event; an exception leaving the channel's thread would end the program.
    std::optional<net::io_context> io;
    std::optional<net::thread_pool> pool;
    std::optional<ssl::context> tls;
    try {
        io.emplace(1);
        pool.emplace(1);
        if (url->secure) {
            tls.emplace(ssl::context::tls_client);
            tls->set_default_verify_paths(); // honours SSL_CERT_FILE and SSL_CERT_DIR
            tls->set_verify_mode(ssl::verify_peer);
        }
    } catch (const std::exception& error) {
        return closed(norvalesk::concat("runtime: ", error.what()));
    }

    if (url->secure) {
        auto socket = std::make_unique<SecureSocket>(*io, *tls);
        boost::system::error_code not_an_address;
        net::ip::make_address(url->host, not_an_address);
        if (not_an_address) // names get SNI; addresses do not
            SSL_set_tlsext_host_name(socket->next_layer().native_handle(), url->host.c_str());
        // verify_peer checks the certificate chain; this callback also ties the certificate to the
        // host asked for.
        socket->next_layer().set_verify_callback(ssl::host_name_verification(url->host));
        auto connection = std::make_shared<Connection<SecureSocket>>(app, *io, *pool, std::move(socket), request, *url,
                                                                     generation, services, timing);
        connection->connect();
        connection.reset();
    } else {
        auto socket = std::make_unique<PlainSocket>(*io);
        auto connection = std::make_shared<Connection<PlainSocket>>(app, *io, *pool, std::move(socket), request, *url,
                                                                    generation, services, timing);
        connection->connect();
        connection.reset();
    }
    // Returns when no handler or timer is left, which the re-armed tick prevents while the
    // connection is open.
    io->run();
    // A running body finishes; its answer is dropped by the ended connection.
    pool->join();
    // A body that ended after run returned has posted one more handler holding the connection.
    // restart makes the stopped context usable again and poll runs that handler, so the connection
    // is released before the context.
    io->restart();
    io->poll();
}

namespace {

// The services are looked up on the channel's own thread: opening the desktop may take a while.
// The thread holds `keep_alive`, which owns the counter when the state does.
void launch(shell::Application& app, std::atomic<std::uint64_t>& counter, std::shared_ptr<void> keep_alive,
            ConnectRequest request, std::function<Services()> services, Timing timing) {
    // Raising the counter outdates earlier attempts at once, before the new thread exists: with
    // the counter at 4, this one becomes 5 and number 4 is no longer current.
    const Generation generation{&counter, counter.fetch_add(1, std::memory_order_seq_cst) + 1};
    try {
        // The thread is detached and holds app by reference, so app must outlive it.
        std::thread([&app, keep_alive = std::move(keep_alive), request = std::move(request), generation,
                     services = std::move(services), timing] {
            support::set_thread_name("command-channel");
            run(app, request, generation, services(), timing);
        }).detach();
    } catch (const std::system_error&) {
        // No thread, no channel: the page sees no event and retries on its own schedule.
    }
}

} // namespace

// Nothing keeps the counter alive here, so the caller must keep it until the channel's thread has
// ended.
void start_with(shell::Application& app, std::atomic<std::uint64_t>& generation, ConnectRequest request,
                Services services, Timing timing) {
    launch(app, generation, nullptr, std::move(request), [services = std::move(services)] { return services; }, timing);
}

void start(shell::Application& app, std::shared_ptr<ComputerUseState> state, ConnectRequest request) {
    // The counter's reference and the raw pointer are taken before state is moved away; both stay
    // valid because the thread holds state as keep_alive.
    auto& counter = state->generation();
    auto services = [state = state.get()] { return state->services().installed(); };
    launch(app, counter, std::move(state), std::move(request), std::move(services), {});
}

} // namespace norvalesk::gate::computer::channel
