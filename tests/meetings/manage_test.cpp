/*
 * Starts the meetings feature on a fake application and checks the folders, database and
 * registered state it leaves behind. The first test begins with data from an interrupted run, so
 * repair is exercised as part of startup. The second makes one startup step after another fail and
 * requires that the application then holds no state at all, since other code finds the state
 * through that registration.
 */
#include "meetings/manage.hpp"

#include "fakes/fake_application.hpp"
#include "meetings/meetings_state.hpp"
#include "meetings/wav_file.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace norvalesk::meetings {
namespace {

using ::testing::StartsWith;

class ManageTest : public ::testing::Test {
protected:
    // Only the path is set. The folder does not exist yet, so a test either creates it or relies
    // on manage() to do so.
    void SetUp() override { app.data_dir = folder.path() / "com.norvalesk.desktop"; }

    // A database as an earlier run left it, with one meeting still "recording".
    static void seed_interrupted(const std::filesystem::path& data_dir, const std::filesystem::path& audio) {
        // The helper is static so that lambdas capturing nothing can call it. Its store is local
        // and released on return, before manage() opens the same database.
        std::filesystem::create_directories(data_dir / "meetings" / "audio");
        auto store = MeetingStore::open(data_dir / "meetings" / "meetings.db");
        ASSERT_TRUE(store.has_value()) << store.error();
        ASSERT_TRUE((*store)->create_meeting({"cut", "", "recorded", "2026-01-01T08:00:00Z", audio.string(), "", {}})
                        .has_value());
    }

    testing::TempFolder folder;
    testing::FakeApplication app;
};

TEST_F(ManageTest, CreatesTheFoldersRepairsInterruptedMeetingsAndRegistersTheState) {
    const auto audio = app.data_dir / "meetings" / "audio" / "cut.wav";
    seed_interrupted(app.data_dir, audio);
    // The header is built from zeros, so the duration found after repair has to come from the
    // length of the file.
    auto header = wav::header_bytes(0, 0);
    std::vector<unsigned char> file(header.begin(), header.end());
    // The 768,000 bytes after offset 68 must come back as 2000 ms, which makes 384,000 bytes one
    // second of audio.
    file.resize(68 + 384'000 * 2);
    testing::write_bytes(audio, file);

    auto managed = manage(app);
    ASSERT_TRUE(managed.has_value()) << managed.error();

    auto state = app.state().get<MeetingsState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->audio_folder(), app.data_dir / "meetings" / "audio");
    EXPECT_TRUE(std::filesystem::is_directory(state->audio_folder()));
    EXPECT_TRUE(std::filesystem::is_regular_file(app.data_dir / "meetings" / "meetings.db"));
    EXPECT_FALSE(std::filesystem::exists(app.data_dir / "models")) << "the model folder is made by the download";
    EXPECT_EQ(state->models()->model_directory(), app.data_dir / "models" / "parakeet-ptbr-int8");

    auto cut = state->store()->get_meeting("cut");
    // There are two layers to check: the outer one says whether the query worked, the inner one
    // whether a row was found.
    ASSERT_TRUE(cut.has_value() && cut->has_value());
    EXPECT_EQ((*cut)->status, "recovered");
    EXPECT_EQ((*cut)->duration_ms, 2000);
    // A repaired meeting is not resumed: the slot starts out empty.
    auto slot = state->lock_active();
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(**slot, nullptr);
}

TEST_F(ManageTest, EveryFailureLeavesNothingRegistered) {
    const auto blocker = folder.path() / "a-file";
    testing::write_bytes(blocker, {'x'});

    struct Case {
        std::string name;
        // The path is passed by reference, so a case can replace or clear it as well as create
        // things below it.
        std::function<void(std::filesystem::path&)> arrange; // given the data folder
        std::string prefix;
    };
    // The cases follow the startup steps, and each prepares what the earlier steps need. The last
    // one puts a directory where the seeded meeting expects its recording, so the database opens
    // and the failure comes from repair.
    const std::vector<Case> cases = {
        {"no data folder", [](auto& data_dir) { data_dir.clear(); }, "sem diretório de dados do app: "},
        {"data folder under a file", [&](auto& data_dir) { data_dir = blocker / "data"; },
         "não foi possível criar o diretório das reuniões: "},
        {"audio folder is a file",
         [](auto& data_dir) {
             std::filesystem::create_directories(data_dir / "meetings");
             testing::write_bytes(data_dir / "meetings" / "audio", {'x'});
         },
         "não foi possível criar a pasta de áudio: "},
        {"database is a folder",
         [](auto& data_dir) { std::filesystem::create_directories(data_dir / "meetings" / "meetings.db"); },
         "não foi possível abrir a biblioteca de reuniões: "},
        {"recording cannot be read",
         [](auto& data_dir) {
             const auto audio = data_dir / "meetings" / "audio" / "cut.wav";
             seed_interrupted(data_dir, audio);
             std::filesystem::create_directory(audio);
         },
         "falha ao ler o áudio: "},
    };
    for (const auto& c : cases) {
        // Every case gets its own application and a folder named after it, so neither files nor a
        // registered state can carry over from the case before.
        testing::FakeApplication fresh;
        fresh.data_dir = folder.path() / c.name;
        c.arrange(fresh.data_dir);
        auto managed = manage(fresh);
        ASSERT_FALSE(managed.has_value()) << c.name;
        EXPECT_THAT(managed.error(), StartsWith(c.prefix)) << c.name;
        // The message must be longer than its prefix, so the underlying cause is not lost.
        EXPECT_GT(managed.error().size(), c.prefix.size()) << c.name;
        EXPECT_EQ(fresh.state().get<MeetingsState>(), nullptr) << c.name;
    }
}

} // namespace
} // namespace norvalesk::meetings
