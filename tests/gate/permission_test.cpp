/*
 * Checks how microphone permission is decided from the system's status and, when that is
 * undetermined, from the user's answer to a prompt. A fake authoriser supplies the status and
 * plays one scripted prompt behaviour, counting how often it was asked. The tests compare the
 * resulting success or error text with that count, including answers from another thread and
 * answers that come after the wait has ended.
 */
#include "gate/permission.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace norvalesk::gate::permission {
namespace {

using namespace std::chrono_literals;

enum class Prompt { Grant, Refuse, NonZeroGrant, Drop, Ignore, AnswerFromThread };

// Stands in for the system's permission service. The answer callback may be run at once, run from
// a thread, kept for later or dropped, depending on the scripted Prompt.
class FakeAuthorizer final : public MicrophoneAuthorizer {
public:
    FakeAuthorizer(MicrophoneAuthorization status, Prompt prompt) : m_status(status), m_prompt(prompt) {}
    ~FakeAuthorizer() override {
        // Destroying a thread that is still joinable terminates the program, so the answering
        // thread is joined first.
        if (m_late.joinable()) m_late.join();
    }

    MicrophoneAuthorization status() override { return m_status; }
    void request_access(std::function<void(bool)> answer) override {
        ++prompts;
        switch (m_prompt) {
        case Prompt::Grant: answer(true); break;
        case Prompt::Refuse: answer(false); break;
        case Prompt::NonZeroGrant: answer(static_cast<bool>(7)); break;
        // The callback was passed by value, so it is destroyed uncalled around the time this
        // function returns.
        case Prompt::Drop: break; // the question closes unanswered
        // Kept beyond the caller's wait, so that answer_late can still call it.
        case Prompt::Ignore: m_kept = std::move(answer); break;
        case Prompt::AnswerFromThread:
            // The callback moves into the thread because the parameter does not outlive this call.
            // The 20 ms delay lets the caller start waiting first and is far below the 5 s it
            // allows.
            m_late = std::thread([answer = std::move(answer)] {
                std::this_thread::sleep_for(20ms);
                answer(true);
            });
            break;
        }
    }

    // The user's click after the caller stopped waiting.
    void answer_late(bool granted) {
        // Empty unless the prompt was Ignore; calling an empty std::function would throw.
        if (m_kept) m_kept(granted);
    }

    int prompts = 0;

private:
    MicrophoneAuthorization m_status;
    Prompt m_prompt;
    std::function<void(bool)> m_kept;
    std::thread m_late;
};

constexpr const char* refused_text =
    "permissão de microfone negada no prompt do sistema (Configurações → Privacidade → Microfone)";
// The 60 s is fixed wording: the tests below expect it after waits of 5 s and 50 ms as well.
constexpr const char* unanswered_text =
    "o prompt de permissão de microfone não foi respondido em 60 s (Configurações → Privacidade → Microfone)";

TEST(MicrophonePermissionTest, AnswersByStatusAndPrompt) {
    struct Case {
        const char* name;
        MicrophoneAuthorization status;
        Prompt prompt;
        std::optional<std::string> error;
        int prompts;
    };
    // Makes a status that has no named enumerator, such as 9, to show that an unknown value is
    // refused with its number in the text.
    const auto status = [](std::int64_t value) { return static_cast<MicrophoneAuthorization>(value); };
    // Where no prompt is expected, the scripted answer is the opposite of the expected result:
    // Authorized is paired with Refuse, Denied with Grant. Asking by mistake would then change the
    // outcome as well as the count.
    const Case cases[] = {
        {"authorised", MicrophoneAuthorization::Authorized, Prompt::Refuse, std::nullopt, 0},
        {"granted in the prompt", MicrophoneAuthorization::NotDetermined, Prompt::Grant, std::nullopt, 1},
        {"any non-zero answer grants", MicrophoneAuthorization::NotDetermined, Prompt::NonZeroGrant, std::nullopt, 1},
        {"granted from another thread", MicrophoneAuthorization::NotDetermined, Prompt::AnswerFromThread, std::nullopt,
         1},
        {"refused in the prompt", MicrophoneAuthorization::NotDetermined, Prompt::Refuse, refused_text, 1},
        {"prompt closed unanswered", MicrophoneAuthorization::NotDetermined, Prompt::Drop, unanswered_text, 1},
        {"restricted", MicrophoneAuthorization::Restricted, Prompt::Grant,
         "permissão de microfone não concedida (MicrophoneAuthorization MicrophoneAuthorization(1); "
         "Configurações → Privacidade → Microfone)",
         0},
        {"denied", MicrophoneAuthorization::Denied, Prompt::Grant,
         "permissão de microfone não concedida (MicrophoneAuthorization MicrophoneAuthorization(2); "
         "Configurações → Privacidade → Microfone)",
         0},
        {"unnamed status", status(9), Prompt::Grant,
         "permissão de microfone não concedida (MicrophoneAuthorization MicrophoneAuthorization(9); "
         "Configurações → Privacidade → Microfone)",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new authoriser for each case starts the prompt count at zero.
        FakeAuthorizer authorizer(c.status, c.prompt);
        const Status result = ensure_microphone_access(authorizer, 5s);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        } else {
            EXPECT_TRUE(result) << result.error();
        }
        EXPECT_EQ(authorizer.prompts, c.prompts);
    }
}

TEST(MicrophonePermissionTest, AnOpenPromptTimesOutAndALateClickChangesNothing) {
    FakeAuthorizer authorizer(MicrophoneAuthorization::NotDetermined, Prompt::Ignore);
    const Status result = ensure_microphone_access(authorizer, 50ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), unanswered_text);
    // The waiting call has already returned, so the callback must own whatever it touches rather
    // than refer to that call's locals.
    authorizer.answer_late(true); // dropped without effect, and without touching freed state
    EXPECT_EQ(authorizer.prompts, 1);
}

TEST(MicrophonePermissionTest, TheLinuxAuthoriserAlwaysAllows) {
    EXPECT_EQ(system_authorizer().status(), MicrophoneAuthorization::Authorized);
    EXPECT_TRUE(ensure_microphone_access());
}

} // namespace
} // namespace norvalesk::gate::permission
