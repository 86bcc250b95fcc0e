/*
 * Checks what meetings_status reports for a MeetingsState: the id of the meeting being recorded,
 * whether an engine can be used, and where the model stands. The fixture builds the state over a
 * store and a model folder in a temporary directory, with the development switch unset. The tests
 * then change the active slot, the environment or the model files, and ask for the status again
 * after the change. The last test fixes the JSON text itself, key order included.
 */
#include "meetings/recorder_status.hpp"

#include "fakes/scoped_env.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace norvalesk::meetings {
namespace {

constexpr const char* switch_variable = "NORVALESK_MEETINGS_DEV_ENGINE";

// Compared character for character, and also pasted unescaped into the expected JSON below. It
// must therefore hold no quote, backslash or control character, and the dump must leave its
// accented letters as they are.
const std::string unavailable =
    "o modelo local (Parakeet pt-BR, veredito 1.4 / regra 14) não está provisionado nesta máquina. O download "
    "acontece no onboarding (decisão N6) — acompanhe o cartão de modelo e inicie a gravação quando ele mostrar "
    "pronto. Para desenvolver o pipeline sem o modelo, defina NORVALESK_MEETINGS_DEV_ENGINE=1 (engine scripted, "
    "rotula cada frase como tal).";

// The same revision goes into the manifest that complete_model writes, so the model folder and the
// manager agree on it.
const ModelPin pin{"owner/model", "0123456789abcdef0123456789abcdef01234567"};

class RecorderStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = MeetingStore::open(folder.path() / "meetings.db");
        ASSERT_TRUE(store.has_value());
        state = std::make_unique<MeetingsState>(folder.path() / "audio", std::shared_ptr<MeetingStore>(std::move(*store)),
                                                ModelManager::open(folder.path() / "models", pin));
    }

    // Lays out a model the manager accepts as ready: the manifest names the pinned revision and
    // gives size 5, the length of "12345". Change one and the other must follow. Both streams are
    // temporaries, so each file is flushed and closed at the end of its own statement.
    void complete_model() {
        const auto directory = folder.path() / "models" / "parakeet-ptbr-int8";
        std::filesystem::create_directories(directory);
        std::ofstream(directory / "encoder.onnx") << "12345";
        std::ofstream(directory / "model.json")
            << R"({"repo":"owner/model","revision":")" << pin.revision
            << R"(","files":[{"path":"encoder.onnx","size":5,"sha256":null}],"provisioned_at":"2026-01-01T00:00:00Z"})";
    }

    // Puts a meeting in the slot and returns the same shared object, so a test can raise its flags
    // later and the state sees the change. The slot's lock is released on return, which lets the
    // next meetings_status take it.
    std::shared_ptr<ActiveMeeting> hold(const std::string& id) {
        auto active = std::make_shared<ActiveMeeting>();
        active->id = id;
        auto slot = state->lock_active();
        EXPECT_TRUE(slot.has_value());
        **slot = active;
        return active;
    }

    // Without this, a switch set in the developer's own shell would make an engine available and
    // upset the cases that expect none.
    norvalesk::testing::ScopedEnv m_unset_switch{switch_variable, nullptr};
    testing::TempFolder folder;
    std::unique_ptr<MeetingsState> state;
};

TEST_F(RecorderStatusTest, ShowsTheSlotsMeetingOnlyWhileItsRecorderRuns) {
    EXPECT_EQ(meetings_status(*state).active_id, std::nullopt);
    auto running = hold("m-1");
    EXPECT_EQ(meetings_status(*state).active_id, "m-1");
    running->stop->store(true);
    EXPECT_EQ(meetings_status(*state).active_id, "m-1") << "a stop asked for is not yet an end";

    running->finished->store(true);
    EXPECT_EQ(meetings_status(*state).active_id, std::nullopt);
    // A new meeting replaces the finished one, so that only its failed flag can hide it.
    auto failed = hold("m-2");
    failed->failed->store(true);
    EXPECT_EQ(meetings_status(*state).active_id, std::nullopt);
}

TEST_F(RecorderStatusTest, ABrokenSlotLockStillAnswersWithoutAnActiveMeeting) {
    hold("m-1");
    try {
        // The guard is destroyed while the exception unwinds, and that leaves the slot's lock
        // broken for later callers.
        auto slot = state->lock_active();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    auto status = meetings_status(*state);
    EXPECT_EQ(status.active_id, std::nullopt);
    // The rest of the answer does not depend on the slot, so the model's state is still reported.
    EXPECT_EQ(status.model.state, ModelState::Absent);
}

TEST_F(RecorderStatusTest, AnEngineIsAvailableWithTheExactSwitchOrACompleteModel) {
    struct Case {
        std::optional<std::string> value;
        bool model_ready;
        bool available;
    };
    // The cases without a model come first, because the files written by complete_model stay for
    // the rest of the loop. An absent case placed after a ready one would fail.
    const std::vector<Case> cases = {
        {std::nullopt, false, false}, {"1", false, true},  {"0", false, false},     {"true", false, false},
        {" 1", false, false},         {"", false, false},  {"01", false, false},    {std::nullopt, true, true},
        {"1", true, true},            {"0", true, true},
    };
    for (const auto& c : cases) {
        if (c.model_ready) complete_model();
        const norvalesk::testing::ScopedEnv setting(switch_variable, c.value ? c.value->c_str() : nullptr);
        auto status = meetings_status(*state);
        const std::string label = c.value.value_or("<unset>") + (c.model_ready ? " ready" : " absent");
        EXPECT_EQ(status.engine_available, c.available) << label;
        EXPECT_EQ(status.engine_error, c.available ? std::nullopt : std::optional(unavailable)) << label;
        EXPECT_EQ(status.model.state, c.model_ready ? ModelState::Ready : ModelState::Absent) << label;
    }
}

TEST_F(RecorderStatusTest, WritesItsJsonInDeclaredOrder) {
    hold("m-1");
    EXPECT_EQ(dump_compact(meetings_status(*state).to_json()),
              R"({"activeId":"m-1","engineAvailable":false,"engineError":")" + unavailable +
                  R"(","model":{"state":"absent","bytesDone":0,"bytesTotal":0,"error":null}})");
    // The slot is emptied in a block of its own on the next line, so its lock is gone before
    // meetings_status asks for it.
    const norvalesk::testing::ScopedEnv on(switch_variable, "1");
    { auto slot = state->lock_active(); **slot = nullptr; }
    EXPECT_EQ(dump_compact(meetings_status(*state).to_json()),
              R"({"activeId":null,"engineAvailable":true,"engineError":null,)"
              R"("model":{"state":"absent","bytesDone":0,"bytesTotal":0,"error":null}})");
}

} // namespace
} // namespace norvalesk::meetings
