/*
 * Checks that a probe's outcome becomes one JSON line in records.jsonl and that the caller gets
 * the same record back. finish turns a success or failure into a record and appends it;
 * run_and_finish also runs the probe body and turns an exception into a failed outcome. The
 * fixture points the store at a folder that does not exist yet, and the tests read the file back
 * to compare it with the returned records. They also cover a store that cannot be written and
 * several threads appending at once.
 */
#include "gate/record.hpp"
#include "gate/store.hpp"

#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace norvalesk::gate {
namespace {

namespace fs = std::filesystem;

// getline drops the line ending, so whether the last line was terminated has to be checked through
// contents_of.
std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string contents_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

// Points the gate store at a fresh folder for one test.
class GateStoreFolder : public ::testing::Test {
protected:
    norvalesk::testing::TempFolder m_folder;
    fs::path m_root = m_folder.path();
    // Several missing levels, so that writing succeeds only if the whole path is created.
    fs::path m_store = m_root / "not" / "yet" / "there";
    norvalesk::testing::ScopedEnv m_store_setting{"NORVALESK_GATE_AUDIO_DIR", m_store.string()};
};

TEST(ProbeRecordJson, KeysInOrderAndEscapingKeepsOneLine) {
    ProbeRecord record;
    record.capability = Capability::Overlay;
    record.outcome = ProbeOutcome::DidNotWork;
    // A raw newline would split the record over two lines of the file. The space after \x01 ends
    // the hex escape; without it the following "a" would be read as another hex digit. Accented
    // letters stay as UTF-8.
    record.evidence = "aspas \" barra \\ linha\nretorno\r tab\t \x01 ação";
    record.recorded_at = "2026-12-14T10:46:29Z";
    EXPECT_EQ(dump_compact(record.to_json()),
              R"({"platform":"other","capability":"overlay","outcome":"did_not_work",)"
              R"("evidence":"aspas \" barra \\ linha\nretorno\r tab\t \u0001 ação","audioPath":null,)"
              R"("recordedAt":"2026-12-14T10:46:29Z"})");

    // The same record is reused, so the time stays as set above while the audio path changes from
    // null to a string.
    record.capability = Capability::SystemAudio;
    record.outcome = ProbeOutcome::Worked;
    record.evidence = "ok";
    record.audio_path = "/tmp/a.wav";
    EXPECT_EQ(dump_compact(record.to_json()),
              R"({"platform":"other","capability":"system_audio","outcome":"worked","evidence":"ok",)"
              R"("audioPath":"/tmp/a.wav","recordedAt":"2026-12-14T10:46:29Z"})");
}

TEST_F(GateStoreFolder, FinishAppendsTheAnsweredRecordAndCreatesTheFolder) {
    // x.wav is never created: finish copies the path into the record without needing the file.
    const auto worked = record::finish(Capability::Microphone,
                                       ProbeSuccess{"ouvido", SavedAudio{"x.wav", m_store / "x.wav", 3000}});
    const auto failed = record::finish(Capability::Shortcuts, failure(std::string("não veio")));

    EXPECT_EQ(worked.outcome, ProbeOutcome::Worked);
    EXPECT_EQ(worked.audio_path, (m_store / "x.wav").string());
    EXPECT_EQ(failed.outcome, ProbeOutcome::DidNotWork);
    EXPECT_EQ(failed.evidence, "não veio");
    EXPECT_EQ(failed.audio_path, std::nullopt);
    EXPECT_TRUE(std::regex_match(failed.recorded_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));

    const auto lines = lines_of(m_store / "records.jsonl");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], dump_compact(worked.to_json()));
    EXPECT_EQ(lines[1], dump_compact(failed.to_json()));
    // The final newline lets the next append start on a line of its own.
    EXPECT_TRUE(contents_of(m_store / "records.jsonl").ends_with("}\n"));
}

TEST_F(GateStoreFolder, AnEmptyFolderSettingKeepsTheRecordsInTheCurrentDirectory) {
    // Replaces the fixture's setting until this test ends.
    norvalesk::testing::ScopedEnv empty_setting("NORVALESK_GATE_AUDIO_DIR", "");
    const auto before = fs::current_path();
    fs::current_path(m_root);
    const auto worked = record::finish(Capability::Overlay, ProbeSuccess{"janela vista", std::nullopt});
    // The working directory belongs to the whole process, so it is restored before the ASSERT
    // below can leave the test, and before the temporary folder goes away.
    fs::current_path(before);
    EXPECT_EQ(worked.evidence, "janela vista");
    const auto lines = lines_of(m_root / "records.jsonl");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0], dump_compact(worked.to_json()));
}

TEST_F(GateStoreFolder, AStoreFailureIsNotedInTheEvidenceAndTheOutcomeStays) {
    // A plain file where the store folder should be.
    fs::create_directories(m_store.parent_path());
    // The temporary stream closes at the end of this statement, so the file is in place before
    // finish tries to use the path as a folder.
    std::ofstream(m_store) << "in the way";
    const auto worked = record::finish(Capability::Overlay, ProbeSuccess{"janela vista", std::nullopt});
    EXPECT_EQ(worked.outcome, ProbeOutcome::Worked);
    EXPECT_TRUE(worked.evidence.starts_with("janela vista · registro não gravado: falha de escrita: "))
        << worked.evidence;
}

TEST_F(GateStoreFolder, AProbeBodyThatThrowsStillGivesAnAppendedRecord) {
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    const auto record = record::run_and_finish(Capability::Microphone, []() -> ProbeResult {
        throw std::runtime_error("dispositivo explodiu");
    });
    EXPECT_EQ(record.outcome, ProbeOutcome::DidNotWork);
    EXPECT_EQ(record.evidence, "a sondagem falhou ao executar: dispositivo explodiu");
    const auto lines = lines_of(m_store / "records.jsonl");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0], dump_compact(record.to_json()));
}

TEST_F(GateStoreFolder, ConcurrentFinishesAppendWholeLines) {
    // Long lines make it more likely that an append done in several writes would mix with another
    // thread's.
    const std::string long_evidence(20000, 'e');
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 10; ++n)
                (void)record::finish(Capability::Transcription, ProbeSuccess{long_evidence, std::nullopt});
        });
    // Destroying the jthreads joins them, so all 8 × 10 = 80 records are written before the file
    // is read.
    threads.clear();
    const auto lines = lines_of(m_store / "records.jsonl");
    ASSERT_EQ(lines.size(), 80U);
    // A line mixed with another would fail to parse or would hold different evidence.
    for (const auto& line : lines) EXPECT_EQ(Json::parse(line)["evidence"], long_evidence);
}

} // namespace
} // namespace norvalesk::gate
