#pragma once

#include "gate/transcriber.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::meetings::engine {

// The environment switch that selects the scripted engine: on only when it is exactly "1".
inline constexpr const char* dev_engine_variable = "NORVALESK_MEETINGS_DEV_ENGINE";

// The text given whenever no engine can be had.
extern const std::string_view engine_unavailable_text;

// What engine selection needs from the speech-model side: whether the pinned snapshot is
// complete in a model folder, and loading the engine from it (once per process, behind it).
class SpeechModelSource {
public:
    virtual ~SpeechModelSource() = default;
    [[nodiscard]] virtual bool snapshot_ready(const std::filesystem::path& model_dir) = 0;
    [[nodiscard]] virtual Result<std::unique_ptr<gate::engine::LocalTranscriber>> load(
        const std::filesystem::path& model_dir) = 0;
};

// Reads the switch anew on every call.
[[nodiscard]] bool dev_engine_enabled();

// The engine for one recording: the scripted engine when the switch is on (the model folder is
// not looked at), else the model's engine when its snapshot is ready, else the unavailable text.
[[nodiscard]] Result<std::unique_ptr<gate::engine::LocalTranscriber>> resolve_engine(
    const std::filesystem::path& model_dir, SpeechModelSource& models);

// The same decision without loading anything.
[[nodiscard]] bool engine_available(const std::filesystem::path& model_dir, SpeechModelSource& models);
[[nodiscard]] std::optional<std::string> engine_error(const std::filesystem::path& model_dir,
                                                      SpeechModelSource& models);

} // namespace norvalesk::meetings::engine
