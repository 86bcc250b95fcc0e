/*
 * Checks the registration of a native messaging host, which writes one manifest per browser under
 * the user's configuration folder and creates a token in the bridge folder. The fixture points
 * HOME at a temporary folder and clears the variables that would move the data elsewhere, so each
 * test starts with no files and leaves the real home alone. Tests then block folders or change
 * variables to see which step fails and with what message.
 */
#include "gate/computer/host_registration.hpp"

#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"
#include "gate/computer/browser_bridge_fd.hpp"
#include "gate/computer/browser_bridge_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace norvalesk::gate::computer::browser_bridge {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

// A file that cannot be opened reads as empty, so a missing manifest shows up as a failed
// comparison.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The kernel's link to the running program, here the test binary, which is the path that
// registration has to write.
std::string own_executable() { return fs::read_symlink("/proc/self/exe").string(); }

// Compared byte for byte: sorted keys, two-space indentation and no final newline. The path is
// inserted unescaped, which holds as long as it has no quote or backslash.
std::string expected_manifest(const std::string& executable) {
    return "{\n"
           "  \"allowed_origins\": [\n"
           "    \"chrome-extension://hkdmilnpgbaajeofcpmnkhbjlgdeafio/\"\n"
           "  ],\n"
           "  \"description\": \"Norvalesk — ponte local do modo Browser (extensão MV3 ↔ app)\",\n"
           "  \"name\": \"com.norvalesk.browser\",\n"
           "  \"path\": \"" + executable + "\",\n"
           "  \"type\": \"stdio\"\n"
           "}";
}

class HostRegistrationTest : public ::testing::Test {
protected:
    // The fixture does not create this folder, so a successful registration also shows that
    // missing parents are made.
    fs::path home_path() const { return home.path() / "home"; }
    fs::path manifest_in(const char* browser) const {
        return home_path() / ".config" / browser / "NativeMessagingHosts" / "com.norvalesk.browser.json";
    }

    // Must stay first: `home_env` uses its path, and members are destroyed in reverse, so the
    // variables are handled before the folder goes.
    TempFolder home;
    ScopedEnv home_env{"HOME", (home.path() / "home").string()};
    ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv override_dir{std::string(bridge_dir_variable), std::nullopt};
};

TEST_F(HostRegistrationTest, WritesOneManifestPerBrowserAndTheToken) {
    auto answer = host::register_host();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const std::vector<fs::path> manifests = {manifest_in("google-chrome"), manifest_in("microsoft-edge"),
                                             manifest_in("chromium")};
    // JSON arrays compare in order, so the order of the browsers is part of the expected answer.
    Json listed = Json::array();
    for (const auto& path : manifests) listed.push_back(path.string());
    EXPECT_EQ(*answer, (Json{{"executable", own_executable()},
                             {"extension_id", "hkdmilnpgbaajeofcpmnkhbjlgdeafio"},
                             {"host_name", "com.norvalesk.browser"},
                             {"manifests", listed},
                             {"registered", true}}));
    for (const auto& path : manifests) EXPECT_EQ(contents(path), expected_manifest(own_executable())) << path;

    auto bridge = home_path() / ".local/share/com.norvalesk.desktop/browser-bridge";
    auto token = read_token(bridge);
    ASSERT_TRUE(token.has_value());

    // A second run rewrites the same files and keeps the token.
    ASSERT_TRUE(host::register_host().has_value());
    EXPECT_EQ(read_token(bridge), token);
    for (const auto& path : manifests) EXPECT_EQ(contents(path), expected_manifest(own_executable()));
}

TEST_F(HostRegistrationTest, SkipsBrowsersWhoseFolderCannotBeMade) {
    // An output stream does not create missing folders, so the parent has to exist before the
    // blocking files are written.
    fs::create_directories(home_path() / ".config");
    // A file where a folder should be stops even root.
    std::ofstream(home_path() / ".config" / "microsoft-edge") << "";
    std::ofstream(home_path() / ".config" / "chromium") << "";
    auto answer = host::register_host();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // One writable browser out of three is enough for success; the others are left out of the list
    // without an error.
    EXPECT_EQ((*answer)["manifests"], Json::array({manifest_in("google-chrome").string()}));
    EXPECT_EQ((*answer)["registered"], true);

    std::ofstream(home_path() / ".config" / "google-chrome-blocker") << "";
    // The first run created this folder, and a file cannot take its name until it is removed. With
    // all three blocked, the answer becomes an error.
    fs::remove_all(home_path() / ".config" / "google-chrome");
    std::ofstream(home_path() / ".config" / "google-chrome") << "";
    auto none = host::register_host();
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), "nenhum diretório de NativeMessagingHosts pôde ser escrito — Chrome/Edge instalado?");
}

TEST_F(HostRegistrationTest, TheOverrideMovesOnlyTheToken) {
    TempFolder elsewhere;
    ScopedEnv moved(std::string(bridge_dir_variable), (elsewhere.path() / "bridge").string());
    ASSERT_TRUE(host::register_host().has_value());
    EXPECT_TRUE(read_token(elsewhere.path() / "bridge").has_value());
    EXPECT_TRUE(fs::exists(manifest_in("google-chrome")));
    // The default token folder lies under `.local`, so its absence shows that no token was written
    // there as well.
    EXPECT_FALSE(fs::exists(home_path() / ".local"));
}

TEST_F(HostRegistrationTest, NeedsAHome) {
    TempFolder elsewhere;
    // With the override set, the token folder can be found without HOME, and the failure comes
    // from the manifests. Once the override is cleared below, locating the token folder fails
    // instead, with a different message.
    ScopedEnv moved(std::string(bridge_dir_variable), (elsewhere.path() / "bridge").string());
    ScopedEnv no_home("HOME", std::nullopt);
    auto answer = host::register_host();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "sem HOME não há onde registrar o host nativo.");

    ScopedEnv no_override(std::string(bridge_dir_variable), std::nullopt);
    EXPECT_EQ(host::register_host().error(), "não foi possível localizar o diretório do usuário (HOME).");
}

TEST(ManifestText, KeepsPathsAsUtf8AndReplacesBrokenBytes) {
    auto text = manifest_text("/opt/Ação/norvalesk\xFF").value();
    EXPECT_NE(text.find("\"path\": \"/opt/Ação/norvalesk\xEF\xBF\xBD\""), std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');
}

} // namespace
} // namespace norvalesk::gate::computer::browser_bridge
