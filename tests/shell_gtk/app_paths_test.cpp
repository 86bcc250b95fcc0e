/*
 * Table-driven checks of two path helpers: one turns an asset scope pattern into a folder, the
 * other picks the cache folder from the environment. Rows with a null expected value must produce
 * an error. The cache test changes process-wide variables, so its fixture saves them before the
 * test and puts them back afterwards.
 */
#include "shell/gtk/app_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace norvalesk::shell::gtk {
namespace {

TEST(AssetScopeRoot, ResolvesTheAppDataPatterns) {
    const std::filesystem::path data = "/home/ana/.local/share/com.norvalesk.desktop";
    struct Case {
        const char* pattern;
        const char* root; // nullptr: refused
    };
    const Case cases[] = {
        {"$APPDATA/meetings/audio/**", "/home/ana/.local/share/com.norvalesk.desktop/meetings/audio"},
        {"$APPDATA/meetings/audio/*", "/home/ana/.local/share/com.norvalesk.desktop/meetings/audio"},
        {"$APPDATA/**", "/home/ana/.local/share/com.norvalesk.desktop"},
        {"$HOME/**", nullptr},
        {"/tmp/**", nullptr},
        {"$APPDATA/*/audio/**", nullptr},
        {"$APPDATA/../other/**", nullptr},
    };
    for (const auto& c : cases) {
        auto root = asset_scope_root(c.pattern, data);
        if (c.root) {
            ASSERT_TRUE(root) << c.pattern << ": " << root.error();
            EXPECT_EQ(*root, std::filesystem::path(c.root)) << c.pattern;
        } else {
            EXPECT_FALSE(root) << c.pattern << " gave " << root->string();
        }
    }
}

// Keeps HOME and XDG_CACHE_HOME as they were, so that later tests in the same process see the real
// environment.
class CacheDir : public ::testing::Test {
protected:
    void SetUp() override {
        // Values are copied into strings because a later setenv may invalidate what getenv
        // returned. An unset variable is stored as nullopt, so TearDown removes it instead of
        // setting it to empty.
        for (const char* name : {"HOME", "XDG_CACHE_HOME"})
            if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
            else m_saved.emplace_back(name, std::nullopt);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved)
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(CacheDir, FollowsXdgCacheHomeAndFallsBackToHome) {
    struct Case {
        const char* home;
        const char* cache_home;
        const char* expected; // nullptr: fails
    };
    // The relative XDG_CACHE_HOME row expects the HOME fallback, the same result as when the
    // variable is unset.
    const Case cases[] = {
        {"/home/ana", "/var/cache/ana", "/var/cache/ana/com.norvalesk.desktop"},
        {"/home/ana", nullptr, "/home/ana/.cache/com.norvalesk.desktop"},
        {"/home/ana", "relative/cache", "/home/ana/.cache/com.norvalesk.desktop"},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Both variables are set or cleared for every row; otherwise a value from the previous row
        // would leak into the next.
        if (c.home) ::setenv("HOME", c.home, 1);
        else ::unsetenv("HOME");
        if (c.cache_home) ::setenv("XDG_CACHE_HOME", c.cache_home, 1);
        else ::unsetenv("XDG_CACHE_HOME");
        auto dir = app_cache_dir_for("com.norvalesk.desktop");
        if (c.expected) {
            ASSERT_TRUE(dir) << dir.error();
            EXPECT_EQ(*dir, std::filesystem::path(c.expected));
        } else {
            EXPECT_FALSE(dir);
        }
    }
}

} // namespace
} // namespace norvalesk::shell::gtk
