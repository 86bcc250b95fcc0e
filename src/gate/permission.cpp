/*
 * Decides whether the microphone may be used, asking when the authorizer has no decision yet.
 * ensure_microphone_access reads the status and, if it is NotDetermined, calls ask, which requests
 * access and blocks until an answer arrives, the sender is dropped or the wait runs out. The
 * system authorizer here reports Authorized, so with it the request is not made.
 */
#include "gate/permission.hpp"

#include "support/text.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace norvalesk::gate::permission {

namespace {

constexpr std::string_view settings_path = "Configurações → Privacidade → Microfone";

class AlwaysAuthorized final : public MicrophoneAuthorizer {
public:
    MicrophoneAuthorization status() override { return MicrophoneAuthorization::Authorized; }
    void request_access(std::function<void(bool)> answer) override { answer(true); }
};

// A one-way channel carrying one yes/no answer. The sender's side may outlive the waiter (a
// late answer is dropped) and may be dropped without sending (the channel then closes).
struct AnswerChannel {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> answer;
    bool closed = false;
};

class AnswerSender {
public:
    explicit AnswerSender(std::shared_ptr<AnswerChannel> channel) : m_channel(std::move(channel)) {}
    AnswerSender(const AnswerSender&) = delete;
    AnswerSender& operator=(const AnswerSender&) = delete;
    ~AnswerSender() { finish(std::nullopt); }

    void send(bool granted) { finish(granted); }

private:
    // The first call settles the channel: it stores a yes or no, or with nullopt closes it
    // unanswered. Letting go of m_channel then makes the destructor's own call do nothing after a
    // send.
    void finish(std::optional<bool> answer) {
        if (!m_channel) return;
        {
            const std::lock_guard lock(m_channel->mutex);
            if (!m_channel->answer && !m_channel->closed) m_channel->answer = answer;
            m_channel->closed = true;
        }
        m_channel->changed.notify_all();
        m_channel.reset();
    }

    std::shared_ptr<AnswerChannel> m_channel;
};

Status ask(MicrophoneAuthorizer& authorizer, std::chrono::milliseconds wait) {
    auto channel = std::make_shared<AnswerChannel>();
    auto sender = std::make_shared<AnswerSender>(channel);
    authorizer.request_access([sender](bool granted) { sender->send(granted); });
    // Leaves the sender to the authorizer's callback alone. If that callback is destroyed
    // unanswered, ~AnswerSender closes the channel and the wait below ends early instead of
    // running its full time.
    sender.reset();

    std::unique_lock lock(channel->mutex);
    // Testing closed also covers an answer that came before the wait began, as when request_access
    // answers synchronously.
    channel->changed.wait_for(lock, wait, [&] { return channel->closed; });
    if (channel->answer == true) return {};
    // An unset answer equals neither true nor false, so it falls through to the last failure.
    if (channel->answer == false) {
        return failure(concat("permissão de microfone negada no prompt do sistema (", settings_path, ")"));
    }
    return failure(concat("o prompt de permissão de microfone não foi respondido em 60 s (", settings_path, ")"));
}

} // namespace

std::string debug_text(MicrophoneAuthorization status) {
    return concat("MicrophoneAuthorization(", std::to_string(static_cast<std::int64_t>(status)), ")");
}

MicrophoneAuthorizer& system_authorizer() {
    static AlwaysAuthorized authorizer;
    return authorizer;
}

Status ensure_microphone_access(MicrophoneAuthorizer& authorizer, std::chrono::milliseconds wait) {
    const MicrophoneAuthorization status = authorizer.status();
    if (status == MicrophoneAuthorization::Authorized) return {};
    if (status == MicrophoneAuthorization::NotDetermined) return ask(authorizer, wait);
    // Any other status fails at once, without a prompt.
    return failure(concat("permissão de microfone não concedida (MicrophoneAuthorization ", debug_text(status), "; ",
                          settings_path, ")"));
}

Status ensure_microphone_access() { return ensure_microphone_access(system_authorizer()); }

} // namespace norvalesk::gate::permission
