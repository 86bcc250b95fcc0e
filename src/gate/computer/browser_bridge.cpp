/*
 * Carries browser tool calls to an extension over a local Unix socket, and refuses them unless the
 * channel's session grants them. An accept thread checks each peer and installs it as the current
 * extension; execute sends one request at a time and waits for the reply with the same id. The
 * channel reports its connections and successful session tools, from which the bridge mirrors the
 * grant and pushes its domains to the extension. m_io serialises traffic with the installed
 * extension and is taken before m_state, which guards listening and session state. Generation
 * numbers mark outdated accept threads and grants.
 */
#include "gate/computer/browser_bridge.hpp"

#include "gate/computer/browser_bridge_files.hpp"
#include "gate/computer/executor.hpp"
#include "gate/computer/frame_codec.hpp"
#include "gate/computer/tools.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvalesk::gate::computer::browser_bridge {

namespace {

namespace texts {
constexpr std::string_view unknown_tool = "Ferramenta browser desconhecida na ponte local: {}";
constexpr std::string_view session_paused =
    "A sessão de Computer Use está pausada pelo advogado — nenhuma ação é executada até ele retomar. Leituras da "
    "tela continuam funcionando.";
constexpr std::string_view session_taken_over =
    "O advogado assumiu o controle do computador — nenhuma ação do agente é executada até ele retomar a sessão. "
    "Leituras da tela continuam funcionando.";
constexpr std::string_view no_grant =
    "Nenhuma sessão de Computer Use está ativa nesta máquina — a ponte local não executa ações do navegador.";
constexpr std::string_view unavailable =
    "A ponte com o navegador do advogado não está ativa — {}. Carregue a extensão do Norvalesk no Chrome/Edge e "
    "registre a ponte no app (README-browser.md). As ferramentas do desktop continuam funcionando.";
constexpr std::string_view no_reply =
    "A extensão do navegador não respondeu em 12 s — nenhuma ação do browser pode ser assumida como concluída. "
    "Verifique o Chrome/Edge e a ponte.";
constexpr std::string_view refused_silently = "a extensão recusou o comando sem dizer por quê.";
constexpr std::string_view no_extension = "nenhuma extensão conectada ao socket";
constexpr std::string_view broken = "o canal com a extensão quebrou";
constexpr std::string_view not_received = "a extensão não recebeu o comando";
constexpr std::string_view closed = "o canal com a extensão fechou";
constexpr std::string_view bind_failed = "não foi possível abrir a ponte local do navegador: ";
} // namespace texts

std::unexpected<BridgeFailure> unavailable(std::string_view reason) {
    return refuse(codes::browser_unavailable, fill(texts::unavailable, {reason}));
}

// Compares without stopping at the first difference, so the time taken says nothing about the token.
bool same_token(std::string_view offered, std::string_view expected) {
    if (offered.size() != expected.size()) return false;
    // A differing byte leaves bits set in the accumulator, and later equal bytes cannot clear
    // them. For "ab" against "ac" the XORs are 0 and 'b' ^ 'c' = 1, so the result is 1 and the
    // tokens differ.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < offered.size(); ++i)
        difference |= static_cast<unsigned char>(offered[i] ^ expected[i]);
    return difference == 0;
}

// What a successful session tool changes: the state, and for some tools the domains too.
struct Change {
    SessionState state;
    std::optional<std::vector<std::string>> domains;
};

// Turns a session tool that has succeeded into the change to mirror; other tools give none. A stop
// or a null scope ends the grant with an empty domain list, while pause and resume touch the state
// alone. Other session tools fall through to the scope: domains of ["a", 7] give Active with just
// "a", since entries that are not strings are skipped.
std::optional<Change> change_for(std::string_view tool, const Json& args) {
    const ToolRow* row = find_tool(tool);
    if (!is_session_tool(row)) return std::nullopt;
    switch (row->tool) {
    case Tool::SessionStop: return Change{SessionState::NoSession, std::vector<std::string>{}};
    case Tool::SessionPause:
        return Change{pause_mode(args) == SessionMode::TakenOver ? SessionState::TakenOver : SessionState::Paused,
                      std::nullopt};
    case Tool::SessionResume: return Change{SessionState::Active, std::nullopt};
    default: break;
    }
    const Json& scope = member(args, "scope");
    if (scope.is_null()) return Change{SessionState::NoSession, std::vector<std::string>{}};
    std::vector<std::string> domains;
    const Json& list = member(scope, "domains");
    if (list.is_array())
        for (const Json& item : list)
            if (item.is_string()) domains.push_back(item.get<std::string>());
    return Change{SessionState::Active, std::move(domains)};
}

// The null id marks a message that expects no reply: execute matches string ids, so an answer to
// it would be passed over.
Json scope_push(const std::vector<std::string>& domains) {
    return Json{{"args", Json{{"domains", domains}}}, {"id", nullptr}, {"tool", "browser.scope"}};
}

} // namespace

bool known_browser_tool(std::string_view tool) {
    const ToolRow* row = find_tool(tool);
    return row && row->path == ToolPath::Browser && row->name == tool;
}

BrowserBridge::BrowserBridge(BridgeOptions options) : m_options(options) {}

BrowserBridge::~BrowserBridge() {
    stop();
    if (m_accept_thread.joinable()) m_accept_thread.join();
    for (auto& thread : m_retired) thread.join();
}

Result<Json> BrowserBridge::start() {
    auto dir = NV_TRY(bridge_dir());
    NV_TRY_STATUS(ensure_private_dir(dir));
    auto token = NV_TRY(ensure_token(dir));

    std::scoped_lock io(m_io);
    std::filesystem::path socket_path = dir / socket_file_name;
    {
        std::scoped_lock state(m_state);
        if (m_listening && m_listening->running)
            return Json{{"extension_id", extension_id},
                        {"socket_path", m_listening->socket_path.string()},
                        {"status", "already_running"}};
    }

    // The number rises before the old socket file goes, so the previous accept thread is outdated
    // from here on. The unlink is needed because bind fails when the path exists, as after a
    // process that died without calling stop.
    std::uint64_t generation = m_generation.fetch_add(1) + 1;
    ::unlink(socket_path.c_str());
    auto listener = listen_unix(socket_path);
    if (!listener) return failure(concat(texts::bind_failed, listener.error()));
    // The folder is private already; the socket is made so as well.
    ::chmod(socket_path.c_str(), 0600);
    // poll can report a connection that is gone by the time accept4 runs; a blocking listener
    // would then hang the thread and it would miss a stop.
    NV_TRY_STATUS(set_blocking(listener->get(), Blocking::No));

    {
        std::scoped_lock state(m_state);
        m_listening = Listening{socket_path, true, UniqueFd()};
    }
    // The previous accept thread ends at its next check; it may be waiting for m_io right now.
    if (m_accept_thread.joinable()) m_retired.push_back(std::move(m_accept_thread));
    // Assigning over a joinable std::thread would terminate the program, so the old one must have
    // been moved away first.
    m_accept_thread = std::thread(&BrowserBridge::accept_loop, this, std::move(*listener), dir, generation);

    return Json{{"extension_id", extension_id},
                {"socket_path", socket_path.string()},
                {"status", "listening"},
                {"token_len", token.size()}};
}

// Does not wait for the accept thread, which ends at its next check; the destructor joins it. The
// mirrored session stays, so a later start still knows the grant.
void BrowserBridge::stop() {
    std::scoped_lock io(m_io);
    m_generation.fetch_add(1);
    std::scoped_lock state(m_state);
    if (!m_listening) return;
    m_listening->running = false;
    m_listening->extension.reset();
    ::unlink(m_listening->socket_path.c_str());
}

void BrowserBridge::accept_loop(UniqueFd listener, std::filesystem::path dir, std::uint64_t generation) {
    support::set_thread_name("browser-bridge");
    for (;;) {
        {
            std::scoped_lock state(m_state);
            if (!m_listening || !m_listening->running || m_generation.load() != generation) return;
        }
        pollfd entry{listener.get(), POLLIN, 0};
        // A timeout or an error returns to the check above, so with the default accept_poll of 100
        // ms an idle thread soon notices a stop.
        if (::poll(&entry, 1, static_cast<int>(m_options.accept_poll.count())) <= 0) continue;
        UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        // When accept4 keeps failing, for instance because descriptors have run out, the listener
        // stays readable and poll returns at once; the pause keeps the loop from spinning.
        if (!connection.valid()) {
            ::usleep(static_cast<useconds_t>(m_options.accept_poll.count() * 1000));
            continue;
        }
        // Only a process of this same user may offer a token at all.
        auto uid = peer_uid(connection.get());
        if (!uid || *uid != ::geteuid()) continue;
        if (!set_blocking(connection.get(), Blocking::Yes)) continue;

        // One overall deadline for the whole handshake frame, read before taking the extension lock
        // so a slow peer cannot hold up running tools.
        auto hello = read_frame(connection.get(), deadline_after(m_options.handshake_deadline));
        if (!hello || !hello->is_object()) continue;
        auto offered = hello->find("token");
        if (offered == hello->end() || !offered->is_string()) continue;
        auto expected = read_token(dir);
        if (!expected || !same_token(offered->get_ref<const std::string&>(), *expected)) continue;

        std::scoped_lock io(m_io);
        std::vector<std::string> domains;
        {
            std::scoped_lock state(m_state);
            // A stop or a newer start during the handshake: this connection belongs to nobody.
            if (!m_listening || !m_listening->running || m_generation.load() != generation) continue;
            // The copy is what the bridge keeps, since this round's own descriptor closes when the
            // round ends. If duplicating fails, the previous extension is dropped all the same and
            // none is connected.
            auto copy = duplicate(connection.get());
            // The latest extension wins; the previous one's connection closes here.
            m_listening->extension = copy ? std::move(*copy) : UniqueFd();
            domains = effective_domains();
        }
        (void)write_frame(connection.get(), scope_push(domains), deadline_after(m_options.write_timeout));
    }
}

// A stored grant counts while three numbers agree: the connection that gave it, the connection now
// open and the channel's counter. With owner and connection at 4 and the counter already at 5, the
// answer is NoSession even before the old connection reports its end. The counter's pointer is
// read last, once an owner exists, so channel_generation must be set by then.
SessionState BrowserBridge::effective_state() const {
    const Session& session = m_session;
    if (session.state == SessionState::NoSession || !session.owner || session.owner != session.connection ||
        *session.owner != m_options.channel_generation->load())
        return SessionState::NoSession;
    return session.state;
}

std::vector<std::string> BrowserBridge::effective_domains() const {
    if (effective_state() == SessionState::NoSession) return {};
    return m_session.domains;
}

// Writes outside m_state, so that state queries need not wait for an extension that is slow to
// read.
void BrowserBridge::push_scope(const std::vector<std::string>& domains) {
    int fd;
    {
        std::scoped_lock state(m_state);
        if (!m_listening || !m_listening->extension.valid()) return;
        fd = m_listening->extension.get();
    }
    // Only holders of m_io replace or close the extension connection, so fd stays valid here.
    (void)write_frame(fd, scope_push(domains), deadline_after(m_options.write_timeout));
}

void BrowserBridge::forget_extension() {
    std::scoped_lock state(m_state);
    if (m_listening) m_listening->extension.reset();
}

void BrowserBridge::reset_session() {
    m_session.state = SessionState::NoSession;
    m_session.domains.clear();
    m_session.owner.reset();
}

// Called by the channel once a session tool has succeeded. It takes m_io first, so a change waits
// for a running browser exchange and its push cannot mix with that exchange's frames.
void BrowserBridge::note_frame(std::uint64_t generation, const std::string& tool, const Json& args) {
    auto change = change_for(tool, args);
    if (!change) return;
    std::scoped_lock io(m_io);
    std::optional<std::vector<std::string>> push;
    {
        std::scoped_lock state(m_state);
        // A grant belongs to the connection it came over: a body that finished after its connection
        // ended grants nobody, least of all the connection opened since.
        if (m_session.connection != generation) return;
        m_session.state = change->state;
        m_session.owner = m_session.connection;
        if (change->domains) {
            m_session.domains = *change->domains;
            // Read back through effective_domains rather than copied from the change, so a grant
            // outdated by the channel's counter is pushed as an empty list.
            push = effective_domains();
        }
    }
    if (push) push_scope(*push);
}

// A grant left by another connection is withdrawn before the new number is stored, so it cannot
// carry over. revoked is worked out before reset_session clears the owner and domains it depends
// on.
void BrowserBridge::connection_opened(std::uint64_t generation) {
    std::scoped_lock io(m_io);
    bool revoked = false;
    {
        std::scoped_lock state(m_state);
        revoked = m_session.owner && *m_session.owner != generation && !m_session.domains.empty();
        if (m_session.owner && *m_session.owner != generation) reset_session();
        m_session.connection = generation;
    }
    if (revoked) push_scope({});
}

// The two numbers are compared separately, so a late end of connection 4 after connection 5 has
// opened removes neither 5's number nor its grant.
void BrowserBridge::connection_ended(std::uint64_t generation) {
    std::scoped_lock io(m_io);
    bool revoked = false;
    {
        std::scoped_lock state(m_state);
        if (m_session.connection == generation) m_session.connection.reset();
        if (m_session.owner == generation) {
            revoked = !m_session.domains.empty();
            reset_session();
        }
    }
    if (revoked) push_scope({});
}

std::vector<std::string> BrowserBridge::last_scope() const {
    std::scoped_lock state(m_state);
    return effective_domains();
}

SessionState BrowserBridge::session_state() const {
    std::scoped_lock state(m_state);
    return effective_state();
}

bool BrowserBridge::extension_connected() const {
    std::scoped_lock state(m_state);
    return m_listening && m_listening->extension.valid();
}

// Checks the tool and the grant before touching the extension, then holds m_io for the whole
// request and reply, so that two calls cannot read each other's answers. A failed write or read
// drops the extension, and later calls report it missing until one connects again.
Outcome<Json> BrowserBridge::execute(const std::string& tool, const Json& args) {
    if (!known_browser_tool(tool)) return refuse(codes::unknown_tool, fill(texts::unknown_tool, {tool}));

    SessionState now;
    {
        std::scoped_lock state(m_state);
        now = effective_state();
    }
    // Reads need a grant too; while paused or taken over only reads go on.
    if (now == SessionState::NoSession) return refuse(codes::no_grant, std::string(texts::no_grant));
    if (!find_tool(tool)->reads_only) {
        if (now == SessionState::Paused) return refuse(codes::session_paused, std::string(texts::session_paused));
        if (now == SessionState::TakenOver)
            return refuse(codes::session_taken_over, std::string(texts::session_taken_over));
    }

    std::scoped_lock io(m_io);
    UniqueFd channel;
    {
        std::scoped_lock state(m_state);
        if (!m_listening || !m_listening->extension.valid()) return unavailable(texts::no_extension);
        auto copy = duplicate(m_listening->extension.get());
        if (!copy) {
            m_listening->extension.reset();
            return unavailable(texts::broken);
        }
        channel = std::move(*copy);
    }

    std::string id = concat("b", std::to_string(m_request_seq.fetch_add(1)));
    Json request{{"args", args}, {"id", id}, {"tool", tool}};
    if (!write_frame(channel.get(), request, deadline_after(m_options.write_timeout))) {
        forget_extension();
        return unavailable(texts::not_received);
    }

    // One point in time covers the whole wait; frames that are skipped do not extend it.
    auto deadline = deadline_after(m_options.reply_deadline);
    for (;;) {
        auto frame = read_frame(channel.get(), deadline);
        if (!frame) {
            // After a timeout the connection is dropped as well, so the late answer cannot turn up
            // in front of the next call's.
            forget_extension();
            if (frame.error().kind == FrameErrorKind::TimedOut)
                return refuse(codes::browser_unavailable, std::string(texts::no_reply));
            return unavailable(texts::closed);
        }
        if (!frame->is_object()) continue;
        auto reply_id = frame->find("id");
        if (reply_id == frame->end() || !reply_id->is_string() || reply_id->get_ref<const std::string&>() != id)
            continue;

        auto ok = frame->find("ok");
        // Anything but a boolean true counts as a refusal, whose missing or mistyped error fields
        // keep the defaults below. The connection stays, since the extension did answer.
        if (ok != frame->end() && ok->is_boolean() && ok->get<bool>()) {
            auto result = frame->find("result");
            return result == frame->end() ? Json::object() : *result;
        }
        std::string code(codes::browser_unavailable);
        std::string message(texts::refused_silently);
        auto error = frame->find("error");
        if (error != frame->end() && error->is_object()) {
            auto given_code = error->find("code");
            if (given_code != error->end() && given_code->is_string()) code = given_code->get<std::string>();
            auto given_message = error->find("message");
            if (given_message != error->end() && given_message->is_string()) message = given_message->get<std::string>();
        }
        return refuse(code, std::move(message));
    }
}

} // namespace norvalesk::gate::computer::browser_bridge
