#pragma once

#include "meetings/engine_selection.hpp"
#include "meetings/model_manager.hpp"

namespace norvalesk::meetings {

// The pinned Parakeet snapshot: ready when the model manager finds it complete on disk, loaded
// once per process into the shared engine.
class PinnedSpeechModel final : public engine::SpeechModelSource {
public:
    explicit PinnedSpeechModel(ModelPin pin) : m_pin(std::move(pin)) {}

    [[nodiscard]] bool snapshot_ready(const std::filesystem::path& model_dir) override;
    [[nodiscard]] Result<std::unique_ptr<gate::engine::LocalTranscriber>> load(
        const std::filesystem::path& model_dir) override;

private:
    ModelPin m_pin;
};

} // namespace norvalesk::meetings
