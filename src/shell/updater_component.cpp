/*
 * Finds a newer release, downloads its package, checks the signature and swaps the package in for
 * the installed program. Page requests enter through handle, which runs them on a blocking thread
 * under the state's mutex and answers through the reply. check stores the offered manifest,
 * download turns it into a verified package held in memory, and install writes that package to
 * disk. The functions in the updater namespace do the parsing, fetching and file work without
 * touching this state. install(Application&) has to run first, since it supplies the addresses,
 * the running version and the key.
 */
#include "shell/updater_component.hpp"

#include "shell/application.hpp"
#include "shell/minisign.hpp"
#include "shell/paths.hpp"
#include "support/encoding.hpp"
#include "support/fd.hpp"
#include "support/curl.hpp"
#include "support/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace norvalesk::shell {

namespace {

// Both bodies are held whole in memory, so these limits, 1 MiB and 512 MiB, bound what one fetch
// can take up.
constexpr std::size_t max_manifest_bytes = 1024 * 1024;
constexpr std::size_t max_package_bytes = 512 * 1024 * 1024;

// Reads errno at the moment of the call, so it must come before any clean-up that could overwrite
// it.
std::string errno_text() { return std::strerror(errno); }

// --- versions -------------------------------------------------------------------------

struct Version {
    // parse_version stores exactly three numbers here, so two versions compare number by number.
    std::vector<std::uint64_t> core; // major, minor, patch
    std::vector<std::string> pre_release;
};

// The empty test is needed because the search below it also finds nothing in an empty text.
bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The parts are views into the given text, which must outlive them. Empty parts are kept, so
// callers can refuse them: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// "v1.2.3-rc.1+b5" loses the "v" and the "+b5", yields the pre-release parts "rc" and "1", and
// leaves "1.2.3" for the core. Anything but three valid core numbers gives nullopt.
std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Cut before the search for a dash, so that "1.0.0+a-b" does not count as a pre-release.
    // Without a plus sign the whole text stays.
    text = text.substr(0, text.find('+'));
    Version version;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (auto identifier : split(text.substr(dash + 1), '.')) {
            // Refuses "1.0.0-" and "1.0.0-a..b".
            if (identifier.empty()) return std::nullopt;
            version.pre_release.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    auto parts = split(text, '.');
    if (parts.size() != 3) return std::nullopt;
    for (auto part : parts) {
        // Eighteen digits always fit in 64 bits, so stoull below cannot overflow and throw. "0" is
        // accepted, but "01" is not.
        if (!all_digits(part) || part.size() > 18 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
        version.core.push_back(std::stoull(std::string(part)));
    }
    return version;
}

std::strong_ordering compare_identifiers(const std::string& left, const std::string& right) {
    bool left_numeric = all_digits(left), right_numeric = all_digits(right);
    if (left_numeric && right_numeric) {
        // The length decides first, so "9" comes before "10". The digits are never converted, so a
        // number of any length is handled without overflow.
        if (left.size() != right.size()) return left.size() <=> right.size();
        return left.compare(right) <=> 0;
    }
    // A number comes before a word: "1" sorts below "alpha".
    if (left_numeric != right_numeric) return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

// --- libcurl ----------------------------------------------------------------------------

struct Download {
    std::string body;
    std::size_t limit = 0;
    bool too_large = false;
};

// libcurl calls this for each piece of the body. Returning fewer bytes than were offered makes it
// abort the transfer, and too_large tells fetch the reason.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* opaque) {
    auto* download = static_cast<Download*>(opaque);
    auto bytes = size * count;
    // Tested before the append, so the body never grows past the limit, even when the server
    // announces no length.
    if (download->body.size() + bytes > download->limit) {
        download->too_large = true;
        return 0;
    }
    download->body.append(data, bytes);
    return bytes;
}

// --- signatures --------------------------------------------------------------------------

// The manifest carries the .sig file in Base64, as the packed key is; the plain text is accepted too.
Result<minisign::Signature> signature_of(std::string_view field) {
    if (field.starts_with("untrusted comment:")) return minisign::parse_signature(field);
    auto decoded = support::base64_decode(field);
    if (!decoded) return failure("the package signature is neither Base64 nor a minisign signature");
    return minisign::parse_signature(*decoded);
}

// The value of each "name:value" field of a trusted comment; a name given twice is refused.
Result<std::map<std::string, std::string, std::less<>>> comment_fields(std::string_view comment) {
    std::map<std::string, std::string, std::less<>> fields;
    // Each round removes leading blanks and one field. "version:1.2.0 hashed file:app" gives
    // version and file, and skips the word without a colon.
    while (!comment.empty()) {
        auto start = comment.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        comment.remove_prefix(start);
        auto field = comment.substr(0, comment.find_first_of(" \t"));
        comment.remove_prefix(field.size());
        auto colon = field.find(':');
        if (colon == std::string_view::npos) continue; // minisign's bare "hashed"
        // The first colon separates, so a value may contain more of them: "a:b:c" is the name "a"
        // with the value "b:c". emplace leaves an existing name alone and reports it, which is how
        // a repeat is noticed.
        if (!fields.emplace(std::string(field.substr(0, colon)), std::string(field.substr(colon + 1))).second)
            return failure(concat("the update's signature names `", field.substr(0, colon), "` twice"));
    }
    return fields;
}

// The last segment of the address's path, without query or fragment.
std::string_view file_name_of(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    auto authority = url.find("://");
    if (authority != std::string_view::npos) url.remove_prefix(authority + 3);
    auto slash = url.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
}

std::string_view without_v(std::string_view version) {
    if (version.starts_with('v')) version.remove_prefix(1);
    return version;
}

} // namespace

namespace updater {

// Ties a signed comment to the release on offer: the same version, the same file name as in the
// address, and newer than the running program. This keeps a correctly signed package of an older
// release, or one for another platform under another name, from being accepted. The comment's own
// signature is not checked here, so the result counts only together with minisign::verify.
Status check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                            std::string_view package_url, std::string_view running_version) {
    auto fields = NV_TRY(comment_fields(trusted_comment));
    auto version = fields.find("version");
    if (version == fields.end()) return failure("the update's signature names no version");
    auto file = fields.find("file");
    if (file == fields.end()) return failure("the update's signature names no file");
    auto signed_version = without_v(version->second);
    // Compared as text after a leading "v" is dropped, so "1.2.0+a" does not match "1.2.0",
    // although compare_versions ranks them as equal.
    if (signed_version != without_v(offered_version))
        return failure(concat("the update's signature is for version ", signed_version, ", not the offered ",
                              without_v(offered_version)));
    auto expected_file = file_name_of(package_url);
    if (file->second != expected_file)
        return failure(concat("the update's signature is for the file ", file->second, ", not ", expected_file));
    auto order = compare_versions(signed_version, running_version);
    // A version that cannot be parsed has no order and is refused like one that is not newer.
    if (!order || *order <= 0)
        return failure(concat("the update ", signed_version, " is not newer than the running ", running_version));
    return {};
}

Result<UpdateManifest> parse_manifest(std::string_view text) {
    auto parsed = parse_bounded(text);
    if (parsed.too_deep)
        return failure(concat("the release manifest nests deeper than ", std::to_string(max_json_depth), " levels"));
    auto& raw = parsed.value;
    if (raw.is_discarded() || !raw.is_object()) return failure("the release manifest is not a JSON object");
    UpdateManifest manifest;
    auto version = raw.find("version");
    if (version == raw.end() || !version->is_string() || !parse_version(version->get<std::string>()))
        return failure("the release manifest has no valid `version`");
    manifest.version = version->get<std::string>();
    // Stored without the "v", so that "v1.4.0" and "1.4.0" are the same text when check compares a
    // new offer with the stored one.
    if (manifest.version.starts_with('v')) manifest.version.erase(0, 1);
    // Both texts are optional: a missing or null one stays unset, while a value of another type
    // fails the manifest.
    for (auto [key, out] : {std::pair{"notes", &manifest.notes}, std::pair{"pub_date", &manifest.pub_date}}) {
        auto it = raw.find(key);
        if (it == raw.end() || it->is_null()) continue;
        if (!it->is_string()) return failure(concat("the release manifest's `", key, "` is not text"));
        *out = it->get<std::string>();
    }
    auto platforms = raw.find("platforms");
    if (platforms == raw.end() || !platforms->is_object()) return failure("the release manifest has no `platforms` object");
    // One malformed entry fails the whole manifest, even when it belongs to a platform this
    // machine would not use.
    for (const auto& [name, entry] : platforms->items()) {
        if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature")
            || !entry["signature"].is_string())
            return failure(concat("the release manifest's platform ", name, " needs `url` and `signature` texts"));
        manifest.platforms[name] = {entry["url"].get<std::string>(), entry["signature"].get<std::string>()};
    }
    // Moved last, because the iterators and entries above refer into it.
    manifest.raw = std::move(raw);
    return manifest;
}

// Gives nullopt when either text is not a version, so callers must test for that before they use
// the order. Build metadata plays no part: "1.2.0+a" equals "1.2.0+b".
std::optional<std::strong_ordering> compare_versions(std::string_view left, std::string_view right) {
    auto a = parse_version(left);
    auto b = parse_version(right);
    if (!a || !b) return std::nullopt;
    // The core decides alone unless it is equal: 1.10.0 is above 1.9.9, because 10 is compared
    // with 9 as a number.
    if (auto order = a->core <=> b->core; order != 0) return order;
    // A pre-release comes before its release.
    if (a->pre_release.empty() != b->pre_release.empty())
        return a->pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // The first differing part decides: "rc.2" comes before "rc.10".
    for (std::size_t i = 0; i < std::min(a->pre_release.size(), b->pre_release.size()); ++i)
        if (auto order = compare_identifiers(a->pre_release[i], b->pre_release[i]); order != 0) return order;
    // When all shared parts are equal, the longer list is the later version: "1.0.0-rc" comes
    // before "1.0.0-rc.1".
    return a->pre_release.size() <=> b->pre_release.size();
}

Status check_address(std::string_view url) {
    if (support::curl::transport_allowed(NV_TRY(support::curl::url_parts(url)))) return {};
    return failure(concat("refusing ", url, ": updates are fetched over https only"));
}

Result<std::string> fetch(const std::string& url, std::size_t max_bytes) {
    // Refused before a handle exists, so a disallowed address causes no network traffic.
    NV_TRY_STATUS(check_address(url));
    auto curl = NV_TRY(support::curl::new_handle());
    Download download{.limit = max_bytes};
    // libcurl writes here during the transfer, so it has to live until the error is reported. It
    // starts empty, which lets the message below fall back to the general text when libcurl left
    // no detail.
    char error_text[CURL_ERROR_SIZE] = {};
    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // check_address sees only the first address. libcurl follows redirects by itself, so this
    // option is what holds them to https.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Without it, the body of an HTTP error page such as a 404 would be returned as if it were the
    // manifest or the package.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    // A stalled transfer ends after 30 s below 1 byte/s; a slow but moving one may take its time.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Norvalesk-updater");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
    auto result = curl_easy_perform(handle);
    // Tested before the result: when collect stops an oversized body, libcurl reports a plain
    // write error, which would hide the real reason.
    if (download.too_large) return failure(concat("refusing ", url, ": larger than ", std::to_string(max_bytes), " bytes"));
    if (result != CURLE_OK)
        return failure(concat("could not fetch ", url, ": ", *error_text ? error_text : curl_easy_strerror(result)));
    return std::move(download.body);
}

// Looks at the folder rather than the file, because the install creates a new file there and
// renames it over the old one. The program file itself need not be writable.
Status check_replaceable(const std::filesystem::path& target_path) {
    std::error_code error;
    auto target = std::filesystem::canonical(target_path, error);
    if (error) return failure(concat("cannot find the installed program ", target_path.string(), ": ", error.message()));
    // The effective ids decide, as they do for the write and the rename that an install makes.
    if (::faccessat(AT_FDCWD, target.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return failure(concat("cannot install over ", target.string(), ": its folder is not writable (", errno_text(), ")"));
    return {};
}

// Writes the new program to a temporary file beside the old one, flushes it, and renames it into
// place. Until the rename the old program is untouched, and each failure after the temporary file
// is created removes it. A process that is already running keeps the old file's contents.
Status replace_executable(const std::filesystem::path& target_path, std::string_view bytes) {
    std::error_code error;
    // Replace the file a symlink points at, not the link.
    auto target = std::filesystem::canonical(target_path, error);
    if (error) return failure(concat("cannot find the installed program ", target_path.string(), ": ", error.message()));
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) return failure(concat("cannot read ", target.string(), ": ", errno_text()));
    // The new file takes over this one's mode, and renaming over a device or a socket would
    // destroy it.
    if (!S_ISREG(existing.st_mode)) return failure(concat(target.string(), " is not a regular file"));

    // Same folder, so the rename stays on one file system and is atomic.
    auto pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    // mkostemp replaces the X characters inside pattern itself, so from here on pattern names the
    // real file. The descriptor is not passed on to programs started meanwhile.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return failure(concat("cannot write next to ", target.string(), ": ", errno_text()));
    auto fail = [&](std::string what) -> Status {
        // The text is built first, because close and unlink may overwrite errno. This helper
        // closes fd, so it may be used only while fd is open.
        auto text = concat(what, ": ", errno_text());
        ::close(fd);
        ::unlink(pattern.c_str());
        return failure(std::move(text));
    };
    if (auto written = support::write_all(fd, bytes); !written) {
        // write_all hands back its error code in the result; storing it in errno lets fail report
        // it like the other errors.
        errno = written.error();
        return fail(concat("cannot write ", pattern));
    }
    // The mask drops the file type and keeps the permissions: 0100755 becomes 0755. mkostemp
    // creates the file readable and writable by its owner alone, so without this step the new
    // program could not be started.
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail(concat("cannot set the mode of ", pattern));
    // The contents must reach the disk before the rename does, or a crash could leave the
    // program's name on an incomplete file.
    if (::fsync(fd) != 0) return fail(concat("cannot flush ", pattern));
    // fail is not used here: it would close the descriptor a second time, and by then the number
    // could belong to a file opened by another thread.
    if (::close(fd) != 0) {
        fd = -1;
        auto text = concat("cannot close ", pattern, ": ", errno_text());
        ::unlink(pattern.c_str());
        return failure(std::move(text));
    }
    if (::rename(pattern.c_str(), target.c_str()) != 0) {
        auto text = concat("cannot replace ", target.string(), ": ", errno_text());
        ::unlink(pattern.c_str());
        return failure(std::move(text));
    }
    // The rename itself lives in the folder: flush it too, so a crash cannot undo the update.
    int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed is not reported, since the new program is already
    // in place.
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return {};
}

// Gives names such as "linux-x86_64". Two other spellings of the machine are folded into one, and
// a failing uname gives "linux-unknown".
std::string current_platform() {
    utsname system{};
    std::string machine = ::uname(&system) == 0 ? system.machine : "unknown";
    if (machine == "amd64") machine = "x86_64";
    if (machine == "arm64") machine = "aarch64";
    return "linux-" + machine;
}

} // namespace updater

// Shared by the component and each running operation, so it lives on when the component goes
// first. check, download and install do not lock; the caller must hold the mutex.
struct UpdaterComponent::State {
    UpdaterOptions options;
    std::vector<std::string> endpoints;
    std::string current_version;
    // Starts as a failure, so check refuses to offer anything until install(Application&) has
    // stored a usable key.
    Result<minisign::PublicKey> key = failure("the updater has not been installed");

    std::mutex mutex; // one operation at a time; guards everything below
    std::optional<UpdateManifest> available;
    // The package bytes, set only after verify has succeeded; install writes nothing else.
    std::optional<std::string> verified_package;

    // Tries the addresses in order, and only a failed fetch leads to the next one. The first
    // manifest that arrives settles the outcome, even when it is malformed or offers nothing
    // newer. A success that holds nullopt means there is no update.
    Result<std::optional<UpdateManifest>> check() {
        // Nothing this build could install is worth offering: the page then points to the browser.
        if (!key) return failure(concat("no update can be verified: ", key.error()));
        std::string errors;
        for (const auto& endpoint : endpoints) {
            auto text = updater::fetch(endpoint, max_manifest_bytes);
            if (!text) {
                errors += (errors.empty() ? "" : "; ") + text.error();
                continue;
            }
            auto manifest = NV_TRY(updater::parse_manifest(*text));
            auto order = updater::compare_versions(manifest.version, current_version);
            if (!order) return failure(concat("cannot compare ", manifest.version, " with ", current_version));
            if (*order <= 0) {
                available.reset();
                return std::optional<UpdateManifest>();
            }
            // A repeated check that finds the same version keeps the verified package, so download
            // need not fetch it again. A different version makes it worthless.
            if (!available || available->version != manifest.version) verified_package.reset();
            available = manifest;
            return std::optional<UpdateManifest>(std::move(manifest));
        }
        // No error was collected, so the loop had no address to try.
        if (errors.empty()) return failure("the updater has no release manifest address");
        return failure(std::move(errors));
    }

    // The cheap tests come first and the transfer last. Only check stores a release, and it
    // refuses without a key, which is what lets verify dereference the key here.
    Status download() {
        if (!available) {
            // A page may call download without a check before it; one is then made here.
            auto found = NV_TRY(check());
            if (!found) return failure("no update is available");
        }
        if (verified_package) return {};
        auto entry = available->platforms.find(options.platform);
        if (entry == available->platforms.end())
            return failure(concat("release ", available->version, " has no package for ", options.platform));
        // Before the transfer: an install that cannot be written should cost no download.
        NV_TRY_STATUS(updater::check_replaceable(options.installed_executable));
        // Checked before the download, so a bad signature field costs no transfer.
        auto signature = signature_of(entry->second.signature);
        if (!signature) return failure(concat("the update's signature is malformed: ", signature.error()));
        // The manifest is not signed: only the signed comment says which release the package is
        // (verify below covers the comment too).
        NV_TRY_STATUS(updater::check_signed_release(signature->trusted_comment, available->version, entry->second.url,
                                                    current_version));
        auto package = NV_TRY(updater::fetch(entry->second.url, max_package_bytes));
        // Nothing touches the disk until the signature holds.
        if (auto verified = minisign::verify(*key, *signature, support::bytes_of(package)); !verified)
            return failure(concat("the update's signature does not verify: ", verified.error()));
        verified_package = std::move(package);
        return {};
    }

    Status install() {
        if (!verified_package) return failure("no verified update has been downloaded");
        // When this fails, the package is kept, so install can be tried again without another
        // download.
        NV_TRY_STATUS(updater::replace_executable(options.installed_executable, *verified_package));
        verified_package.reset();
        available.reset();
        return {};
    }

    // Missing notes or dates appear as null, so the page finds the same keys in each answer.
    OrderedJson describe(const UpdateManifest& manifest) const {
        OrderedJson answer = OrderedJson::object();
        answer["version"] = manifest.version;
        answer["currentVersion"] = current_version;
        answer["body"] = manifest.notes ? OrderedJson(*manifest.notes) : OrderedJson(nullptr);
        answer["date"] = manifest.pub_date ? OrderedJson(*manifest.pub_date) : OrderedJson(nullptr);
        answer["rawJson"] = manifest.raw;
        return answer;
    }
};

UpdaterComponent::UpdaterComponent(UpdaterOptions options) : m_state(std::make_shared<State>()) {
    m_state->options = std::move(options);
}

void UpdaterComponent::install(Application& app) {
    // An operation may already be running on its own thread, and it reads the fields set here.
    std::scoped_lock lock(m_state->mutex);
    const auto& context = app.context();
    m_state->endpoints = context.updater.endpoints;
    m_state->current_version = context.package.version;
    // A missing or malformed key does not stop the program from starting; the failure is stored,
    // and check reports it to the page.
    m_state->key = context.updater.pubkey.empty()
                       ? Result<minisign::PublicKey>(failure("this build has no updater public key"))
                       : minisign::parse_packed_public_key(context.updater.pubkey);
    // A path given in the options takes precedence over the one looked up from the running
    // process.
    if (m_state->options.installed_executable.empty()) {
        // Left empty on failure: install() then reports that it cannot find the program.
        if (auto path = installed_executable()) m_state->options.installed_executable = std::move(*path);
    }
}

bool UpdaterComponent::handle(Application& app, std::string_view operation, Invocation& invocation) {
    enum class Step { Check, Download, Install, DownloadAndInstall };
    Step step;
    if (operation == "check") step = Step::Check;
    else if (operation == "download") step = Step::Download;
    else if (operation == "install") step = Step::Install;
    else if (operation == "download_and_install") step = Step::DownloadAndInstall;
    else return false;

    // Moved only once the operation is known: on false the router still needs the reply in the
    // invocation. It is shared because both the worker and the catch below may have to answer.
    auto reply = std::make_shared<Reply>(std::move(invocation.reply));
    // Captures the state rather than the component, so a long download does not depend on the
    // component's lifetime.
    auto work = [state = m_state, reply, step] {
        // Taken on the worker thread, so a second request waits there for the first to finish and
        // does not hold up the thread that called handle.
        std::scoped_lock lock(state->mutex);
        auto answer_status = [&](const Status& status) {
            if (status)
                reply->resolve(Json(nullptr));
            else
                reply->reject(status.error());
        };
        switch (step) {
        case Step::Check: {
            auto found = state->check();
            if (!found)
                reply->reject(found.error());
            else if (!*found)
                reply->resolve(Json(nullptr));
            else
                reply->resolve(state->describe(**found));
            break;
        }
        case Step::Download: answer_status(state->download()); break;
        case Step::Install: answer_status(state->install()); break;
        // The lock is held across both steps, so no other operation can replace the package
        // between them. A failed download is answered with its own error and install is not tried.
        case Step::DownloadAndInstall: {
            auto downloaded = state->download();
            answer_status(downloaded ? state->install() : downloaded);
            break;
        }
        }
    };
    // std::thread throws system_error when no thread can be started; the work has then not run and
    // the page would wait for ever without a reply. Dropping the future does not block, because it
    // comes from a packaged_task and not from std::async.
    try {
        (void)app.runtime().spawn_blocking(std::move(work));
    } catch (const std::system_error& error) {
        reply->reject(concat("the updater could not start its worker: ", error.what()));
    }
    return true;
}

} // namespace norvalesk::shell
