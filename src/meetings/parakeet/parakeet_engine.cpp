#include "meetings/parakeet/parakeet_engine.hpp"

#include "support/audio/mix.hpp"

#include <cstdio>

namespace norvalesk::meetings::parakeet {

namespace {

// Never destroyed: a recorder finishing in the background may still use the model at exit.
ModelCache& MODEL_CACHE = *new ModelCache;

} // namespace

Result<std::string> transcribe_in_chunks(std::span<const float> samples,
                                         const std::function<Result<std::string>(std::span<const float>)>& chunk) {
    std::string joined;
    for (std::size_t at = 0; at < samples.size(); at += chunk_samples) {
        const auto text = NV_TRY(chunk(samples.subspan(at, std::min(chunk_samples, samples.size() - at))));
        if (text.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return joined;
}

std::string ParakeetEngine::transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) {
    auto text = [&]() -> Result<std::string> {
        auto model = NV_TRY(m_model->lock("o modelo de transcrição está travado por uma falha anterior"));
        const auto resampled = support::audio::resample_linear(samples, sample_rate, model_rate);
        return transcribe_in_chunks(resampled, [&](std::span<const float> piece) {
            return model->transcribe_chunk(piece);
        });
    }();
    if (text) return std::move(*text);
    std::fprintf(stderr, "[meetings] janela de transcrição falhou: %s\n", text.error().c_str());
    return {};
}

Result<std::unique_ptr<gate::engine::LocalTranscriber>> ModelCache::engine(const std::filesystem::path& model_dir) {
    auto cached = NV_TRY(m_model.lock("o cache do modelo de transcrição está indisponível"));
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
