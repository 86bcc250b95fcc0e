/*
 * Checks the global shortcut probe: it registers a combination, waits for a press, lets the
 * combination go and reports how long the press took. ScriptedShortcuts replaces the system
 * component and keeps the probe's handler, so a test can deliver presses and releases from another
 * thread. The failure tests make registration or release fail, or let the wait run out. The
 * remaining tests cover how waits are written and how an environment variable may shorten them.
 */
#include "gate/shortcut.hpp"
#include "fakes/scoped_env.hpp"
#include "shell/global_shortcuts.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace norvalesk::gate::shortcut {
namespace {

using namespace std::chrono_literals;

// A component whose presses the test makes, from its own thread as the shell's would.
class ScriptedShortcuts final : public shell::GlobalShortcuts {
public:
    // Both results mean success unless a test replaces them before calling run.
    Status register_result = {};
    Status unregister_result = {};

    Status register_shortcut(std::string_view accelerator, shell::ShortcutHandler handler) override {
        std::scoped_lock lock(m_mutex);
        registered = std::string(accelerator);
        // A refused registration keeps no handler, so deliver finds nothing to call.
        if (register_result) m_handler = std::move(handler);
        return register_result;
    }
    Status unregister_shortcut(std::string_view accelerator) override {
        std::scoped_lock lock(m_mutex);
        unregistered = std::string(accelerator);
        // Dropped under the lock: once this returns, deliver can no longer reach the probe's
        // handler.
        m_handler = nullptr;
        return unregister_result;
    }
    // Delivers the state once a handler is held; false if none came in time.
    bool deliver(shell::ShortcutState state) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            {
                // The lock covers the handler call, so unregistering waits for it to finish; the
                // handler must not call back into this object, since the mutex is not recursive.
                // The inner scope frees the lock before the sleep, letting registration in.
                std::scoped_lock lock(m_mutex);
                if (m_handler) {
                    m_handler(state);
                    return true;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::string registered;
    std::string unregistered;

private:
    std::mutex m_mutex;
    shell::ShortcutHandler m_handler;
};

TEST(ShortcutProbe, APressEndsTheWaitAndTheCombinationIsLetGo) {
    ScriptedShortcuts shortcuts;
    // deliver waits for the handler, so the thread may start before the probe has registered.
    std::jthread presser([&] {
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(shortcuts.deliver(shell::ShortcutState::Released)); // a release alone ends nothing
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(shortcuts.deliver(shell::ShortcutState::Pressed));
    });
    const auto started = std::chrono::steady_clock::now();
    const auto result = run(shortcuts, 10s);
    // Well below the 10 s limit, so the press ended the wait and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(shortcuts.registered, "CmdOrCtrl+Shift+Y");
    EXPECT_EQ(shortcuts.unregistered, "CmdOrCtrl+Shift+Y");
    EXPECT_FALSE(result->audio);
    const std::string prefix = "atalho global Ctrl+Shift+Y registrado; a combinação chegou ao app após ";
    ASSERT_TRUE(result->evidence.starts_with(prefix)) << result->evidence;
    // stoi stops at the space before "ms". The press comes at least 250 ms after the thread
    // starts, and the bound of 240 allows for registration happening slightly later than that.
    const auto elapsed = std::stoi(result->evidence.substr(prefix.size()));
    EXPECT_GE(elapsed, 240);
    EXPECT_TRUE(result->evidence.ends_with(" ms (o teste vale com o foco em outro aplicativo) · Ctrl+Shift+Y "
                                           "desregistrado ao fim da sondagem"))
        << result->evidence;
}

TEST(ShortcutProbe, FailuresTellWhatHappened) {
    ScriptedShortcuts taken;
    taken.register_result = failure(std::string("capturada por outro programa"));
    EXPECT_EQ(run(taken, 10s).error(), "o registro do atalho global Ctrl+Shift+Y falhou: capturada por outro programa");
    // What was never registered must not be unregistered.
    EXPECT_EQ(taken.unregistered, "");

    ScriptedShortcuts idle;
    idle.unregister_result = failure(std::string("o X recusou"));
    // Both problems are told: the missing press first, then the failed release.
    EXPECT_EQ(run(idle, 1000ms).error(),
              "atalho global Ctrl+Shift+Y registrado, mas não foi pressionado em 1 s (com o foco em outro aplicativo, "
              "pressione a combinação e repita a sondagem) · o atalho não pôde ser desregistrado: o X recusou");

    // A test's shorter wait is told as it was, not rounded down to whole seconds.
    ScriptedShortcuts brief;
    EXPECT_EQ(run(brief, 500ms).error(),
              "atalho global Ctrl+Shift+Y registrado, mas não foi pressionado em 0,5 s (com o foco em outro aplicativo, "
              "pressione a combinação e repita a sondagem) · Ctrl+Shift+Y desregistrado ao fim da sondagem");
}

TEST(ShortcutProbe, WaitsAreWrittenInSecondsAsUsed) {
    struct Case {
        std::chrono::milliseconds wait;
        const char* text;
    };
    // Decimals follow a comma and trailing zeros are dropped: 1250 ms is "1,25", 4000 ms is "4",
    // and 1 ms keeps its leading zeros as "0,001".
    for (const auto& c : {Case{30000ms, "30"}, Case{500ms, "0,5"}, Case{1250ms, "1,25"}, Case{4000ms, "4"},
                          Case{1ms, "0,001"}, Case{29999ms, "29,999"}})
        EXPECT_EQ(seconds_text(c.wait), c.text) << c.wait.count();
}

// Test builds honour the variable (a release build is configured without the hook).
TEST(ShortcutProbe, ATestMayOnlyShortenTheWait) {
    struct Case {
        const char* value;
        std::chrono::milliseconds wait;
    };
    // 30000 ms is both the default and the upper limit. 29999 is taken as given and 90000 falls
    // back to 30000, as do zero, negative numbers, text after the digits, an empty value and an
    // unset variable.
    for (const auto& c : {Case{nullptr, 30000ms}, Case{"500", 500ms}, Case{"29999", 29999ms}, Case{"30000", 30000ms},
                          Case{"90000", 30000ms}, Case{"0", 30000ms}, Case{"-5", 30000ms}, Case{"5s", 30000ms},
                          Case{"", 30000ms}}) {
        testing::ScopedEnv variable(test_wait_variable, c.value);
        EXPECT_EQ(configured_wait(), c.wait) << (c.value ? c.value : "(unset)");
    }
}

} // namespace
} // namespace norvalesk::gate::shortcut
