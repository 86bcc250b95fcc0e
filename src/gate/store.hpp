#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <optional>

namespace norvalesk::gate::store {

// Where the gate keeps its probe records and WAV files.
[[nodiscard]] Result<std::filesystem::path> gate_audio_dir();

// The same rule with its inputs spelled out: the environment's value as given, else
// "data/gate-audio" under the first folder holding ".git", going up from the working
// folder, then from the executable's folder.
[[nodiscard]] Result<std::filesystem::path> resolve_gate_audio_dir(const std::optional<std::string>& environment_value,
                                                     const std::filesystem::path& working_folder,
                                                     const std::filesystem::path& executable_folder);

} // namespace norvalesk::gate::store
