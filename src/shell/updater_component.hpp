#pragma once

#include "shell/component.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

#include <compare>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::shell {

// The release manifest at the packed endpoint:
//   {
//     "version": "0.2.34",                      semantic version, an optional leading "v"
//     "notes": "…",                             optional: release notes (text or null)
//     "pub_date": "2026-12-01T12:00:00Z",       optional: publication date (text or null)
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://…/norvalesk",         the new executable itself (https, or http on loopback)
//         "signature": "…"                      Base64 of minisign's .sig file for that executable
//       }
//     }
//   }
// Members not named here are ignored, so later releases may add some.
//
// The manifest itself is not signed, so the signature's trusted comment says which release the
// package is: fields "name:value" separated by tabs or spaces, among them "file:" with the last
// segment of the package's address and "version:" with the release's version, e.g.
//   minisign -S -m norvalesk-0.2.34 -t "file:norvalesk-0.2.34 version:0.2.34"
// A package signed as another release, or as one not newer than the running build, is refused.
struct UpdateManifest {
    struct Package {
        std::string url;
        std::string signature;
    };
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, Package> platforms;
    Json raw;
};

namespace updater {

[[nodiscard]] Result<UpdateManifest> parse_manifest(std::string_view text);

// Semantic-version precedence (build metadata ignored); nullopt when either is not a version.
[[nodiscard]] std::optional<std::strong_ordering> compare_versions(std::string_view left, std::string_view right);

// The signed release must be the offered one (its version and the file its address names) and
// newer than the running build.
[[nodiscard]] Status check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                                          std::string_view package_url, std::string_view running_version);

// Clear text only to loopback: https anywhere, http only to 127.0.0.0/8, localhost or [::1].
[[nodiscard]] Status check_address(std::string_view url);

// The body of a GET, refused past max_bytes. Redirects must stay on https.
[[nodiscard]] Result<std::string> fetch(const std::string& url, std::size_t max_bytes);

// Whether this user can put a new file in the installed program's place: a program installed by
// the system's package manager (in /usr) is not, and its update is refused before any download.
[[nodiscard]] Status check_replaceable(const std::filesystem::path& target);

// Writes the bytes next to the target, flushes them to disk and renames them over the target,
// keeping its permission bits; the target is never seen half-written.
[[nodiscard]] Status replace_executable(const std::filesystem::path& target, std::string_view bytes);

// The manifest's key for this machine, e.g. "linux-x86_64".
std::string current_platform();

} // namespace updater

struct UpdaterOptions {
    // The file that an installation replaces; empty means the running executable.
    std::filesystem::path installed_executable;
    std::string platform = updater::current_platform();
};

// "plugin:updater|check", "download", "install" and "download_and_install". The network and the
// disk are used on the runtime's blocking pool; answers come from there.
//   check: the update description {version, currentVersion, body, date, rawJson} when the
//          manifest offers a newer version, else null.
//   download: fetches the package of the update found by the last check (checking first if
//          there was none) and verifies its signature against the packed key; the verified bytes
//          are kept in memory, nothing is written.
//   install: installs the verified download over the installed executable.
//   download_and_install: both.
// The page then restarts through "plugin:process|restart".
class UpdaterComponent final : public Component {
public:
    explicit UpdaterComponent(UpdaterOptions options = {});

    [[nodiscard]] std::string_view module() const override { return "updater"; }
    void install(Application& app) override;
    bool handle(Application& app, std::string_view operation, Invocation& invocation) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace norvalesk::shell
