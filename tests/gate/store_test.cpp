/*
 * Checks how resolve_gate_audio_dir picks the audio folder from an optional environment value, a
 * working directory and the executable's directory. The fixture builds a small tree of folders
 * with and without a .git entry, and the table runs the resolver against it. A given environment
 * value comes back unchanged; otherwise the nearest marked folder above one of the two starting
 * points gets data/gate-audio appended.
 */
#include "gate/store.hpp"

#include "fakes/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace norvalesk::gate::store {
namespace {

namespace fs = std::filesystem;

class GateAudioDir : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root / "repo" / ".git");
        fs::create_directories(m_root / "repo" / "a" / "b");
        fs::create_directories(m_root / "elsewhere" / "bin");
        // A ".git" file (a worktree) counts; a link to nothing does not.
        fs::create_directories(m_root / "worktree" / "src");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test looks for it. The path written in it has no effect on the result, which stays
        // inside worktree.
        std::ofstream(m_root / "worktree" / ".git") << "gitdir: elsewhere\n";
        fs::create_directories(m_root / "dangling" / "src");
        fs::create_symlink(m_root / "missing", m_root / "dangling" / ".git");
    }
    // Must stay above m_root: members are initialized in declaration order, and m_root reads this
    // one's path.
    norvalesk::testing::TempFolder m_folder;
    fs::path m_root = m_folder.path();
};

// The fixture never creates data/gate-audio, so the expected paths show that the folder need not
// exist. Starting at repo/a/b the search climbs two levels to repo; with no marker above the
// working directory, repo/a as the executable's folder still leads there.
TEST_F(GateAudioDir, ResolvesByTheRule) {
    struct Case {
        std::optional<std::string> environment;
        fs::path working;
        fs::path executable;
        std::optional<fs::path> expected;
    };
    std::vector<Case> cases{
        {"relative/as-given", m_root / "elsewhere", m_root / "elsewhere", fs::path("relative/as-given")},
        {"", m_root / "elsewhere", m_root / "elsewhere", fs::path("")},
        {std::nullopt, m_root / "repo" / "a" / "b", m_root / "elsewhere", m_root / "repo" / "data" / "gate-audio"},
        {std::nullopt, m_root / "repo", m_root / "elsewhere", m_root / "repo" / "data" / "gate-audio"},
        {std::nullopt, m_root / "elsewhere", m_root / "repo" / "a", m_root / "repo" / "data" / "gate-audio"},
        {std::nullopt, m_root / "elsewhere" / "bin", m_root / "elsewhere", std::nullopt},
        {std::nullopt, m_root / "worktree" / "src", m_root / "elsewhere", m_root / "worktree" / "data" / "gate-audio"},
        {std::nullopt, m_root / "dangling" / "src", m_root / "elsewhere", std::nullopt},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_gate_audio_dir(c.environment, c.working, c.executable);
        if (c.expected) {
            ASSERT_TRUE(resolved) << c.working;
            EXPECT_EQ(*resolved, *c.expected);
        } else {
            ASSERT_FALSE(resolved);
            EXPECT_EQ(resolved.error(), "raiz do repositório não encontrada (sem .git acima do diretório atual)");
        }
    }
}

} // namespace
} // namespace norvalesk::gate::store
