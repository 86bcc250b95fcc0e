#pragma once

#include "gate/computer/browser_bridge_fd.hpp"
#include "gate/computer/failures.hpp"
#include "gate/computer/tool_lane.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace norvalesk::gate::computer::browser_bridge {

// The six tools the extension carries out; "browser.tabs" and "browser.read_page" only read.
[[nodiscard]] bool known_browser_tool(std::string_view tool);

enum class SessionState : std::uint8_t { Active = 0, Paused = 1, TakenOver = 2, NoSession = 3 };

struct BridgeOptions {
    std::chrono::milliseconds reply_deadline{12'000};
    std::chrono::milliseconds handshake_deadline{5'000};
    std::chrono::milliseconds write_timeout{5'000};
    std::chrono::milliseconds accept_poll{100};
    // The channel's generation counter: a grant counts only while its connection is the current one.
    const std::atomic<std::uint64_t>* channel_generation = nullptr;
};

// The application's end of the extension's road: the listening socket with its token handshake,
// the mirror of the channel's session (pushed to the extension as "browser.scope") and the
// request/reply of browser tools. Thread-safe.
class BrowserBridge final : public BrowserLane {
public:
    explicit BrowserBridge(BridgeOptions options = {});
    ~BrowserBridge() override;
    BrowserBridge(const BrowserBridge&) = delete;
    BrowserBridge& operator=(const BrowserBridge&) = delete;

    // Creates the folder and token, binds "bridge.sock" and starts the accept thread.
    [[nodiscard]] Result<Json> start();
    void stop();

    [[nodiscard]] Outcome<Json> execute(const std::string& tool, const Json& args) override;
    void note_frame(std::uint64_t generation, const std::string& tool, const Json& args) override;
    void connection_opened(std::uint64_t generation) override;
    void connection_ended(std::uint64_t generation) override;

    // The domains of the current grant (empty without one).
    [[nodiscard]] std::vector<std::string> last_scope() const;
    // The session state a browser tool would meet now.
    [[nodiscard]] SessionState session_state() const;
    [[nodiscard]] bool extension_connected() const;

private:
    struct Listening {
        std::filesystem::path socket_path;
        bool running = false;
        UniqueFd extension;
    };
    // The channel's session as the bridge mirrors it; outlives stops and starts of the bridge.
    struct Session {
        SessionState state = SessionState::NoSession;
        std::vector<std::string> domains;
        std::optional<std::uint64_t> connection; // the channel connection now open
        std::optional<std::uint64_t> owner;      // the connection that granted the session
    };

    void accept_loop(UniqueFd listener, std::filesystem::path dir, std::uint64_t generation);
    void welcome(UniqueFd connection, const std::filesystem::path& dir);
    // Callers hold m_state.
    [[nodiscard]] SessionState effective_state() const;
    [[nodiscard]] std::vector<std::string> effective_domains() const;
    // Callers hold m_io: writes the scope push on the current extension connection, if any.
    void push_scope(const std::vector<std::string>& domains);
    void forget_extension();
    void reset_session();

    BridgeOptions m_options;
    // Held by whoever talks to the extension or changes which connection is current; before m_state.
    std::mutex m_io;
    mutable std::mutex m_state;
    std::optional<Listening> m_listening;
    Session m_session;
    std::thread m_accept_thread;
    std::vector<std::thread> m_retired; // earlier accept threads, joined on destruction
    std::atomic<std::uint64_t> m_request_seq{1};
    std::atomic<std::uint64_t> m_generation{0};
};

} // namespace norvalesk::gate::computer::browser_bridge
