/*
 * Starts a sign-in and returns without waiting for its result. The relay comes first because its
 * port is needed for the address, then the browser is sent there, and a detached thread waits for
 * the outcome. That thread turns the outcome into one event for the application.
 */
#include "google_login/google_login_start.hpp"

#include "google_login/relay.hpp"
#include "shell/application.hpp"
#include "support/json.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"

#include <system_error>
#include <thread>

namespace norvalesk::google_login {

namespace {

void wait_and_emit(shell::Application& app, OutcomeReceiver receiver) {
    // Blocks this thread until the relay sends an outcome or closes its channel; a close without
    // an outcome emits nothing.
    auto outcome = receiver.receive();
    if (!outcome) return;
    Json payload = Json::object();
    payload[outcome->kind == RelayOutcome::Kind::Token ? "idToken" : "error"] = outcome->text;
    app.emit("google-login", std::move(payload));
}

} // namespace

Result<std::uint16_t> google_login_start(shell::Application& app, const std::string& config, const std::string& state,
                                         const BrowserOpener& open_browser) {
    auto relay = NV_TRY(start(config, state));
    auto address = concat("http://localhost:", std::to_string(relay.port), "/");
    // On failure the receiver is released here; the server keeps listening until its deadline.
    if (auto opened = open_browser(address); !opened)
        return failure(concat("could not open the system browser: ", opened.error()));
    try {
        // The application is captured by reference, so it must outlive this thread, which can wait
        // as long as the relay runs.
        std::thread([&app, outcome = std::move(relay.outcome)]() mutable {
            support::set_thread_name("relay-waiter");
            wait_and_emit(app, std::move(outcome));
        }).detach();
    } catch (const std::system_error& error) {
        return failure(concat("could not start the relay's waiter thread: ", error.what()));
    }
    return relay.port;
}

} // namespace norvalesk::google_login
