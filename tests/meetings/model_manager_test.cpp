/*
 * These tests check how a model folder on disk becomes a ModelStatus, and how ModelManager reports
 * that status and its provisioning runs. The fixture lays down two small model files, and each
 * test adds the manifest it needs. Inspection compares the manifest with the pin and with the
 * files present; the manager adds run errors and progress events on top. The last tests cover the
 * hub origin and the JSON form of a status.
 */
#include "meetings/model_manager.hpp"

#include "fakes/fake_application.hpp"
#include "fakes/scoped_env.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace norvalesk::meetings {
namespace {

const ModelPin pin{"owner/model", "0123456789abcdef0123456789abcdef01234567"};

// Parent folders are created on demand. Binary mode keeps line endings as written, so file sizes
// are the same on every platform.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The JSON is joined by hand rather than serialised, so that a case can hold malformed entries.
// The tail goes after the closing brace, which tests what may follow the document.
std::string manifest(const std::string& repo, const std::string& revision, const std::string& files,
                     const std::string& tail = "") {
    return R"({"repo": ")" + repo + R"(", "revision": ")" + revision + R"(", "files": [)" + files +
           R"(], "provisioned_at": "2026-01-01T00:00:00Z"})" + tail;
}

// The sizes match the files written by SetUp. "ab" cannot be a SHA-256 digest, yet this manifest
// counts as ready, so inspection goes by sizes and does not hash the files. The extra key must be
// ignored.
const std::string two_files = R"({"path": "encoder.onnx", "size": 10, "sha256": null},
                                 {"path": "sub/vocab.txt", "size": 4, "sha256": "ab", "extra": 1})";

class ModelFolder : public ::testing::Test {
protected:
    void SetUp() override {
        write_text(directory / "encoder.onnx", std::string(10, 'e'));
        write_text(directory / "sub" / "vocab.txt", "abcd");
    }
    // It is declared before directory, whose initialiser reads its path; members are initialised
    // in declaration order.
    testing::TempFolder folder;
    std::filesystem::path directory = folder.path() / "models" / "parakeet-ptbr-int8";
};

TEST_F(ModelFolder, ASnapshotIsReadyOnlyWhenItsManifestAndEveryListedFileAgree) {
    const ModelStatus absent{};
    // Both byte counts are the sum of the listed sizes, 10 + 4 = 14.
    const ModelStatus ready{ModelState::Ready, 14, 14, std::nullopt};
    struct Case {
        std::string name;
        std::optional<std::string> manifest; // none: no file
        ModelStatus expected;
    };
    // Each absent case departs from a ready snapshot in one respect. For example, encoder.onnx has
    // 10 bytes, so a manifest that says 11 is refused, and so is 10.0 because it is not an
    // integer. An empty file list is absent too, although no listed file is missing.
    const std::vector<Case> cases = {
        {"complete", manifest(pin.repository, pin.revision, two_files), ready},
        {"trailing white space", manifest(pin.repository, pin.revision, two_files, " \r\n\t"), ready},
        {"no manifest", std::nullopt, absent},
        {"not json", "{\"repo\":", absent},
        {"trailing text", manifest(pin.repository, pin.revision, two_files, " x"), absent},
        {"other revision", manifest(pin.repository, "ffffffffffffffffffffffffffffffffffffffff", two_files), absent},
        {"other repository", manifest("owner/other", pin.revision, two_files), absent},
        {"no files", manifest(pin.repository, pin.revision, ""), absent},
        {"one byte short", manifest(pin.repository, pin.revision, R"({"path": "encoder.onnx", "size": 11})"), absent},
        {"missing file", manifest(pin.repository, pin.revision, R"({"path": "decoder.onnx", "size": 1})"), absent},
        {"climbs out", manifest(pin.repository, pin.revision, R"({"path": "../models/parakeet-ptbr-int8/encoder.onnx", "size": 10})"), absent},
        {"size not an integer", manifest(pin.repository, pin.revision, R"({"path": "encoder.onnx", "size": 10.0})"), absent},
        {"no provisioned_at", R"({"repo": "owner/model", "revision": ")" + pin.revision +
                                  R"(", "files": [{"path": "encoder.onnx", "size": 10}]})", absent},
    };
    for (const auto& c : cases) {
        // The previous case's manifest must go, or the case without one would inspect it. Removing
        // a file that does not exist is no error.
        std::filesystem::remove(directory / "model.json");
        if (c.manifest) write_text(directory / "model.json", *c.manifest);
        EXPECT_EQ(models::inspect(directory, pin), c.expected) << c.name;
    }
}

TEST_F(ModelFolder, ABuildWithoutAPinnedRevisionNeverCallsAModelReady) {
    // The manifest's revision is empty like the pin's, so comparing the two alone would find a
    // match; an empty pin has to be refused explicitly.
    write_text(directory / "model.json", manifest(pin.repository, "", two_files));
    EXPECT_EQ(models::inspect(directory, ModelPin{pin.repository, ""}).state, ModelState::Absent);
}

TEST_F(ModelFolder, StatusReinspectsTheDiskEveryTime) {
    write_text(directory / "model.json", manifest(pin.repository, pin.revision, two_files));
    // The manager receives the parent folder and appends the model's own folder name, which the
    // next check compares with the fixture's.
    auto manager = ModelManager::open(folder.path() / "models", pin);
    EXPECT_EQ(manager->model_directory(), directory);
    EXPECT_EQ(manager->status().state, ModelState::Ready);
    // The deletion happens behind the same manager, so a status remembered from the first call
    // would still say Ready.
    std::filesystem::remove(directory / "sub" / "vocab.txt");
    EXPECT_EQ(manager->status(), ModelStatus{});
}

TEST_F(ModelFolder, ProvisioningAReadyModelDoesNothing) {
    write_text(directory / "model.json", manifest(pin.repository, pin.revision, two_files));
    auto manager = ModelManager::open(folder.path() / "models", pin);
    testing::FakeApplication app;
    EXPECT_TRUE(manager->provision(app).has_value());
    // Not even a "downloading" event may reach the pages when the model is already there.
    EXPECT_TRUE(app.events.empty());
}

TEST_F(ModelFolder, ProvisioningWithoutAPinnedRevisionEndsInAnErrorThatStays) {
    // Nothing listens on this origin; the run must stop before asking it anything.
    auto manager = ModelManager::open(folder.path() / "models", ModelPin{pin.repository, ""}, "http://127.0.0.1:9");
    testing::FakeApplication app;
    // Provisioning itself reports success here; the failure arrives later through the status and
    // the events.
    ASSERT_TRUE(manager->provision(app).has_value());
    // The run must have ended before the status and the event list are read, or the checks would
    // race with it.
    ASSERT_TRUE(manager->wait_until_idle(std::chrono::seconds(30)));
    const std::string text = "a API do Hugging Face não respondeu (esta versão do programa não fixa uma revisão válida do modelo)";
    // The folder has no manifest, so the disk alone would give Absent. The error of the last run
    // has to win over that.
    EXPECT_EQ(manager->status(), (ModelStatus{ModelState::Error, 0, 0, text}));
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0].first, "meetings://model-progress");
    // The pages receive the status with its keys in the record's order.
    EXPECT_EQ(dump_compact(app.events[0].second), R"({"state":"downloading","bytesDone":0,"bytesTotal":0,"error":null})");
    EXPECT_EQ(dump_compact(app.events[1].second), R"({"state":"error","bytesDone":0,"bytesTotal":0,"error":")" + text + R"("})");
}

TEST(ModelHubOrigin, TheEnvironmentOverridesTheBuiltInOrigin) {
    {
        // The inner block ends this override before the next one begins, so the two do not
        // overlap.
        testing::ScopedEnv hub("NORVALESK_MODEL_HUB", "http://127.0.0.1:8123");
        EXPECT_EQ(default_hub_origin(), "http://127.0.0.1:8123");
    }
    testing::ScopedEnv hub("NORVALESK_MODEL_HUB", std::nullopt);
    // The built-in origin is configurable, but never clear text.
    EXPECT_TRUE(default_hub_origin().starts_with("https://")) << default_hub_origin();
}

TEST(ModelStatusJson, WritesEveryKeyInOrderWithNullForNoError) {
    // A status without an error still carries the key with null, so readers find the same four
    // keys in each state.
    EXPECT_EQ(dump_compact(ModelStatus{}.to_json()), R"({"state":"absent","bytesDone":0,"bytesTotal":0,"error":null})");
    EXPECT_EQ(dump_compact(ModelStatus{ModelState::Downloading, 524288, 700000000, std::nullopt}.to_json()),
              R"({"state":"downloading","bytesDone":524288,"bytesTotal":700000000,"error":null})");
}

} // namespace
} // namespace norvalesk::meetings
