/*
 * Runs the speech model on one chunk of audio: samples become features, features become encoder
 * frames, and a greedy decoder turns the frames into tokens and then text. Each stage wraps its
 * input in tensors, runs one session, takes the outputs by name and checks them before the next
 * stage reads them. OnnxJoint links the greedy decoder to decode_step() and carries the two
 * recurrent states from step to step. The states start at zero for each chunk, so nothing is
 * remembered between chunks.
 */
#include "meetings/parakeet/parakeet_model.hpp"

#include "meetings/parakeet/detokenize.hpp"
#include "meetings/parakeet/greedy_decoder.hpp"
#include "meetings/parakeet/unicode_space.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace norvalesk::meetings::parakeet {

namespace {

// These names are handed to the runtime as they stand and must equal the input names inside the
// graphs. The two state names also serve create_decoder_state(), which looks up the declared
// shapes by them.
constexpr const char* waveforms_input = "waveforms";
constexpr const char* waveforms_lens_input = "waveforms_lens";
constexpr const char* audio_signal_input = "audio_signal";
constexpr const char* length_input = "length";
constexpr const char* encoder_outputs_input = "encoder_outputs";
constexpr const char* targets_input = "targets";
constexpr const char* target_length_input = "target_length";
constexpr const char* states_1_input = "input_states_1";
constexpr const char* states_2_input = "input_states_2";

// Reads the whole file as bytes, then walks it one UTF-8 sequence at a time, so a malformed byte
// anywhere refuses the vocabulary before it is parsed. An empty file passes this check.
Result<std::string> read_vocabulary_text(const std::filesystem::path& file) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // A stream that fails to open need not set errno. It is cleared beforehand so that an old
        // error is not reported, and a missing file is assumed when it is still zero.
        const int error = errno != 0 ? errno : ENOENT;
        return failure(concat("falha ao ler vocab.txt do modelo: ", std::generic_category().message(error)));
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return failure("falha ao ler vocab.txt do modelo: erro de leitura");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = support::utf8_sequence_length(std::string_view(text).substr(at));
        if (length == 0) return failure("falha ao ler vocab.txt do modelo: o arquivo não é texto UTF-8 válido");
        at += length;
    }
    return text;
}

// A tensor output of a run, moved out, or the caller's text when the graph has no such output.
Result<ort::Tensor> take_output(ort::RunOutputs& outputs, std::string_view name, std::string_view missing_text) {
    ort::Tensor* found = outputs.find(name);
    if (found == nullptr || !*found) return failure(std::string(missing_text));
    return std::move(*found);
}

// The preprocessor's outputs go into the encoder untouched, so a wrong element type is reported
// here by tensor name and not later as an encoder failure.
Status expect_element(const ort::Tensor& tensor, std::string_view name, ONNXTensorElementDataType wanted) {
    const auto shape = NV_TRY(tensor.shape());
    if (shape.element == wanted) return {};
    return failure(concat("o tensor '", name, "' tem elementos ", ort::element_name(shape.element), ", esperado ",
                          ort::element_name(wanted)));
}

// A state that comes out of one step may go back in as an input of the next, where
// create_decoder_state() also supplies three axes, so another rank is refused at once.
Status expect_state(const ort::Tensor& tensor, std::string_view name) {
    const auto state = NV_TRY(tensor.view<float>(name));
    if (state.dims.size() == 3) return {};
    return failure(concat("saída '", name, "' do decoder/joint com forma ", ort::format_dims(state.dims),
                          ", esperadas três dimensões"));
}

// The decoder/joint session behind the greedy decoder: one frame, one token, the two states.
class OnnxJoint final : public JointStep {
public:
    // The model and the frames are held by reference and must outlive this object; the two states
    // are owned.
    OnnxJoint(ParakeetModel& model, EncodedFrames& frames, DecoderState state_1, DecoderState state_2)
        : m_model(model), m_frames(frames), m_state_1(std::move(state_1)), m_state_2(std::move(state_2)) {}

    // Frame t starts at t * width: with a width of 4, frame 2 covers values 8 to 11. The frame
    // must lie within the encoded ones, as no bound is tested here. Storing the new outputs drops
    // the previous ones, which ends the life of the span returned before.
    Result<std::span<const float>> step(std::size_t frame, std::int32_t target) override {
        std::span<float> values(m_frames.values.data() + frame * m_frames.width, m_frames.width);
        m_pending = NV_TRY(m_model.decode_step(values, target, m_state_1, m_state_2));
        return m_pending.logits;
    }

    // Moves the held-back states in, so it may be called at most once after each successful step.
    // When it is skipped, the next step runs from the same states as the last one and overwrites
    // the pending outputs. The zero buffer is left empty because the adopted tensors come from the
    // runtime and no longer need it.
    void adopt_state() override {
        m_state_1 = DecoderState{{}, std::move(m_pending.states_1)};
        m_state_2 = DecoderState{{}, std::move(m_pending.states_2)};
    }

private:
    ParakeetModel& m_model;
    EncodedFrames& m_frames;
    DecoderState m_state_1;
    DecoderState m_state_2;
    StepOutputs m_pending;
};

} // namespace

// m_vocab_size is read from the member after the texts were moved in, so m_vocabulary has to stay
// declared before it in the class.
ParakeetModel::ParakeetModel(ort::Session encoder, ort::Session decoder_joint, ort::Session preprocessor,
                             Vocabulary vocabulary)
    : m_encoder(std::move(encoder)), m_decoder_joint(std::move(decoder_joint)),
      m_preprocessor(std::move(preprocessor)), m_vocabulary(std::move(vocabulary.texts)),
      m_vocab_size(m_vocabulary.size()), m_blank_id(vocabulary.blank_id) {}

Result<ort::Session> ParakeetModel::init_session(const std::filesystem::path& model_dir, std::string_view file_name) {
    const auto file = model_dir / file_name;
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // Tested before the runtime is involved, so an absent file gets a message that names it and
    // the download step that should have supplied it.
    if (error || !std::filesystem::exists(status))
        return failure(concat("arquivo do modelo ausente: ", file_name,
                              " (o provisionamento do onboarding deveria tê-lo baixado)"));
    auto options = NV_TRY(ort::speech_session_options());
    auto session = ort::Session::create(*options, file);
    if (!session) return failure(concat("falha ao carregar ", file_name, ": ", session.error()));
    return std::move(*session);
}

Result<ParakeetModel> ParakeetModel::load(const std::filesystem::path& model_dir) {
    auto encoder = NV_TRY(init_session(model_dir, encoder_file));
    auto decoder_joint = NV_TRY(init_session(model_dir, decoder_joint_file));
    auto preprocessor = NV_TRY(init_session(model_dir, preprocessor_file));
    const auto text = NV_TRY(read_vocabulary_text(model_dir / vocabulary_file));
    auto vocabulary = NV_TRY(parse_vocabulary(text));
    return ParakeetModel(std::move(encoder), std::move(decoder_joint), std::move(preprocessor), std::move(vocabulary));
}

// The three sessions share one clock, so its totals cover the whole pipeline and cannot be split
// by graph.
void ParakeetModel::measure_runs(ort::RunClock* clock) {
    m_encoder.set_clock(clock);
    m_decoder_joint.set_clock(clock);
    m_preprocessor.set_clock(clock);
}

Result<Features> ParakeetModel::preprocess(std::span<const float> samples) {
    // The samples are read-only while Tensor::over() takes a mutable span, hence the copy. The
    // tensors lie over this vector and over the length array, so both must stay alive and
    // unresized until the run returns.
    std::vector<float> waveform(samples.begin(), samples.end());
    std::array<std::int64_t, 1> length = {static_cast<std::int64_t>(samples.size())};
    // A batch of one: 320,000 samples give a waveform of shape [1, 320000] and a length tensor of
    // shape [1] holding 320000.
    const std::array<std::int64_t, 2> waveform_dims = {1, static_cast<std::int64_t>(waveform.size())};
    const std::array<std::int64_t, 1> length_dims = {1};
    auto waveform_value = NV_TRY(ort::Tensor::over(std::span<float>(waveform), waveform_dims));
    auto length_value = NV_TRY(ort::Tensor::over(std::span<std::int64_t>(length), length_dims));
    const std::array<ort::NamedInput, 2> inputs = {{{waveforms_input, waveform_value.get()},
                                                    {waveforms_lens_input, length_value.get()}}};
    auto outputs = m_preprocessor.run(inputs);
    if (!outputs) return failure(concat("pré-processador falhou: ", outputs.error()));

    Features features;
    // Both tensors are moved out of the run's outputs, because Features is returned while the
    // outputs end with this method.
    features.features = NV_TRY(take_output(*outputs, "features", "saída 'features' ausente no pré-processador"));
    features.features_lens =
        NV_TRY(take_output(*outputs, "features_lens", "saída 'features_lens' ausente no pré-processador"));
    NV_TRY_STATUS(expect_element(features.features, "features", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT));
    NV_TRY_STATUS(expect_element(features.features_lens, "features_lens", ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64));
    return features;
}

// Feeds the features to the encoder and copies its first sequence into frame order. The runtime's
// tensors are dropped on return, so the result owns its values.
Result<EncodedFrames> ParakeetModel::encode(Features& features) {
    const std::array<ort::NamedInput, 2> inputs = {{{audio_signal_input, features.features.get()},
                                                    {length_input, features.features_lens.get()}}};
    auto outputs = m_encoder.run(inputs);
    if (!outputs) return failure(concat("encoder falhou: ", outputs.error()));
    auto encoded = NV_TRY(take_output(*outputs, "outputs", "saída 'outputs' ausente no encoder"));
    auto lengths = NV_TRY(take_output(*outputs, "encoded_lengths", "saída 'encoded_lengths' ausente no encoder"));

    const auto view = NV_TRY(encoded.view<float>("outputs"));
    const auto lengths_values = NV_TRY(lengths.view<std::int64_t>("encoded_lengths")).values;
    const auto& dims = view.dims;
    // The pinned encoder always gives [batch, D, T]; anything else cannot be read as frames.
    if (dims.size() != 3)
        return failure(concat("saída 'outputs' do encoder com forma ", ort::format_dims(dims),
                              ", esperadas três dimensões"));
    // An empty batch or an absent length is refused here, because the code below reads the first
    // sequence and lengths_values[0].
    if (dims[0] <= 0) return failure("o encoder não devolveu nenhuma sequência");
    if (lengths_values.empty()) return failure("o encoder não devolveu o comprimento da sequência");

    const auto values = view.values;
    const auto width = static_cast<std::size_t>(dims[1]);
    const auto frames = static_cast<std::size_t>(dims[2]);
    EncodedFrames out;
    out.width = width;
    out.values.resize(width * frames);
    // Transposes [D, T] into [T, D] so that each frame is contiguous and step() can pass it
    // without copying. With D = 2 and T = 3, frame 1 is made of source values 1 and 4, which land
    // at positions 2 and 3.
    for (std::size_t d = 0; d < width; ++d) {
        const float* row = values.data() + d * frames;
        for (std::size_t t = 0; t < frames; ++t) out.values[t * width + d] = row[t];
    }
    // The reported length is held within 0 to T so that decoding stays inside the stored frames:
    // with T = 3, a length of 5 gives 3 and -1 gives 0.
    out.count = static_cast<std::size_t>(std::clamp<std::int64_t>(lengths_values[0], 0, dims[2]));
    return out;
}

// Builds a zero state from the shape the graph declares for that input, so the sizes are not fixed
// in this code.
Result<DecoderState> ParakeetModel::create_decoder_state(std::string_view input_name) const {
    const auto& inputs = m_decoder_joint.inputs();
    const auto slot = std::find_if(inputs.begin(), inputs.end(), [&](const auto& s) { return s.name == input_name; });
    if (slot == inputs.end()) return failure(concat("entrada '", input_name, "' ausente no decoder/joint"));
    if (slot->kind != ONNX_TYPE_TENSOR || !slot->element)
        return failure(concat("entrada '", input_name, "' não é um tensor"));
    const auto& dims = slot->dims;
    // The first and last axes size the buffer and must be positive. The middle one is not tested,
    // because it is replaced by 1 below.
    if (dims.size() != 3 || dims[0] <= 0 || dims[2] <= 0)
        return failure(concat("forma inesperada da entrada '", input_name, "': ", ort::format_dims(dims)));

    DecoderState state;
    // A declared shape of [2, -1, 640] becomes [2, 1, 640], backed by 1,280 zeros.
    const std::array<std::int64_t, 3> state_dims = {dims[0], 1, dims[2]};
    state.zeros.assign(static_cast<std::size_t>(dims[0] * dims[2]), 0.0F);
    // The tensor points into state.zeros, so that vector must not be resized afterwards. Moving
    // the DecoderState is fine, since a moved vector keeps its heap buffer.
    state.value = NV_TRY(ort::Tensor::over(std::span<float>(state.zeros), state_dims));
    return state;
}

// Runs the joint graph for one frame and one previous token without changing the states passed in;
// the new ones are returned, and the caller decides whether to keep them.
Result<StepOutputs> ParakeetModel::decode_step(std::span<float> frame, std::int32_t target,
                                               const DecoderState& state_1, const DecoderState& state_2) {
    std::array<std::int32_t, 1> targets = {target};
    std::array<std::int32_t, 1> target_length = {1};
    // One sequence, `width` values, one time step: the encoder's own [batch, D, T] layout with T =
    // 1.
    const std::array<std::int64_t, 3> frame_dims = {1, static_cast<std::int64_t>(frame.size()), 1};
    const std::array<std::int64_t, 2> targets_dims = {1, 1};
    const std::array<std::int64_t, 1> length_dims = {1};
    // These tensors lie over the caller's frame and the local arrays above, which have to live
    // until the run returns.
    auto frame_value = NV_TRY(ort::Tensor::over(frame, frame_dims));
    auto targets_value = NV_TRY(ort::Tensor::over(std::span<std::int32_t>(targets), targets_dims));
    auto length_value = NV_TRY(ort::Tensor::over(std::span<std::int32_t>(target_length), length_dims));
    const std::array<ort::NamedInput, 5> inputs = {{{encoder_outputs_input, frame_value.get()},
                                                    {targets_input, targets_value.get()},
                                                    {target_length_input, length_value.get()},
                                                    {states_1_input, state_1.value.get()},
                                                    {states_2_input, state_2.value.get()}}};
    auto outputs = m_decoder_joint.run(inputs);
    if (!outputs) return failure(concat("decoder/joint falhou: ", outputs.error()));

    StepOutputs step;
    step.outputs = NV_TRY(take_output(*outputs, "outputs", "saída 'outputs' ausente no decoder/joint"));
    step.states_1 = NV_TRY(take_output(*outputs, "output_states_1", "saída 'output_states_1' ausente no decoder/joint"));
    step.states_2 = NV_TRY(take_output(*outputs, "output_states_2", "saída 'output_states_2' ausente no decoder/joint"));

    const auto logits = NV_TRY(step.outputs.view<float>("outputs"));
    // The pinned joint network always has a first axis of length 1 or more; without one there are no logits.
    if (logits.dims.empty() || logits.dims[0] <= 0)
        return failure(concat("saída 'outputs' do decoder/joint com forma ", ort::format_dims(logits.dims),
                              ", sem elementos no primeiro eixo"));
    // Keeps the part that belongs to the first index of the first axis: 20 values of shape [2, 1,
    // 1, 10] give the first 10, and a first axis of 1 keeps them all. The span looks into the
    // memory of step.outputs, so the two travel together.
    step.logits = logits.values.first(logits.values.size() / static_cast<std::size_t>(logits.dims[0]));
    // Checked on each step, even when the token turns out blank and the states are then dropped.
    NV_TRY_STATUS(expect_state(step.states_1, "output_states_1"));
    NV_TRY_STATUS(expect_state(step.states_2, "output_states_2"));
    return step;
}

// Drives the stages in order and stops at the first failure. Silence may end in no tokens and so
// in empty text, which is a success and not an error.
Result<std::string> ParakeetModel::transcribe_chunk(std::span<const float> samples) {
    auto features = NV_TRY(preprocess(samples));
    auto frames = NV_TRY(encode(features));
    auto state_1 = NV_TRY(create_decoder_state(states_1_input));
    auto state_2 = NV_TRY(create_decoder_state(states_2_input));
    // The joint refers to `frames`, so both stay in this scope until decoding ends.
    OnnxJoint joint(*this, frames, std::move(state_1), std::move(state_2));
    const auto tokens =
        NV_TRY(greedy_decode(joint, frames.count, m_vocab_size, static_cast<std::int32_t>(m_blank_id)));
    return collapse_white_space(detokenize(m_vocabulary, tokens));
}

} // namespace norvalesk::meetings::parakeet
