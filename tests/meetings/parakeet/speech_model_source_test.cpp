/*
 * Checks that engine selection yields the Parakeet engine once a model folder holds a snapshot of
 * the pinned revision. The test asks about an empty folder, fills it with provision, asks again
 * and then transcribes one window with the engine it got.
 */
#include "meetings/speech_model_source.hpp"

#include "meetings/parakeet/parakeet_engine.hpp"
#include "meetings/parakeet/test_graphs.hpp"
#include "meetings/test_support.hpp"
#include "support/json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace norvalesk::meetings {
namespace {

namespace fs = std::filesystem;
using namespace parakeet::testing;

const ModelPin pin{"repositorio/parakeet-teste", "0123456789abcdef0123456789abcdef01234567"};

// A model folder as the model manager leaves it: the graphs, the vocabulary and "model.json".
void provision(const fs::path& folder) {
    Json files = Json::array();
    for (const auto name : {parakeet::encoder_file, parakeet::decoder_joint_file, parakeet::preprocessor_file,
                            parakeet::vocabulary_file}) {
        fs::copy_file(graphs("small") / name, folder / name);
        // The size is read from the copy, so the manifest agrees with what is on disk.
        files.push_back({{"path", std::string(name)}, {"size", fs::file_size(folder / name)}});
    }
    Json manifest = {{"repo", pin.repository}, {"revision", pin.revision}, {"files", files},
                     {"provisioned_at", "2026-12-16T00:00:00Z"}};
    std::ofstream(folder / models::manifest_name) << manifest.dump();
}

TEST(PinnedSpeechModelTest, EngineSelectionGivesTheParakeetEngineOnceTheSnapshotIsReady) {
    ::unsetenv(engine::dev_engine_variable);
    norvalesk::testing::TempFolder folder;
    PinnedSpeechModel source(pin);

    // The same source object is asked before and after provisioning, so an earlier "not ready"
    // answer must not stick.
    EXPECT_FALSE(source.snapshot_ready(folder.path()));
    auto missing = engine::resolve_engine(folder.path(), source);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), engine::engine_unavailable_text);

    provision(folder.path());
    EXPECT_TRUE(source.snapshot_ready(folder.path()));
    // The repository matches but the revision does not, so a folder provisioned for one revision
    // is not ready for another.
    EXPECT_FALSE(PinnedSpeechModel(ModelPin{pin.repository, std::string(40, 'f')}).snapshot_ready(folder.path()));
    auto engine = engine::resolve_engine(folder.path(), source);
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ((*engine)->name(), parakeet::engine_name);
    EXPECT_EQ((*engine)->transcribe_window(speak({{De, 1}, {Ci, 1}, {Sao, 1}}), 16'000), "decisão");
}

} // namespace
} // namespace norvalesk::meetings
