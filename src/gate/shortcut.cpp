/*
 * Checks that a global shortcut reaches the program: it registers the combination, blocks until a
 * press or the end of the wait, and unregisters it before reporting. The handler and the waiting
 * thread share one Presses object, whose mutex guards the flag. The overload taking the
 * application looks up the shell's component and supplies the configured wait.
 */
#include "gate/shortcut.hpp"

#include "shell/application.hpp"
#include "shell/global_shortcuts.hpp"
#include "support/text.hpp"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace norvalesk::gate::shortcut {

namespace {

using Steady = std::chrono::steady_clock;

// One-way channel of presses; the handler may outlive the wait.
struct Presses {
    // Guards `pressed`, which the handler sets and the waiting thread reads.
    std::mutex mutex;
    std::condition_variable arrived;
    bool pressed = false;
};

} // namespace

std::chrono::milliseconds configured_wait() {
#if NORVALESK_TEST_HOOKS
    const char* value = std::getenv(test_wait_variable);
    if (value == nullptr) return wait_limit;
    char* end = nullptr;
    const long long parsed = std::strtoll(value, &end, 10);
    // The whole text must be a number from 1 to 29999: "500" gives 500 ms, while "500ms", "0" and
    // "30000" give the limit. strtoll clamps a number too large for its type, so that gives the
    // limit as well.
    if (end == value || *end != '\0' || parsed <= 0 || parsed >= wait_limit.count()) return wait_limit;
    return std::chrono::milliseconds(parsed);
#else
    return wait_limit;
#endif
}

std::string seconds_text(std::chrono::milliseconds wait) {
    const auto ms = wait.count();
    std::string text = std::to_string(ms / 1000);
    if (const auto fraction = ms % 1000; fraction != 0) {
        // Adding 1000 keeps the leading zeros: 50 ms becomes "1050", then "050", then "05", so the
        // text is "0,05". The fraction is not zero here, so the trimming loop stops at a nonzero
        // digit.
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += ',' + digits;
    }
    return text;
}

ProbeResult run(shell::GlobalShortcuts& shortcuts, std::chrono::milliseconds wait) {
    // Shared ownership: the handler's copy keeps the mutex and flag alive even after this function
    // has returned.
    auto presses = std::make_shared<Presses>();
    auto registered = shortcuts.register_shortcut(accelerator, [presses](shell::ShortcutState state) {
        if (state != shell::ShortcutState::Pressed) return;
        std::scoped_lock lock(presses->mutex);
        presses->pressed = true;
        presses->arrived.notify_all();
    });
    if (!registered) return failure(concat("o registro do atalho global ", accelerator_text, " falhou: ", registered.error()));

    const auto start = Steady::now();
    bool pressed = false;
    {
        std::unique_lock lock(presses->mutex);
        // The predicate covers a press that came before the wait began and ignores spurious
        // wake-ups. The block ends before unregistering, so a handler still running can take the
        // mutex.
        pressed = presses->arrived.wait_for(lock, wait, [&] { return presses->pressed; });
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();

    // Done whether or not a press came. A failure here changes only the note in the evidence, not
    // the outcome.
    const auto released = shortcuts.unregister_shortcut(accelerator);
    const auto note = released ? concat(" · ", accelerator_text, " desregistrado ao fim da sondagem")
                               : concat(" · o atalho não pôde ser desregistrado: ", released.error());
    if (pressed)
        return ProbeSuccess{concat("atalho global ", accelerator_text, " registrado; a combinação chegou ao app após ",
                                   std::to_string(elapsed),
                                   " ms (o teste vale com o foco em outro aplicativo)", note),
                            std::nullopt};
    return failure(concat("atalho global ", accelerator_text, " registrado, mas não foi pressionado em ",
                          seconds_text(wait),
                          " s (com o foco em outro aplicativo, pressione a combinação e repita a sondagem)", note));
}

ProbeResult run(shell::Application& app) {
    auto shortcuts = app.state().get<shell::GlobalShortcuts>();
    if (!shortcuts) return failure(std::string("o componente de atalhos globais não está instalado"));
    return run(*shortcuts, configured_wait());
}

} // namespace norvalesk::gate::shortcut
