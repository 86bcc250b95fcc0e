/*
 * Decides which folder holds the gate's records and audio, without creating it. gate_audio_dir
 * reads the environment, the working folder and the executable's path afresh on each call, and
 * resolve_gate_audio_dir applies the rule to those values alone.
 */
#include "gate/store.hpp"

#include <cstdlib>
#include <system_error>

namespace norvalesk::gate::store {

namespace {

std::optional<std::filesystem::path> repository_root_above(std::filesystem::path folder) {
    // An unknown starting folder arrives as an empty path and is skipped.
    if (folder.empty()) return std::nullopt;
    for (;;) {
        std::error_code error;
        if (std::filesystem::exists(folder / ".git", error)) return folder;
        auto parent = folder.parent_path();
        // The root is its own parent, and a relative path ends in an empty one: "/a/b" is tried as
        // "/a/b", "/a" and "/", then the search stops.
        if (parent == folder || parent.empty()) return std::nullopt;
        folder = parent;
    }
}

} // namespace

Result<std::filesystem::path> resolve_gate_audio_dir(const std::optional<std::string>& environment_value,
                                                     const std::filesystem::path& working_folder,
                                                     const std::filesystem::path& executable_folder) {
    if (environment_value) return std::filesystem::path(*environment_value);
    for (const auto& start : {working_folder, executable_folder})
        if (auto root = repository_root_above(start)) return *root / "data" / "gate-audio";
    return failure("raiz do repositório não encontrada (sem .git acima do diretório atual)");
}

Result<std::filesystem::path> gate_audio_dir() {
    std::optional<std::string> environment_value;
    if (const char* value = std::getenv("NORVALESK_GATE_AUDIO_DIR")) environment_value = value;
    std::error_code error;
    auto working_folder = std::filesystem::current_path(error);
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // read_symlink resets `error`, so it speaks only for the executable here; a failed
    // current_path has already left an empty path.
    return resolve_gate_audio_dir(environment_value, working_folder,
                                  error ? std::filesystem::path{} : executable.parent_path());
}

} // namespace norvalesk::gate::store
