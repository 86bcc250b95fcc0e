/*
 * Answers the engine selection's two questions, whether the model is ready and how to load it, by
 * asking the model inspection and the Parakeet engine.
 */
#include "meetings/speech_model_source.hpp"

#include "meetings/parakeet/parakeet_engine.hpp"

namespace norvalesk::meetings {

bool PinnedSpeechModel::snapshot_ready(const std::filesystem::path& model_dir) {
    return models::inspect(model_dir, m_pin).state == ModelState::Ready;
}

Result<std::unique_ptr<gate::engine::LocalTranscriber>> PinnedSpeechModel::load(const std::filesystem::path& model_dir) {
    return parakeet::shared_engine(model_dir);
}

} // namespace norvalesk::meetings
