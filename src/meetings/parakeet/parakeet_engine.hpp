#pragma once

#include "gate/transcriber.hpp"
#include "meetings/parakeet/parakeet_model.hpp"
#include "support/audio/mix.hpp"
#include "support/guarded_mutex.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvalesk::meetings::parakeet {

inline constexpr std::string_view engine_name = "parakeet-ptbr-int8 (VELKARDA, on-device)";
inline constexpr std::uint32_t model_rate = 16'000;
inline constexpr std::size_t chunk_samples = 320'000; // 20 s: no encoder run sees more

using SharedModel = std::shared_ptr<support::Guarded<ParakeetModel>>;

// Decodes consecutive chunks of at most chunk_samples in order and joins their non-empty texts
// with one space; the first chunk that fails fails the whole.
[[nodiscard]] Result<std::string> transcribe_in_chunks(
    std::span<const float> samples, const std::function<Result<std::string>(std::span<const float>)>& chunk);

// The line a failed window leaves on standard error; the window then yields empty text.
void report_window_failure(std::string_view reason);

// One window: brought to the model's rate and decoded chunk by chunk under the model's lock.
// What a chunk throws fails the window and, leaving the lock by an exception, breaks it, so
// every later window fails the same way; each failure is reported and gives empty text.
template<typename Model, typename Chunk>
[[nodiscard]] std::string transcribe_guarded(support::Guarded<Model>& model, std::span<const float> samples,
                                             std::uint32_t sample_rate, Chunk&& chunk) {
    auto text = [&]() -> Result<std::string> {
        try {
            auto held = NV_TRY(model.lock("o modelo de transcrição está travado por uma falha anterior"));
            const auto resampled = support::audio::resample_linear(samples, sample_rate, model_rate);
            return transcribe_in_chunks(resampled, [&](std::span<const float> piece) { return chunk(*held, piece); });
        } catch (const std::exception& error) {
            return failure(std::string(error.what()));
        } catch (...) {
            return failure(std::string("exceção desconhecida"));
        }
    }();
    if (text) return std::move(*text);
    report_window_failure(text.error());
    return {};
}

// The speech engine over the process's one loaded model.
class ParakeetEngine final : public gate::engine::LocalTranscriber {
public:
    explicit ParakeetEngine(SharedModel model) : m_model(std::move(model)) {}

    [[nodiscard]] std::string_view name() const override { return engine_name; }
    // Failures are only written to standard error: the window then yields empty text.
    [[nodiscard]] std::string transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) override;

private:
    SharedModel m_model;
};

// Holds the model loaded by its first successful call; a failed load leaves it empty.
class ModelCache {
public:
    [[nodiscard]] Result<std::unique_ptr<gate::engine::LocalTranscriber>> engine(const std::filesystem::path& model_dir);

private:
    support::Guarded<std::optional<SharedModel>> m_model;
};

// The engine of the process-wide MODEL_CACHE, loading the model folder on first use.
[[nodiscard]] Result<std::unique_ptr<gate::engine::LocalTranscriber>> shared_engine(
    const std::filesystem::path& model_dir);

} // namespace norvalesk::meetings::parakeet
