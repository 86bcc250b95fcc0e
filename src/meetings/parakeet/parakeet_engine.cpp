/*
 * Turns windows of audio into text with one model shared by the process. The cache loads the model
 * under its lock, and each engine it hands out shares ownership of that same guarded model.
 * Windows from different engines therefore wait for one another on the model's lock.
 */
#include "meetings/parakeet/parakeet_engine.hpp"

#include <cstdio>

namespace norvalesk::meetings::parakeet {

namespace {

// Never destroyed: a recorder finishing in the background may still use the model at exit.
ModelCache& MODEL_CACHE = *new ModelCache;

} // namespace

Result<std::string> transcribe_in_chunks(std::span<const float> samples,
                                         const std::function<Result<std::string>(std::span<const float>)>& chunk) {
    std::string joined;
    // 700,000 samples give pieces of 320,000, 320,000 and 60,000; empty input calls no chunk and
    // gives empty text.
    for (std::size_t at = 0; at < samples.size(); at += chunk_samples) {
        const auto text = NV_TRY(chunk(samples.subspan(at, std::min(chunk_samples, samples.size() - at))));
        if (text.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return joined;
}

void report_window_failure(std::string_view reason) {
    std::fprintf(stderr, "[meetings] janela de transcrição falhou: %.*s\n", static_cast<int>(reason.size()),
                 reason.data());
}

std::string ParakeetEngine::transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) {
    return transcribe_guarded(*m_model, samples, sample_rate,
                              [](ParakeetModel& model, std::span<const float> piece) { return model.transcribe_chunk(piece); });
}

Result<std::unique_ptr<gate::engine::LocalTranscriber>> ModelCache::engine(const std::filesystem::path& model_dir) {
    auto cached = NV_TRY(m_model.lock("o cache do modelo de transcrição está indisponível"));
    // The folder matters just while the cache is empty: once a model is loaded, later calls get it
    // whatever model_dir they pass.
    if (!*cached) {
        auto model = NV_TRY(ParakeetModel::load(model_dir));
        *cached = std::make_shared<support::Guarded<ParakeetModel>>(std::move(model));
    }
    return std::make_unique<ParakeetEngine>(**cached);
}

Result<std::unique_ptr<gate::engine::LocalTranscriber>> shared_engine(const std::filesystem::path& model_dir) {
    return MODEL_CACHE.engine(model_dir);
}

} // namespace norvalesk::meetings::parakeet
