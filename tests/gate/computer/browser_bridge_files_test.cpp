/*
 * Exercises the file-system side of the bridge against real temporary folders: where the bridge
 * folder lies, how the token file is read or created, and which permissions folder and token end
 * up with. The small helpers write, read and stat files independently of the code under test, so a
 * wrong result cannot hide behind its own reader. Table-driven tests set the environment or the
 * file anew for each row, and expected failures appear as an empty optional or an error text.
 */
#include "gate/computer/browser_bridge_files.hpp"

#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"
#include "gate/computer/browser_bridge_fd.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace norvalesk::gate::computer::browser_bridge {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

void write_file(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Uses lstat so that a link would report its own mode instead of its target's. The mask 07777
// keeps the setuid, setgid and sticky bits, so a stray special bit also fails a comparison with
// 0600 or 0700.
mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(BridgeDir, FollowsTheOverrideThenTheDataFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> override_dir, xdg, home;
        std::optional<std::string> expected; // none: the HOME error
    };
    // Blank and ill-formed overrides fall through to the data folder instead of failing; the byte
    // 0xFF can occur nowhere in valid UTF-8. A usable override keeps its outer spaces, as the
    // first row shows.
    const std::vector<Case> cases = {
        {"override used untrimmed", " /tmp/bridge ", "/x", "/h", " /tmp/bridge "},
        {"blank override ignored", "  \t", std::nullopt, "/h", "/h/.local/share/com.norvalesk.desktop/browser-bridge"},
        {"ill-formed override ignored", "/tmp/\xFF", std::nullopt, "/h",
         "/h/.local/share/com.norvalesk.desktop/browser-bridge"},
        {"XDG_DATA_HOME wins over HOME", std::nullopt, "/data", "/h", "/data/com.norvalesk.desktop/browser-bridge"},
        {"nothing to go by", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three variables are set from the row, so values from the machine running the test
        // cannot decide the result.
        ScopedEnv override_dir(std::string(bridge_dir_variable), c.override_dir);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        auto dir = bridge_dir();
        if (c.expected) {
            ASSERT_TRUE(dir.has_value()) << dir.error();
            EXPECT_EQ(dir->string(), *c.expected);
        } else {
            ASSERT_FALSE(dir.has_value());
            EXPECT_EQ(dir.error(), "não foi possível localizar o diretório do usuário (HOME).");
        }
    }
}

TEST(ReadToken, TrimsTextAndRefusesEverythingElse) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no file at all
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"plain", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"},
        {"trailing newline", "abc\n", "abc"},
        {"surrounding blanks", " \t abc \r\n", "abc"},
        {"empty", "", std::nullopt},
        {"only blanks", " \n\t ", std::nullopt},
        {"not UTF-8", "ab\xFF", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.file) write_file(dir.path() / token_file_name, *c.file);
        EXPECT_EQ(read_token(dir.path()), c.expected);
    }
}

// The link's target holds readable text that would pass as a token, so an empty result can only
// come from refusing the link itself.
TEST(ReadToken, DoesNotFollowALink) {
    TempFolder dir;
    write_file(dir.path() / "elsewhere", "secret");
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / token_file_name);
    EXPECT_EQ(read_token(dir.path()), std::nullopt);
}

TEST(EnsureToken, CreatesAPrivateRandomToken) {
    TempFolder dir;
    ::umask(022);
    // With a umask of 022 a file created with the usual 0666 would end up as 0644, so the 0600
    // checked below has to come from the creating code.
    auto token = ensure_token(dir.path());
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(token->size(), 32u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(contents(dir.path() / token_file_name), *token); // no line end
    EXPECT_EQ(mode_of(dir.path() / token_file_name), 0600u);

    TempFolder other;
    EXPECT_NE(ensure_token(other.path()).value(), *token);
}

TEST(EnsureToken, KeepsAnExistingTokenAndReplacesABlankFile) {
    TempFolder dir;
    write_file(dir.path() / token_file_name, "kept-token\n");
    EXPECT_EQ(ensure_token(dir.path()).value(), "kept-token");
    EXPECT_EQ(contents(dir.path() / token_file_name), "kept-token\n");

    // A file of blanks counts as no token, so a fresh one of 32 characters takes its place.
    // Truncating the old file would keep its wider mode, hence the mode check.
    write_file(dir.path() / token_file_name, "  \n");
    auto fresh = ensure_token(dir.path());
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    EXPECT_EQ(fresh->size(), 32u);
    EXPECT_EQ(mode_of(dir.path() / token_file_name), 0600u);
}

TEST(EnsureToken, RefusesAPlantedLink) {
    TempFolder dir;
    auto target = dir.path() / "target";
    for (bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        // fs::remove deletes the link and not what it points to, and a missing path is no error,
        // so the first round passes here too. Both go before the next link is made, as
        // create_symlink fails on an existing name.
        fs::remove(dir.path() / token_file_name);
        fs::remove(target);
        if (!dangling) write_file(target, "");
        fs::create_symlink(target, dir.path() / token_file_name);
        auto token = ensure_token(dir.path());
        ASSERT_FALSE(token.has_value());
        EXPECT_NE(token.error().find("link simbólico"), std::string::npos) << token.error();
        // Nothing was written through the link.
        EXPECT_EQ(fs::exists(target), !dangling);
        if (!dangling) {
            EXPECT_EQ(contents(target), "");
        }
    }
}

TEST(EnsurePrivateDir, CreatesOrNarrowsToOwnerOnly) {
    TempFolder root;
    auto fresh = root.path() / "a" / "b" / "bridge";
    ASSERT_TRUE(ensure_private_dir(fresh).has_value());
    EXPECT_EQ(mode_of(fresh), 0700u);

    auto wide = root.path() / "wide";
    fs::create_directory(wide);
    // The mode is set separately because create_directory is subject to the umask, which could
    // already have narrowed it.
    fs::permissions(wide, fs::perms::all);
    ASSERT_TRUE(ensure_private_dir(wide).has_value());
    EXPECT_EQ(mode_of(wide), 0700u);
}

TEST(EnsurePrivateDir, RefusesALinkOrAFile) {
    TempFolder root;
    fs::create_directory(root.path() / "real");
    fs::create_directory_symlink(root.path() / "real", root.path() / "link");
    EXPECT_FALSE(ensure_private_dir(root.path() / "link").has_value());
    write_file(root.path() / "file", "");
    EXPECT_FALSE(ensure_private_dir(root.path() / "file").has_value());
}

TEST(RandomHex, KeepsEveryByteInOrder) {
    // The explicit length 4 is needed because the first byte is NUL and would end a plain C
    // string. Small bytes keep their leading zero: 0x00 gives "00" and 0x0f gives "0f".
    EXPECT_EQ(random_hex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

} // namespace
} // namespace norvalesk::gate::computer::browser_bridge
