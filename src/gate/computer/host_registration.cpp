#include "gate/computer/host_registration.hpp"

#include "gate/computer/browser_bridge_fd.hpp"
#include "gate/computer/browser_bridge_files.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace norvalesk::gate::computer::browser_bridge {

namespace {

constexpr std::string_view description = "Norvalesk — ponte local do modo Browser (extensão MV3 ↔ app)";

Result<std::string> own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return failure(concat("não foi possível resolver o executável do app: ", errno_text(error.value())));
    return support::path_text(path);
}

// Writes the whole file beside its place and renames it over, so a reader never sees half of it
// and a link planted at the name is replaced rather than followed.
Status write_whole(const std::filesystem::path& path, std::string_view text) {
    auto temporary = path;
    temporary += concat(".", std::to_string(::getpid()), ".tmp");
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return failure(errno_text(errno));
    if (auto written = support::write_all(fd.get(), text); !written) {
        ::unlink(temporary.c_str());
        return failure(errno_text(written.error()));
    }
    fd.reset();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return failure(errno_text(error));
    }
    return {};
}

} // namespace

std::vector<std::filesystem::path> manifest_dirs(const std::filesystem::path& home) {
    auto config = home / ".config";
    return {config / "google-chrome" / "NativeMessagingHosts", config / "microsoft-edge" / "NativeMessagingHosts",
            config / "chromium" / "NativeMessagingHosts"};
}

Result<std::string> manifest_text(std::string_view executable) {
    Json manifest{{"allowed_origins", Json::array({concat("chrome-extension://", extension_id, "/")})},
                  {"description", description},
                  {"name", host_name},
                  {"path", support::to_utf8_lossy(executable)},
                  {"type", "stdio"}};
    try {
        return manifest.dump(2);
    } catch (const Json::exception& error) {
        return failure(error.what());
    }
}

} // namespace norvalesk::gate::computer::browser_bridge

namespace norvalesk::gate::computer::browser_bridge::host {

Result<Json> register_host() {
    auto dir = NV_TRY(bridge_dir());
    NV_TRY_STATUS(ensure_private_dir(dir));
    NV_TRY(ensure_token(dir));

    auto executable = NV_TRY(own_executable());
    auto text = NV_TRY(manifest_text(executable));

    const char* home = std::getenv("HOME");
    if (!home || !*home) return failure("sem HOME não há onde registrar o host nativo.");

    Json written = Json::array();
    for (const auto& folder : manifest_dirs(home)) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) continue; // that browser is skipped
        auto path = folder / concat(host_name, ".json");
        if (!write_whole(path, text)) continue;
        written.push_back(support::path_text(path));
    }
    if (written.empty())
        return failure("nenhum diretório de NativeMessagingHosts pôde ser escrito — Chrome/Edge instalado?");
    return Json{{"executable", executable},
                {"extension_id", extension_id},
                {"host_name", host_name},
                {"manifests", std::move(written)},
                {"registered", true}};
}

} // namespace norvalesk::gate::computer::browser_bridge::host
