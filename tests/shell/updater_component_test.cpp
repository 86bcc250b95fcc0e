/*
 * Tests the updater from its small rules up to whole updates. The first tests cover version order,
 * allowed addresses, manifest parsing, the release named in a signature, replacing the program
 * file and trust in certificates, each called directly. The fixture further down then publishes a
 * signed release on a loopback server and sends `check`, `download`, `install` or
 * `download_and_install` to the component, which reads the manifest, fetches the package, verifies
 * it and writes it over an installed program. Refusals there are checked three ways: by the
 * answer's text, by the program's bytes and by what is left in its folder.
 */
#include "shell/updater_component.hpp"

#include "fakes/fake_application.hpp"
#include "fakes/loopback_certificate.hpp"
#include "fakes/nested_json.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"
#include "shell/paths.hpp"
#include "updater_release_server.hpp"
#include "updater_test_signer.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace norvalesk::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::TestSigner;

// A file that is missing reads as empty text, so comparing with the expected bytes also shows that
// the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the parent folders and replaces earlier content. The stream closes within the statement,
// so the bytes are on disk when the function returns.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions(); }

constexpr auto Prehashed = testing::SignatureForm::Prehashed;

// A release's trusted comment: minisign's own fields, then the release it vouches for.
std::string comment_for(const std::string& version, const std::string& file = "") {
    // Without a file name it uses the one `publish()` gives the package, so version and file both
    // match: `comment_for("0.2.34")` yields `file:norvalesk-0.2.34` and `version:0.2.34`,
    // separated by tabs. Passing another name makes a signature for the wrong file.
    return "timestamp:1765800000\tfile:" + (file.empty() ? "norvalesk-" + version : file) + "\tversion:" + version;
}

using testing::TempFolder;

TEST(UpdaterVersions, FollowSemanticVersionPrecedence) {
    using std::strong_ordering;
    struct Case {
        const char* left;
        const char* right;
        std::optional<strong_ordering> expected;
    };
    // Numbers compare by value, so 0.10.0 is above 0.9.9 and `beta.11` above `beta.2`. A
    // pre-release ranks below its own release but above earlier ones, a numeric part ranks below a
    // textual one (`alpha.1` before `alpha.beta`), and build metadata does not count. A leading
    // `v` is accepted. No result means that the left side is no version: a part missing, a leading
    // zero, an empty pre-release or no text at all.
    const std::vector<Case> cases{
        {"0.2.34", "0.2.33", strong_ordering::greater},
        {"0.2.33", "0.2.33", strong_ordering::equal},
        {"v0.2.33", "0.2.33", strong_ordering::equal},
        {"0.10.0", "0.9.9", strong_ordering::greater},
        {"1.0.0", "0.99.99", strong_ordering::greater},
        {"0.2.33-beta.1", "0.2.33", strong_ordering::less},
        {"0.2.34-beta.1", "0.2.33", strong_ordering::greater},
        {"1.0.0-alpha", "1.0.0-alpha.1", strong_ordering::less},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", strong_ordering::less},
        {"1.0.0-beta.2", "1.0.0-beta.11", strong_ordering::less},
        {"1.0.0-rc.1", "1.0.0-beta.11", strong_ordering::greater},
        {"1.0.0+build.5", "1.0.0", strong_ordering::equal},
        {"0.2", "0.2.0", std::nullopt},
        {"0.2.x", "0.2.0", std::nullopt},
        {"01.2.3", "1.2.3", std::nullopt},
        {"1.2.3-", "1.2.3", std::nullopt},
        {"", "1.2.3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        EXPECT_EQ(updater::compare_versions(c.left, c.right), c.expected);
    }
}

TEST(UpdaterAddresses, AllowClearTextOnlyToLoopback) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://releases.example/norvalesk/latest/latest.json", true},
        {"http://127.0.0.1:8080/latest.json", true},
        {"http://127.9.9.9/latest.json", true},
        {"http://localhost:1/x", true},
        {"http://[::1]:1/x", true},
        {"http://releases.example/latest.json", false},
        {"http://127.0.0.1.example/x", false},
        {"http://128.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
    };
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(static_cast<bool>(updater::check_address(url)), allowed);
    }
}

TEST(UpdaterManifest, ReadsTheReleaseAndRefusesMalformedOnes) {
    auto manifest = updater::parse_manifest(R"({"version":"v0.2.34","notes":"Correções","pub_date":"2026-12-01T12:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://r.example/n","signature":"c2ln"}},"extra":true})");
    ASSERT_TRUE(manifest) << manifest.error();
    // The leading `v` is dropped while parsing, so later steps see the plain number.
    EXPECT_EQ(manifest->version, "0.2.34");
    EXPECT_EQ(manifest->notes, "Correções");
    EXPECT_EQ(manifest->pub_date, "2026-12-01T12:00:00Z");
    EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://r.example/n");
    EXPECT_EQ(manifest->platforms.at("linux-x86_64").signature, "c2ln");
    // An unknown field is no error, and it stays available in the raw document.
    EXPECT_TRUE(manifest->raw.contains("extra"));

    // A `notes` of null counts as absent, not as a wrong type. An empty `platforms` object is
    // accepted here; a missing package is reported later, when a platform is looked up.
    auto bare = updater::parse_manifest(R"({"version":"0.3.0","notes":null,"platforms":{}})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_FALSE(bare->notes);
    EXPECT_FALSE(bare->pub_date);

    // Each text breaks one rule, so the message shows which check refused it. In the last one the
    // inner arrays are made with the depth limit itself, and the manifest's object around them
    // adds the level that goes over it.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"[]", "the release manifest is not a JSON object"},
        {"{", "the release manifest is not a JSON object"},
        {R"({"platforms":{}})", "the release manifest has no valid `version`"},
        {R"({"version":"latest","platforms":{}})", "the release manifest has no valid `version`"},
        {R"({"version":"0.3.0","notes":5,"platforms":{}})", "the release manifest's `notes` is not text"},
        {R"({"version":"0.3.0"})", "the release manifest has no `platforms` object"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://x"}}})",
         "the release manifest's platform linux-x86_64 needs `url` and `signature` texts"},
        {R"({"version":"0.3.0","platforms":{},"extra":)" + testing::nested_arrays(max_json_depth) + "}",
         "the release manifest nests deeper than 512 levels"},
    };
    for (const auto& [text, error] : refused) {
        SCOPED_TRACE(text);
        auto result = updater::parse_manifest(text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
}

TEST(UpdaterSignedRelease, TheCommentMustNameTheOfferedNewerRelease) {
    // The part after the last slash, `norvalesk-0.2.34`, is the file name that the signature's
    // comment has to give.
    const std::string url = "https://r.example/packages/norvalesk-0.2.34";
    struct Case {
        const char* name;
        std::string comment;
        std::string offered;
        std::string package_url;
        std::string error; // empty: accepted
    };
    // The comment is split at tabs or spaces, and fields it does not need, such as `timestamp` or
    // `hashed`, are passed over. The file is compared with the address after its query and
    // fragment are removed. Versions must agree as text apart from a leading `v`, so `0.2.34+b.1`
    // does not stand for 0.2.34 although the two rank as equal. In the last four cases comment,
    // offer and file agree, which leaves the comparison with the running version to refuse them;
    // `latest` cannot be ordered, and that counts as not newer.
    const std::vector<Case> cases{
        {"minisign's fields beside ours", "timestamp:1765800000\tfile:norvalesk-0.2.34\thashed\tversion:0.2.34", "0.2.34",
         url, ""},
        {"spaces between the fields", "file:norvalesk-0.2.34 version:0.2.34", "0.2.34", url, ""},
        {"a leading v on either side", "file:norvalesk-0.2.34 version:v0.2.34", "0.2.34", url, ""},
        {"a query after the file", "file:norvalesk-0.2.34 version:0.2.34", "0.2.34", url + "?t=1#x", ""},
        {"another version", "file:norvalesk-0.2.34 version:0.2.35", "0.2.34", url,
         "the update's signature is for version 0.2.35, not the offered 0.2.34"},
        {"build metadata counts", "file:norvalesk-0.2.34 version:0.2.34+b.1", "0.2.34", url,
         "the update's signature is for version 0.2.34+b.1, not the offered 0.2.34"},
        {"another file", "file:norvalesk version:0.2.34", "0.2.34", url,
         "the update's signature is for the file norvalesk, not norvalesk-0.2.34"},
        {"no version", "timestamp:1\tfile:norvalesk-0.2.34", "0.2.34", url, "the update's signature names no version"},
        {"no file", "version:0.2.34", "0.2.34", url, "the update's signature names no file"},
        {"a field twice", "file:norvalesk-0.2.34 version:0.2.34 version:0.2.35", "0.2.34", url,
         "the update's signature names `version` twice"},
        {"the running version", "file:norvalesk-0.2.33 version:0.2.33", "0.2.33",
         "https://r.example/packages/norvalesk-0.2.33", "the update 0.2.33 is not newer than the running 0.2.33"},
        {"an older version", "file:norvalesk-0.1.0 version:0.1.0", "0.1.0", "https://r.example/packages/norvalesk-0.1.0",
         "the update 0.1.0 is not newer than the running 0.2.33"},
        {"the running release's pre-release", "file:n version:0.2.33-rc.1", "0.2.33-rc.1", "https://r.example/n",
         "the update 0.2.33-rc.1 is not newer than the running 0.2.33"},
        {"not a version at all", "file:n version:latest", "latest", "https://r.example/n",
         "the update latest is not newer than the running 0.2.33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the running version, the same for every case.
        auto checked = updater::check_signed_release(c.comment, c.offered, c.package_url, "0.2.33");
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.error);
        }
    }
}

TEST(UpdaterInstall, ReplacesTheExecutableKeepingItsModeAndLeavesNoTemporaryFile) {
    TempFolder folder;
    auto program = folder.path() / "norvalesk";
    write_file(program, "old build");
    // Sets mode 0750, so that the check below can tell a mode carried over from the one a new file
    // would get by default.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    auto link = folder.path() / "norvalesk-link";
    fs::create_symlink(program, link);

    // Goes through the link on purpose: the file it points to must be replaced while the link
    // stays a link.
    ASSERT_TRUE(updater::replace_executable(link, "new build"));
    EXPECT_EQ(read_file(program), "new build");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(mode_of(program), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Two entries, the program and the link, so a temporary file left behind would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);

    auto missing = updater::replace_executable(folder.path() / "absent", "x");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("cannot find the installed program ")) << missing.error();
    // A folder exists, so it gets past the lookup that refused the absent file, but it is no
    // program and must be refused as well.
    EXPECT_FALSE(updater::replace_executable(folder.path(), "x"));
}

// A running program whose file an update renamed over: its /proc link now names the deleted old
// file, but the restart must start (and a second update replace) the installed path.
TEST(UpdaterInstall, TheInstalledPathOfARunningProgramSurvivesItsReplacement) {
    TempFolder folder;
    auto program = folder.path() / "norvalesk";
    // A real program is copied so that a live process runs from a path the test is free to
    // replace.
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    std::vector<std::string> arguments{program.string(), "30"};
    // The pointers refer into `arguments`, which must stay alive and unchanged until the spawn.
    // The null marks the end of the list.
    std::vector<char*> argv{arguments[0].data(), arguments[1].data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // The kernel keeps this link for as long as the process exists, and its text changes when the
    // file is renamed over.
    auto link = fs::path("/proc") / std::to_string(child) / "exe";

    struct Step {
        const char* name;
        std::function<void()> act;
        std::string link_text;
    };
    // The steps share one process and must run in this order. After the replacement Linux adds `
    // (deleted)` to the link's text, and `installed_executable()` has to give the path without it.
    const std::vector<Step> steps{
        {"as started", [] {}, program.string()},
        {"after the update", [&] { ASSERT_TRUE(updater::replace_executable(program, read_file("/bin/true"))); },
         program.string() + " (deleted)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // An ASSERT inside the lambda leaves the lambda and not the test, so the checks below run
        // even if the replacement failed.
        step.act();
        EXPECT_EQ(fs::read_symlink(link).string(), step.link_text);
        auto installed = installed_executable(link);
        ASSERT_TRUE(installed) << installed.error();
        EXPECT_EQ(*installed, program);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // The child has been killed and also waited for by now. Until it is waited for, a dead process
    // keeps its /proc entry; after that the link is gone and cannot be resolved.
    auto gone = installed_executable(link);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().starts_with("cannot resolve the executable from " + link.string())) << gone.error();
}

// The https path, with the system trust store replaced by the one SSL_CERT_FILE names.
TEST(UpdaterTls, TrustsWhatSslCertFileNamesAndNothingElse) {
    if (!testing::openssl_tool_installed()) GTEST_SKIP() << "the openssl tool is not installed";
    TempFolder folder;
    const auto tls = testing::make_loopback_certificate(folder.path());
    ASSERT_TRUE(tls);
    write_file(folder.path() / "root" / "latest.json", R"({"version":"0.2.34"})");
    // Serves the `root` folder with the certificate made above, which the system's trust store
    // does not know.
    testing::ReleaseServer server(folder.path() / "root", *tls);
    ASSERT_TRUE(server.port());
    auto url = server.url("/latest.json");
    ASSERT_TRUE(url.starts_with("https://"));

    // The lambda runs at once and limits the unset variable to this one fetch, so the later
    // fetches are not affected by it.
    auto untrusted = [&] {
        testing::ScopedEnv trust("SSL_CERT_FILE", std::nullopt);
        return updater::fetch(url, 1024);
    }();
    // From here to the end of the test the server's own certificate is the trusted one.
    testing::ScopedEnv trust("SSL_CERT_FILE", tls->certificate.string());
    auto trusted = updater::fetch(url, 1024);
    // The body is 20 bytes long, so it fits the limit of 1024 above and exceeds the limit of 4
    // here.
    auto too_large = updater::fetch(url, 4);

    ASSERT_FALSE(untrusted);
    // Only the start is compared, because the reason after it is not fixed by this test.
    EXPECT_TRUE(untrusted.error().starts_with("could not fetch " + url + ": ")) << untrusted.error();
    ASSERT_TRUE(trusted) << trusted.error();
    EXPECT_EQ(*trusted, R"({"version":"0.2.34"})");
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(), "refusing " + url + ": larger than 4 bytes");
}

// A release folder served over loopback, an installed program and a component reading them.
class UpdaterEndToEnd : public ::testing::Test {
protected:
    // A fatal failure in here, such as the server not starting, keeps the test body from running.
    void SetUp() override {
        program = folder.path() / "install" / "norvalesk";
        write_file(program, old_build);
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        release = folder.path() / "release";
        fs::create_directories(release);
        // The server needs the folder's path, which is known only now; that is why the member is
        // an optional.
        server.emplace(release);
        ASSERT_TRUE(server->port()) << "node could not start the stand-in release server";
    }

    // Publishes a release whose package holds `served` and whose signature is `signature`.
    void publish(const std::string& version, const std::string& served, const std::string& signature,
                 const std::string& platform = "linux-x86_64", std::string package_url = "") {
        // `served` and `signature` are independent, which is how a test offers bytes other than
        // the ones that were signed.
        write_file(release / "packages" / ("norvalesk-" + version), served);
        if (package_url.empty()) package_url = server->url("/packages/norvalesk-" + version);
        // The signature field holds the whole minisign text in Base64, its comment lines included.
        // With another `platform` the release is valid but has nothing for the one under test.
        Json manifest = {{"version", version},
                         {"notes", "Correções do gravador."},
                         {"pub_date", "2026-12-01T12:00:00Z"},
                         {"platforms", {{platform, {{"url", package_url},
                                                    {"signature", support::base64_encode(support::bytes_of(signature))}}}}}};
        // This path has to match the endpoint set in `make_app()`. Publishing again overwrites the
        // manifest, so the latest release is the one on offer.
        write_file(release / "norvalesk" / "latest" / "latest.json", manifest.dump());
    }

    std::unique_ptr<testing::FakeApplication> make_app(std::string pubkey) {
        config::AppContext context;
        // The running version for all end-to-end tests; whether a published release is newer is
        // judged against it.
        context.package.version = "0.2.33";
        context.updater.endpoints = {server->url("/norvalesk/latest/latest.json")};
        // An empty key stands for a build that was made without one.
        context.updater.pubkey = std::move(pubkey);
        return std::make_unique<testing::FakeApplication>(std::move(context));
    }

    Answer call(UpdaterComponent& component, testing::FakeApplication& app, const std::string& operation) {
        testing::CapturedAnswer captured;
        auto invocation = testing::make_invocation("plugin:updater|" + operation, Json::object(), captured);
        // A true result says that the operation is known, not that it succeeded; the outcome
        // arrives through the captured answer.
        EXPECT_TRUE(component.handle(app, operation, invocation));
        // The answer may come after `handle()` has returned, so this waits for it in steps of 10
        // ms, 1000 at most, which makes about ten seconds.
        for (int i = 0; i < 1000 && !captured.get(); ++i) std::this_thread::sleep_for(10ms);
        auto answer = captured.get();
        EXPECT_TRUE(answer) << operation << " did not answer";
        // A missing answer becomes a failed one with its own text, so the caller's checks fail
        // plainly and never read an empty optional.
        return answer.value_or(Answer{false, "no answer"});
    }

    // Lists whatever lies beside the program, so a temporary file left by an update shows up as a
    // second name.
    std::vector<std::string> install_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(program.parent_path())) names.push_back(entry.path().filename());
        return names;
    }

    // Members are destroyed in reverse order, so the server declared below goes away before the
    // folder it serves.
    TempFolder folder;
    fs::path program;
    fs::path release;
    std::optional<testing::ReleaseServer> server;
    TestSigner signer;
    const std::string old_build = "\x7f" "ELF old build 0.2.33";
    // The literal gives its own length: the NUL bytes are kept and nothing past them is read.
    const std::string new_build = "\x7f" "ELF new build 0.2.34\0\1\2"s;
};

TEST_F(UpdaterEndToEnd, ChecksDownloadsVerifiesAndInstalls) {
    publish("0.2.34", new_build, signer.sign(new_build, Prehashed, comment_for("0.2.34")));
    auto app = make_app(signer.packed_public_key());
    // Both options are set explicitly: the path keeps the update away from the running test
    // program, and the platform makes the result independent of the machine.
    UpdaterComponent component(UpdaterOptions{.installed_executable = program, .platform = "linux-x86_64"});
    // This `install()` connects the component to the application and comes before the first
    // operation. It does not install an update; the operations of that name do.
    component.install(*app);

    auto checked = call(component, *app, "check");
    ASSERT_TRUE(checked.ok) << checked.text;
    auto description = OrderedJson::parse(checked.text);
    EXPECT_EQ(description["version"], "0.2.34");
    EXPECT_EQ(description["currentVersion"], "0.2.33");
    EXPECT_EQ(description["body"], "Correções do gravador.");
    EXPECT_EQ(description["date"], "2026-12-01T12:00:00Z");
    EXPECT_EQ(description["rawJson"]["version"], "0.2.34");
    // Checking writes nothing.
    EXPECT_EQ(read_file(program), old_build);

    auto installed = call(component, *app, "download_and_install");
    ASSERT_TRUE(installed.ok) << installed.text;
    EXPECT_EQ(installed.text, "null");
    EXPECT_EQ(read_file(program), new_build);
    EXPECT_EQ(mode_of(program), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The folder holds the program and nothing else, so the file used for the replacement has been
    // renamed or removed.
    EXPECT_EQ(install_folder(), std::vector<std::string>{"norvalesk"});
    EXPECT_EQ(app->restarts, 0) << "restarting is the page's call, through plugin:process|restart";
}

TEST_F(UpdaterEndToEnd, DownloadThenInstallAsSeparateSteps) {
    // Uses the legacy signature form, so this test also takes that form through the whole update.
    publish("0.3.0", new_build, signer.sign(new_build, testing::SignatureForm::Legacy, comment_for("0.3.0")));
    auto app = make_app(signer.packed_public_key());
    UpdaterComponent component(UpdaterOptions{.installed_executable = program, .platform = "linux-x86_64"});
    component.install(*app);

    // With nothing downloaded there are no verified bytes to write, so this fails and does not
    // start a download by itself.
    auto early = call(component, *app, "install");
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.text, "no verified update has been downloaded");
    // Downloading without a check looks the update up first; nothing is written yet.
    auto downloaded = call(component, *app, "download");
    ASSERT_TRUE(downloaded.ok) << downloaded.text;
    EXPECT_EQ(read_file(program), old_build);
    // Writes what the `download` operation verified; the split shows that the program changes in
    // this step and not before.
    auto installed = call(component, *app, "install");
    ASSERT_TRUE(installed.ok) << installed.text;
    EXPECT_EQ(read_file(program), new_build);
}

TEST_F(UpdaterEndToEnd, ACurrentBuildFindsNoUpdate) {
    // The running version, an older one and a pre-release of the running one. All are signed
    // correctly, so the version is the one reason to turn them down.
    for (const auto* version : {"0.2.33", "0.2.32", "0.2.33-rc.1"}) {
        SCOPED_TRACE(version);
        publish(version, new_build, signer.sign(new_build, Prehashed, comment_for(version)));
        auto app = make_app(signer.packed_public_key());
        // A new component for each version, so no result of an earlier check can be carried over.
        UpdaterComponent component(UpdaterOptions{.installed_executable = program, .platform = "linux-x86_64"});
        component.install(*app);
        auto checked = call(component, *app, "check");
        ASSERT_TRUE(checked.ok) << checked.text;
        // Finding nothing newer is a successful check with a null answer, whereas asking to
        // install in that state is a failure.
        EXPECT_EQ(checked.text, "null");
        auto installed = call(component, *app, "download_and_install");
        EXPECT_FALSE(installed.ok);
        EXPECT_EQ(installed.text, "no update is available");
        EXPECT_EQ(read_file(program), old_build);
    }
}

TEST_F(UpdaterEndToEnd, RefusesPackagesThatCannotBeTrustedAndWritesNothing) {
    const TestSigner stranger;
    // Hides the fixture's folder of the same name inside this test. `publish()` is a member
    // function, so it still uses the folder.
    const std::string release = comment_for("0.2.34");
    const std::string older_build = "\x7f" "ELF older build 0.1.0";
    struct Case {
        const char* name;
        std::function<void()> publish_release;
        std::string pubkey;
        std::string platform;
        std::string error;
    };
    // Each case breaks one link in the chain and keeps the rest good, so the text shows which
    // check stopped it. The older build is the subtle one: its signature verifies, but the signed
    // comment says 0.1.0 while the manifest offers 9.9.9, and that mismatch is refused. The case
    // that names no release is signed without a comment argument, so no version field is found.
    // The malformed signature is a text of two lines, and the parser's own message appears after
    // the updater's.
    const std::vector<Case> cases{
        {"tampered package", [&] { publish("0.2.34", new_build + "tampered", signer.sign(new_build, Prehashed, release)); },
         signer.packed_public_key(), "linux-x86_64", "the update's signature does not verify: the signature does not match the data"},
        {"signed by another key", [&] { publish("0.2.34", new_build, stranger.sign(new_build, Prehashed, release)); },
         signer.packed_public_key(), "linux-x86_64",
         "the update's signature does not verify: the signature was made with another key than the trusted one"},
        {"another key under our key id", [&] { publish("0.2.34", new_build, stranger.sign_with_key_id_of(signer, new_build, release)); },
         signer.packed_public_key(), "linux-x86_64", "the update's signature does not verify: the signature does not match the data"},
        {"an older signed build offered as a newer version",
         [&] { publish("9.9.9", older_build, signer.sign(older_build, Prehashed, comment_for("0.1.0"))); },
         signer.packed_public_key(), "linux-x86_64", "the update's signature is for version 0.1.0, not the offered 9.9.9"},
        {"signed for another release's file",
         [&] { publish("0.2.34", new_build, signer.sign(new_build, Prehashed, comment_for("0.2.34", "norvalesk-0.2.35"))); },
         signer.packed_public_key(), "linux-x86_64",
         "the update's signature is for the file norvalesk-0.2.35, not norvalesk-0.2.34"},
        {"a signature that names no release", [&] { publish("0.2.34", new_build, signer.sign(new_build)); },
         signer.packed_public_key(), "linux-x86_64", "the update's signature names no version"},
        {"malformed signature", [&] { publish("0.2.34", new_build, "untrusted comment: x\nnot a signature\n"); },
         signer.packed_public_key(), "linux-x86_64",
         "the update's signature is malformed: minisign signature: expected four lines"},
        {"build without a key", [&] { publish("0.2.34", new_build, signer.sign(new_build, Prehashed, release)); }, "",
         "linux-x86_64",
         "no update can be verified: this build has no updater public key"},
        {"no package for this platform",
         [&] { publish("0.2.34", new_build, signer.sign(new_build, Prehashed, release), "windows-x86_64"); },
         signer.packed_public_key(), "linux-x86_64", "release 0.2.34 has no package for linux-x86_64"},
        {"clear text to a remote host",
         [&] {
             // The comment names `norvalesk`, the last part of the address, so file and version
             // match and the clear-text address remains as the reason to refuse.
             publish("0.2.34", new_build, signer.sign(new_build, Prehashed, comment_for("0.2.34", "norvalesk")),
                     "linux-x86_64", "http://releases.example/norvalesk");
         },
         signer.packed_public_key(), "linux-x86_64",
         "refusing http://releases.example/norvalesk: updates are fetched over https only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the manifest of the case before, so the cases do not depend on each other.
        c.publish_release();
        auto app = make_app(c.pubkey);
        UpdaterComponent component(UpdaterOptions{.installed_executable = program, .platform = c.platform});
        component.install(*app);
        // No check goes first, so this one operation has to go through lookup, download and
        // verification, and may fail in any of them.
        auto answer = call(component, *app, "download_and_install");
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.error);
        EXPECT_EQ(read_file(program), old_build);
        // A refused package must not leave a partial or temporary file beside the program either.
        EXPECT_EQ(install_folder(), std::vector<std::string>{"norvalesk"});
    }
}

// A build that could verify nothing offers nothing: the page then shows only the service's
// browser download.
TEST_F(UpdaterEndToEnd, ABuildWithoutAKeyOffersNoUpdate) {
    // The release is newer and signed correctly, so the missing key is the only thing left to
    // object to.
    publish("0.2.34", new_build, signer.sign(new_build, Prehashed, comment_for("0.2.34")));
    auto app = make_app("");
    UpdaterComponent component(UpdaterOptions{.installed_executable = program, .platform = "linux-x86_64"});
    component.install(*app);
    // The check itself fails, so the page does not get to offer an update that could not be
    // installed later.
    auto checked = call(component, *app, "check");
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.text, "no update can be verified: this build has no updater public key");
}

// The packaged program in /usr, run by its user: the update is refused before anything is
// fetched or written. Root passes every permission check, so ctest also runs this case with
// the capabilities that let it do so dropped (shell.updater_unwritable_install).
TEST_F(UpdaterEndToEnd, AnInstallFolderTheUserCannotWriteIsLeftWhole) {
    publish("0.2.34", new_build, signer.sign(new_build, Prehashed, comment_for("0.2.34")));
    const auto install_folder_path = program.parent_path();
    // Mode 0555 allows listing and entering but not writing. Replacing a file by rename needs
    // write permission on its folder, whatever the mode of the file itself.
    fs::permissions(install_folder_path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Gives the owner write permission back on every way out, including the skip below and a
    // failed ASSERT. The fixture's folder is removed later, and that needs a writable folder.
    struct Restore {
        fs::path path;
        ~Restore() { fs::permissions(path, fs::perms::owner_all, fs::perm_options::add); }
    } restore{install_folder_path};
    // Asks the system instead of comparing user ids, because root without the capability is
    // refused like other users, and the test is then meaningful.
    if (::access(install_folder_path.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this process may write any folder (root with CAP_DAC_OVERRIDE)";

    auto app = make_app(signer.packed_public_key());
    UpdaterComponent component(UpdaterOptions{.installed_executable = program, .platform = "linux-x86_64"});
    component.install(*app);
    // Looking for an update needs no write access, so it still succeeds; the refusal belongs to
    // the installing step.
    auto checked = call(component, *app, "check");
    ASSERT_TRUE(checked.ok) << checked.text;
    auto answer = call(component, *app, "download_and_install");
    EXPECT_FALSE(answer.ok);
    // The message gives the resolved path, so the expected text is built from the canonical form
    // in case the temporary folder lies behind a link.
    EXPECT_EQ(answer.text, "cannot install over " + fs::canonical(program).string() +
                               ": its folder is not writable (Permission denied)");
    EXPECT_EQ(read_file(program), old_build);
    EXPECT_EQ(install_folder(), std::vector<std::string>{"norvalesk"});
}

TEST_F(UpdaterEndToEnd, ReportsAnUnreachableOrBrokenManifest) {
    auto app = make_app(signer.packed_public_key());
    UpdaterComponent component(UpdaterOptions{.installed_executable = program, .platform = "linux-x86_64"});
    component.install(*app);
    // Nothing has been published yet, so the server has no manifest to give and answers 404. The
    // message must carry both the address and that status.
    auto missing = call(component, *app, "check");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.text.find("could not fetch " + server->url("/norvalesk/latest/latest.json")), std::string::npos)
        << missing.text;
    EXPECT_NE(missing.text.find("404"), std::string::npos) << missing.text;

    // Written directly, since `publish()` can only make valid JSON. The fetch now succeeds and
    // parsing is what fails; the same component is asked again, so the earlier failure must not
    // stick.
    write_file(release / "norvalesk" / "latest" / "latest.json", "<html>maintenance</html>");
    auto broken = call(component, *app, "check");
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.text, "the release manifest is not a JSON object");

    // Calls `handle()` itself because `call()` expects the operation to be known. An unknown one
    // must return false, which tells the caller that it was not taken.
    testing::CapturedAnswer captured;
    auto invocation = testing::make_invocation("plugin:updater|rollback", Json::object(), captured);
    EXPECT_FALSE(component.handle(*app, "rollback", invocation));
}

} // namespace
} // namespace norvalesk::shell
