#pragma once

#include "support/result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace norvalesk::gate::permission {

// The system's answer about the microphone; values it does not name may occur too.
enum class MicrophoneAuthorization : std::int64_t { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// Its debug text: the type name and the number, as MicrophoneAuthorization(2).
[[nodiscard]] std::string debug_text(MicrophoneAuthorization status);

// Where the system keeps the microphone question and its prompt.
class MicrophoneAuthorizer {
public:
    virtual ~MicrophoneAuthorizer() = default;
    [[nodiscard]] virtual MicrophoneAuthorization status() = 0;
    // Shows the prompt; `answer` is called once, from any thread, with whether access was
    // granted. Dropping it unanswered closes the question without an answer.
    virtual void request_access(std::function<void(bool granted)> answer) = 0;
};

// Linux has no per-application microphone prompt: this authoriser always answers authorised.
MicrophoneAuthorizer& system_authorizer();

inline constexpr std::chrono::seconds prompt_wait{60};

// Succeeds when the microphone may be used, prompting once when the question is still open and
// waiting up to `wait` for the answer; else a Portuguese error text. Never call it on the main
// thread: it blocks while the prompt is open.
[[nodiscard]] Status ensure_microphone_access(MicrophoneAuthorizer& authorizer,
                                              std::chrono::milliseconds wait = prompt_wait);
[[nodiscard]] Status ensure_microphone_access();

} // namespace norvalesk::gate::permission
