#pragma once

#include "meetings/parakeet/session.hpp"
#include "meetings/parakeet/tensor.hpp"
#include "meetings/parakeet/vocabulary.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings::parakeet {

inline constexpr std::string_view encoder_file = "encoder-model.int8.onnx";
inline constexpr std::string_view decoder_joint_file = "decoder_joint-model.int8.onnx";
inline constexpr std::string_view preprocessor_file = "nemo128.onnx";
inline constexpr std::string_view vocabulary_file = "vocab.txt";

// The preprocessor's outputs, handed to the encoder as they are.
struct Features {
    ort::Tensor features;
    ort::Tensor features_lens;
};

// The encoder's first sequence as `count` frames of `width` values, frame after frame.
struct EncodedFrames {
    std::vector<float> values; // all T frames, row-major [T, width]
    std::size_t width = 0;
    std::size_t count = 0;     // frames to decode, at most T
};

// One recurrent state of the decoder: zeros over our own buffer at first, a run's output once adopted.
struct DecoderState {
    std::vector<float> zeros;
    ort::Tensor value;
};

// What one decoder/joint run gives: the flat logits (valid while `outputs` lives) and the next states.
struct StepOutputs {
    ort::Tensor outputs;
    ort::Tensor states_1;
    ort::Tensor states_2;
    std::span<const float> logits;
};

// The loaded speech model: three sessions and the vocabulary, only read while decoding.
class ParakeetModel {
public:
    // The three graphs and the vocabulary of a model folder, stopping at the first failure.
    [[nodiscard]] static Result<ParakeetModel> load(const std::filesystem::path& model_dir);
    [[nodiscard]] static Result<ort::Session> init_session(const std::filesystem::path& model_dir,
                                                           std::string_view file_name);

    // Up to 20 s of 16 kHz mono audio to text (possibly empty).
    [[nodiscard]] Result<std::string> transcribe_chunk(std::span<const float> samples);

    [[nodiscard]] Result<Features> preprocess(std::span<const float> samples);
    [[nodiscard]] Result<EncodedFrames> encode(Features& features);
    [[nodiscard]] Result<DecoderState> create_decoder_state(std::string_view input_name) const;
    [[nodiscard]] Result<StepOutputs> decode_step(std::span<float> frame, std::int32_t target,
                                                  const DecoderState& state_1, const DecoderState& state_2);

    [[nodiscard]] const std::vector<std::string>& vocabulary() const { return m_vocabulary; }
    [[nodiscard]] std::uint64_t vocab_size() const { return m_vocab_size; }
    [[nodiscard]] std::uint64_t blank_id() const { return m_blank_id; }

    // Adds the time of every later run of the three graphs to `clock` (null stops it).
    void measure_runs(ort::RunClock* clock);

private:
    ParakeetModel(ort::Session encoder, ort::Session decoder_joint, ort::Session preprocessor, Vocabulary vocabulary);

    ort::Session m_encoder;
    ort::Session m_decoder_joint;
    ort::Session m_preprocessor;
    std::vector<std::string> m_vocabulary;
    std::uint64_t m_vocab_size;
    std::uint64_t m_blank_id;
};

} // namespace norvalesk::meetings::parakeet
