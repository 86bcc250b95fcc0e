/*
 * Checks which transcription engine is chosen, and what is reported when there is none. The
 * development switch is looked at first and counts only when its value is exactly "1"; then a
 * ready model is loaded; otherwise a fixed sentence is the error. Asking whether an engine is
 * available must agree with resolving one, yet must not load the model, so the fake model source
 * counts its loads.
 */
#include "meetings/engine_selection.hpp"

#include "fakes/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace norvalesk::meetings::engine {
namespace {

// Its name differs from the scripted engine's, which is how the tests tell the two apart; no test
// here transcribes with it.
class FakeModelEngine final : public gate::engine::LocalTranscriber {
public:
    std::string_view name() const override { return "modelo de teste"; }
    std::string transcribe_window(std::span<const float>, std::uint32_t) override { return "texto"; }
};

// Readiness and load failure are set separately, so a test can have a snapshot that looks complete
// and still fails to load.
class FakeModels final : public SpeechModelSource {
public:
    bool ready = false;
    std::optional<std::string> load_error;
    int inspections = 0;
    int loads = 0;
    std::filesystem::path asked;

    bool snapshot_ready(const std::filesystem::path& model_dir) override {
        ++inspections;
        asked = model_dir;
        return ready;
    }
    Result<std::unique_ptr<gate::engine::LocalTranscriber>> load(const std::filesystem::path&) override {
        // Counted before the failure check, so a failed attempt is a load too.
        ++loads;
        if (load_error) return failure(*load_error);
        return std::make_unique<FakeModelEngine>();
    }
};

TEST(EngineSelectionTest, TheSwitchThenTheModelDecide) {
    struct Case {
        const char* name;
        const char* switch_value;
        bool model_ready;
        const char* engine; // nullptr: no engine
        // Loads after all three calls below: the 1 for a ready model shows that only resolving
        // loads it, and the 0 with the switch on shows that the ready model is left alone.
        int loads;
    };
    const Case cases[] = {
        {"switch on, no model", "1", false, "scripted de desenvolvimento (não é transcrição real)", 0},
        {"switch on wins over a ready model", "1", true, "scripted de desenvolvimento (não é transcrição real)", 0},
        {"no switch, model ready", nullptr, true, "modelo de teste", 1},
        {"no switch, no model", nullptr, false, nullptr, 0},
        {"0", "0", false, nullptr, 0},
        {"true", "true", false, nullptr, 0},
        {"leading space", " 1", false, nullptr, 0},
        {"01", "01", false, nullptr, 0},
        {"empty", "", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const norvalesk::testing::ScopedEnv dev_switch(dev_engine_variable, c.switch_value);
        FakeModels models;
        models.ready = c.model_ready;
        const std::filesystem::path dir = "/modelos/parakeet-ptbr-int8";

        EXPECT_EQ(engine_available(dir, models), c.engine != nullptr);
        EXPECT_EQ(engine_error(dir, models),
                  c.engine ? std::nullopt : std::optional<std::string>(engine_unavailable_text));
        auto engine = resolve_engine(dir, models);
        if (c.engine) {
            ASSERT_TRUE(engine) << engine.error();
            EXPECT_EQ((*engine)->name(), c.engine);
        } else {
            ASSERT_FALSE(engine);
            EXPECT_EQ(engine.error(), engine_unavailable_text);
        }
        EXPECT_EQ(models.loads, c.loads);
        // The switch can settle the choice without a look at the model, and `asked` would then
        // still be an empty path.
        if (models.inspections > 0) {
            EXPECT_EQ(models.asked, dir);
        }
    }
}

TEST(EngineSelectionTest, AReadyModelThatFailsToLoadShowsAsAvailable) {
    const norvalesk::testing::ScopedEnv dev_switch(dev_engine_variable, nullptr);
    FakeModels models;
    models.ready = true;
    models.load_error = "falha ao carregar o modelo";
    EXPECT_TRUE(engine_available("/m", models));
    EXPECT_EQ(engine_error("/m", models), std::nullopt);
    // Both answers above come from the snapshot check alone, so the load error can surface only
    // when the engine is resolved.
    EXPECT_EQ(models.loads, 0);
    const auto engine = resolve_engine("/m", models);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), "falha ao carregar o modelo");
}

TEST(EngineSelectionTest, UnavailableTextIsTheFixedSentence) {
    // The size counts bytes, not characters, so in UTF-8 an accented letter adds two; any edit
    // that changes the length must change this number.
    EXPECT_EQ(engine_unavailable_text.size(), 355U);
    EXPECT_TRUE(engine_unavailable_text.starts_with("o modelo local (Parakeet pt-BR"));
    EXPECT_TRUE(engine_unavailable_text.ends_with("rotula cada frase como tal)."));
}

} // namespace
} // namespace norvalesk::meetings::engine
